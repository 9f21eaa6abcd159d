// Whether the user has been through the set-up wizard: the presence of the
// file "onboarded" in the configuration folder. Its content is never read.
#ifndef NUVREL_DESKTOP_SERVICES_ONBOARDING_H_
#define NUVREL_DESKTOP_SERVICES_ONBOARDING_H_

#include <filesystem>
#include <optional>

#include "core/base/core_error.h"

namespace nuvrel::desktop {

// The marker's path; nullopt when the configuration folder cannot be resolved.
std::optional<std::filesystem::path> onboarded_marker_path();

// true writes the marker (holding "1"), creating the folder when needed;
// false deletes it, ignoring every failure. Fails with "no config directory"
// or the system's text.
Result<void> set_onboarded(bool on);

// True when anything (file or folder) is at the marker's path, and when there
// is no configuration folder at all, so that such a program never shows the
// wizard.
bool onboarded();

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_ONBOARDING_H_
