// Reading and writing ZIP archives (Word packages), entry by entry.
//
// Both sides go through stdio streams with 8 KiB buffers. The writer takes
// each entry's content from a function called when the archive is written,
// one entry at a time, so that memory holds one entry's content at most
// however large the package is.
#ifndef NUVREL_CORE_DOCX_ZIP_ARCHIVE_H_
#define NUVREL_CORE_DOCX_ZIP_ARCHIVE_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/core_error.h"

namespace nuvrel {

// The most bytes one entry may inflate to. A package that is small on disk
// can hold an entry that inflates to gigabytes (a decompression bomb);
// reading stops at this limit, so memory holds at most this much of it.
inline constexpr size_t kMaxEntryBytes = size_t{256} << 20;

// The most bytes all the entries read through one reader may inflate to
// together. Forty parts each just under kMaxEntryBytes pass one by one yet
// make ten gigabytes; the whole package is bounded as well.
inline constexpr size_t kMaxPackageBytes = size_t{1} << 30;

class ZipReader {
 public:
  // Why open() failed: the file itself, its content as an archive, or two
  // entries of one name. Readers disagree on which of two such entries
  // counts, so what one reader shows and another copies could differ; the
  // archive is refused, with a "zip" cause that names the entry and needs
  // no context to be understood.
  struct OpenFailure {
    enum class Stage { kFile, kArchive, kDuplicateName } stage;
    CoreError error;  // an "os" or "zip" cause, without context
  };

  static std::expected<ZipReader, OpenFailure> open(const std::filesystem::path& path);

  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ~ZipReader();

  // The entry names in archive order, as their bytes stand in the archive.
  const std::vector<std::string>& names() const { return names_; }

  // The whole uncompressed content of entry `index`. Failure: a "zip" cause,
  // which names the entry when it inflates to more than kMaxEntryBytes, or
  // when with the entries read before it (each read counts, also a repeated
  // one) it passes kMaxPackageBytes.
  Result<std::string> read(size_t index) const;

 private:
  struct Archive;
  explicit ZipReader(std::unique_ptr<Archive> archive, std::vector<std::string> names);

  std::unique_ptr<Archive> archive_;
  std::vector<std::string> names_;
};

class ZipWriter {
 public:
  using Content = std::function<Result<std::string>()>;

  // Creates (or truncates) the file at `path` for a new archive. Failure:
  // the operating system's error, or a "zip" cause.
  static Result<ZipWriter> create(const std::filesystem::path& path);

  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();

  // Appends an entry named `name`, compressed with DEFLATE at level 6, whose
  // content `content` gives when the archive is written.
  Result<void> add(const std::string& name, Content content);

  // Writes every entry in the order added, then the central directory, and
  // closes the file. The first failure ends the writing: a content
  // function's own error as it returned it, otherwise the archive writer's
  // or the operating system's.
  Result<void> finish();

  // The writer's innards, shared with libzip's callbacks.
  struct State;

 private:
  explicit ZipWriter(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_DOCX_ZIP_ARCHIVE_H_
