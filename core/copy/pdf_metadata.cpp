#include "core/copy/pdf_metadata.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/base/atomic_file.h"
#include "core/copy/qpdf_output.h"

namespace nuvrel {
namespace {

constexpr const char* kReloadContext = "reloading the redacted copy to remove its metadata";
constexpr const char* kSaveContext = "saving the redacted copy without its metadata";

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(error_from_errno(errno ? errno : EIO));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(error_from_errno(errno ? errno : EIO));
  return bytes;
}

// Reads the PDF at `written` and, when it has an Info or a catalog Metadata
// entry, writes it without them into a new pending file for `destination`.
Result<std::optional<AtomicFile>> scrubbed_copy(const std::filesystem::path& written,
                                                const std::filesystem::path& destination) {
  auto bytes = read_whole_file(written);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context(kReloadContext));
  QPDF pdf;
  bool removed = false;
  try {
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("redacted copy", bytes->data(), bytes->size());
    QPDFObjectHandle trailer = pdf.getTrailer();
    if (trailer.hasKey("/Info")) {
      trailer.removeKey("/Info");
      removed = true;
    }
    // Only a catalog reached through a reference is looked into; anything
    // else about the root is left alone.
    QPDFObjectHandle root = trailer.getKey("/Root");
    if (root.isIndirect() && root.isDictionary() && root.hasKey("/Metadata")) {
      root.removeKey("/Metadata");
      removed = true;
    }
  } catch (const std::exception& e) {
    return std::unexpected(error_from_cause("qpdf", e.what()).context(kReloadContext));
  }
  if (!removed) return std::optional<AtomicFile>();

  auto file = AtomicFile::create(destination);
  if (!file) return std::unexpected(std::move(file.error()).context(kSaveContext));
  auto written_copy = write_qpdf(pdf, *file, [](QPDFWriter& writer) {
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
  });
  if (!written_copy) return std::unexpected(std::move(written_copy.error()).context(kSaveContext));
  return std::optional<AtomicFile>(std::move(*file));
}

}  // namespace

Result<bool> scrub_pdf_metadata(const std::filesystem::path& path) {
  auto scrubbed = scrubbed_copy(path, path);
  if (!scrubbed) return std::unexpected(std::move(scrubbed.error()));
  if (!*scrubbed) return false;
  if (auto committed = (*scrubbed)->commit(); !committed) {
    return std::unexpected(std::move(committed.error()).context(kSaveContext));
  }
  return true;
}

Result<bool> scrub_pdf_metadata(AtomicFile& copy) {
  auto scrubbed = scrubbed_copy(copy.temp_path(), copy.target());
  if (!scrubbed) return std::unexpected(std::move(scrubbed.error()));
  if (!*scrubbed) return false;
  copy = std::move(**scrubbed);
  return true;
}

}  // namespace nuvrel
