// Replacing a file all at once.
//
// Output is written under a temporary name in the destination's own folder and
// renamed over the destination only when it is complete and flushed to disk,
// so the destination always holds either its old content or the whole new
// one: a failure (a full disk, a crash, a writer error) never leaves a
// half-written file nor destroys the file that was there before.
#ifndef NUVREL_CORE_BASE_ATOMIC_FILE_H_
#define NUVREL_CORE_BASE_ATOMIC_FILE_H_

#include <filesystem>
#include <string_view>

#include "core/base/core_error.h"

namespace nuvrel {

// One pending replacement of a destination file. Two ways to fill it:
//  - write() appends bytes (for output built in memory or in pieces);
//  - writers that only save to a path (qpdf, libzip, ...) write temp_path():
//    truncating the file there or replacing it with a new one is fine.
// Nothing reaches the destination until commit(); an AtomicFile destroyed
// without a successful commit() removes its temporary file.
//
// Errors carry the operating system's failure; callers put their own context
// ("writing {destination}") over them.
class AtomicFile {
 public:
  // Creates an empty temporary file beside `destination`. A destination that
  // is a symbolic link is written through: the file it points to is replaced.
  // A destination that exists but is not a regular file (a folder, a device,
  // a pipe) is refused rather than replaced.
  static Result<AtomicFile> create(const std::filesystem::path& destination);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // The file that commit() replaces (the link target when `destination`
  // named a symbolic link).
  const std::filesystem::path& target() const { return target_; }
  // The temporary file, in the same folder as target().
  const std::filesystem::path& temp_path() const { return temp_path_; }

  // Appends `bytes` to the temporary file.
  Result<void> write(std::string_view bytes);

  // Flushes the temporary file to disk, gives it the mode of the file it
  // replaces (when there was one), and renames it over target(). After a
  // failure the temporary file is removed and the destination is untouched.
  Result<void> commit();

  // Removes the temporary file; the destination is untouched. Also done by
  // the destructor.
  void abort();

 private:
  AtomicFile() = default;

  std::filesystem::path target_;
  std::filesystem::path temp_path_;
  int fd_ = -1;
  // The permission bits of the file being replaced, or -1 when target() did
  // not exist.
  int replaced_mode_ = -1;
  bool pending_ = false;
};

// Writes `bytes` as the whole content of `destination` through an AtomicFile.
Result<void> write_file_atomically(const std::filesystem::path& destination, std::string_view bytes);

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_ATOMIC_FILE_H_
