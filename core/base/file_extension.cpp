/*
 * Finds the extension by trimming the native path text to its last component, cutting after that
 * component's last dot and lower-casing ASCII letters by hand.
 */
#include "core/base/file_extension.h"

#include <string_view>

#include "core/base/utf8.h"

namespace nuvrel {

std::string file_extension(const std::filesystem::path& path) {
  // The last component as the path's components give it: trailing separators
  // and "." components do not count.
  std::string_view native = path.native();
  // Removing one ending can expose the other, so both repeat: "a.log/./" becomes "a.log/.", then
  // "a.log". A lone "/" is kept.
  for (;;) {
    while (native.size() > 1 && native.back() == '/') native.remove_suffix(1);
    if (native.size() >= 2 && native.ends_with("/.")) {
      native.remove_suffix(2);
    } else {
      break;
    }
  }
  const size_t slash = native.rfind('/');
  const std::string name(slash == std::string_view::npos ? native : native.substr(slash + 1));
  if (name.empty() || name == "." || name == "..") return {};
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return {};
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace nuvrel
