// A file name's extension, which decides how a file is read and written.
#ifndef NUVREL_CORE_BASE_FILE_EXTENSION_H_
#define NUVREL_CORE_BASE_FILE_EXTENSION_H_

#include <filesystem>
#include <string>

namespace nuvrel {

// The extension of the path's last component, ASCII-lower-cased; empty when
// there is none (no dot, a leading only dot, "..", or not valid UTF-8).
std::string file_extension(const std::filesystem::path& path);

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_FILE_EXTENSION_H_
