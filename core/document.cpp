#include "core/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/base/file_extension.h"
#include "core/base/utf8.h"
#include "core/docx/docx_text.h"
#include "core/image/image_document.h"
#include "core/pdf/pdf_text.h"

namespace nuvrel {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

CoreError not_regular(const std::filesystem::path& path) {
  return error_from_message(fmt::format("{} is not a regular file", path_display(path)));
}

// Only a regular file is a document. A pipe would hold the reader (and
// everything queued behind it) until someone writes to it, and a device such
// as /dev/zero never ends; a link is followed to what it names. A path that
// cannot be looked at is left to the reader, which reports it in its words.
Result<void> check_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return std::unexpected(not_regular(path));
  return {};
}

// The whole file as bytes; a failure keeps the operating system's error.
// Opened without blocking, so that a pipe put in the file's place after the
// check above is refused rather than waited on.
Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(error_from_errno(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(not_regular(path));
  }
  std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
  if (!file) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(error_from_errno(err));
  }
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, n);
    if (n < sizeof buffer) {
      if (std::ferror(file.get())) return std::unexpected(error_from_errno(errno ? errno : EIO));
      break;
    }
  }
  return bytes;
}

Result<Document> read_plain_text(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (bytes && !is_valid_utf8(*bytes)) {
    bytes = std::unexpected(error_from_cause("utf8", "stream did not contain valid UTF-8"));
  }
  if (!bytes) return std::unexpected(std::move(bytes.error()).context("reading " + path_display(path)));
  // Nothing is converted: a byte-order mark stays as U+FEFF, line ends as they are.
  std::string text = std::move(*bytes);
  return Document{path, text, PlainText{std::move(text)}};
}

bool is_plain_kind(const std::string& ext) { return ext == "txt" || ext == "md" || ext == "csv" || ext == "log"; }

bool is_image_kind(const std::string& ext) {
  return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "bmp" || ext == "tif" || ext == "tiff" ||
         ext == "webp";
}

template <typename Content>
Result<Document> wrap(const std::filesystem::path& path, Result<Content> content) {
  if (!content) return std::unexpected(std::move(content.error()));
  std::string text = content->text;
  return Document{path, std::move(text), DocLayout{std::move(*content)}};
}

}  // namespace

Result<Document> load_document(const std::filesystem::path& path, const OcrEngine* ocr) {
  const std::string ext = file_extension(path);
  const bool image = is_image_kind(ext);
  if (!is_plain_kind(ext) && ext != "docx" && ext != "pdf" && !image) return fail("unsupported file type: .{}", ext);
  if (image && ocr == nullptr) return fail("image redaction needs the OCR models installed");
  if (Result<void> regular = check_regular_file(path); !regular) return std::unexpected(std::move(regular.error()));
  if (is_plain_kind(ext)) return read_plain_text(path);
  if (ext == "docx") return wrap(path, extract_docx_text(path));
  if (ext == "pdf") return wrap(path, open_pdf(path, ocr));
  return wrap(path, open_image_document(path, *ocr));
}

}  // namespace nuvrel
