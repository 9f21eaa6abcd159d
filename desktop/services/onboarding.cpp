#include "desktop/services/onboarding.h"

#include <unistd.h>

#include <system_error>

#include "desktop/services/file_text.h"
#include "platform/user_folders.h"

namespace nuvrel::desktop {

std::optional<std::filesystem::path> onboarded_marker_path() {
  auto dir = platform::app_config_dir();
  if (!dir) return std::nullopt;
  return *dir / "onboarded";
}

Result<void> set_onboarded(bool on) {
  auto path = onboarded_marker_path();
  if (!path) return fail("no config directory");
  if (!on) {
    // Only a file is removed; a folder of that name stays, as does any failure.
    ::unlink(path->c_str());
    return {};
  }
  if (auto made = create_folder(path->parent_path()); !made) return made;
  return replace_file(*path, "1");
}

bool onboarded() {
  auto path = onboarded_marker_path();
  if (!path) return true;
  std::error_code ec;
  return std::filesystem::exists(*path, ec);
}

}  // namespace nuvrel::desktop
