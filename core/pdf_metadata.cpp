/*
 * Strips a PDF's metadata in place: the file is read whole into memory, edited as qpdf objects and
 * written back to the same path through an atomic file. When neither entry is found it returns
 * before any output is created. Errors up to the edit carry the reloading context, later ones the
 * saving context.
 */
#include "core/pdf_metadata.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "core/atomic_file.h"
#include "core/qpdf_output.h"

namespace nuvrel {
namespace {

constexpr const char* kReloadContext = "reloading the redacted copy to remove its metadata";
constexpr const char* kSaveContext = "saving the redacted copy without its metadata";

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Streams need not set errno, so EIO stands in when it is zero.
  if (!in) return std::unexpected(error_from_errno(errno ? errno : EIO));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(error_from_errno(errno ? errno : EIO));
  return bytes;
}

}  // namespace

Result<bool> scrub_pdf_metadata(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context(kReloadContext));
  QPDF pdf;
  bool removed = false;
  try {
    pdf.setSuppressWarnings(true);
    // qpdf reads from this buffer without copying it and fetches stream data only while writing,
    // so `bytes` must outlive the write below.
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
      // This drops only the reference; the old object disappears because the writer emits just
      // what is reachable from the trailer.
      root.removeKey("/Metadata");
      removed = true;
    }
  } catch (const std::exception& e) {
    return std::unexpected(error_from_cause("qpdf", e.what()).context(kReloadContext));
  }
  if (!removed) return false;

  auto file = AtomicFile::create(path);
  if (!file) return std::unexpected(std::move(file.error()).context(kSaveContext));
  auto written = write_qpdf(pdf, *file, [](QPDFWriter& writer) {
    // Streams keep the encoding they already have, neither decoded nor compressed again.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
  });
  if (!written) return std::unexpected(std::move(written.error()).context(kSaveContext));
  if (auto committed = file->commit(); !committed) return std::unexpected(std::move(committed.error()).context(kSaveContext));
  return true;
}

}  // namespace nuvrel
