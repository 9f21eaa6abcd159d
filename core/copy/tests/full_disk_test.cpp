// A redacted copy written onto a disk that runs full, for every kind of
// document and wherever the space runs out: the copy fails with an error,
// the earlier file at the destination stays as it was, and neither a partial
// copy nor a temporary file is left behind. The disk is a real small tmpfs
// (test_support/small_disk.h), so the writers meet ENOSPC from the kernel.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/copy/redacted_copy.h"
#include "core/document.h"
#include "core/model/ocr_engine.h"
#include "core/tests/pdf_fixtures.h"
#include "core/tests/test_files.h"
#include "test_support/small_disk.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;

const fs::path kModels = fs::path(NUVREL_SOURCE_DIR) / "spike" / "models" / "nuvrel";

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Whether the system's "No space left on device" is in the error's chain (the
// text users read may be only its outermost context, "writing {path}").
bool says_disk_full(const CoreError& error) {
  for (const auto& layer : error.layers()) {
    if (layer.text.find("No space left on device") != std::string::npos) return true;
  }
  return false;
}

// The names in `folder` other than the filler, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != "filler") names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Writes the copy of `source` onto the small disk `disk` with less room than
// it needs, several times, and says what went wrong ("" when nothing did).
std::string check_full_disk_copies(const fs::path& source, const fs::path& disk) {
  std::optional<OcrEngine> ocr;
  if (auto loaded = load_ocr_engine(kModels)) ocr = std::move(*loaded);
  auto document = load_document(source, ocr ? &*ocr : nullptr);
  if (!document) return "opening the document: " + document.error().text();
  std::vector<Span> spans;
  for (const std::string needle : {"Alice Smith", "078-05-1120"}) {
    if (const size_t at = document->text.find(needle); at != std::string::npos) spans.push_back({at, at + needle.size()});
  }
  if (spans.empty()) return "nothing to redact in " + document->text;
  const CopyOptions options;

  // The size of the whole copy, written once with room to spare.
  const fs::path destination = disk / ("copy" + source.extension().native());
  auto whole = write_redacted_copy(*document, spans, destination, options);
  if (!whole) return "the copy fails even with room: " + whole.error().text();
  const uint64_t size = fs::file_size(destination);
  fs::remove(destination);

  const std::string earlier = "an earlier copy that must survive";
  std::string faults;
  for (const uint64_t room : {uint64_t{0}, uint64_t{4096}, size / 2, size > 8192 ? size - 8192 : 0}) {
    write_file(destination, earlier);
    if (!testing::fill_disk(disk, room)) return "cannot fill the disk";
    auto result = write_redacted_copy(*document, spans, destination, options);
    const std::string at = fmt::format("{} with {} of {} bytes free: ", source.filename().native(), room, size);
    if (result) {
      faults += at + "reported success\n";
    } else if (!says_disk_full(result.error())) {
      faults += at + "an error that does not say the disk is full: " + error_text(result.error()) + "\n";
    }
    if (read_bytes(destination) != earlier) faults += at + "the earlier file changed\n";
    if (const auto names = names_in(disk); names != std::vector<std::string>{destination.filename()}) {
      faults += at + fmt::format("left {}\n", fmt::join(names, ", "));
    }
    fs::remove(disk / "filler");
  }
  return faults;
}

TEST(FullDisk, EveryKindOfRedactedCopyFailsWithoutLosingTheEarlierFile) {
  TempDir dir;
  write_file(dir.path() / "letter.txt",
                      std::string(20000, ' ') + "Alice Smith met Bob Jones.\nHer SSN 078-05-1120 is on file.\n");
  for (const char* kind : {"pdf", "docx", "png", "jpg"}) {
    const auto tool = fs::path(NUVREL_SOURCE_DIR) / "tools" / "make_mcp_documents.py";
    const fs::path out = dir.path() / fmt::format("letter.{}", kind);
    ASSERT_EQ(testing::run_tool({"/usr/bin/python3", tool.native(), kind, out.native()}).status, 0) << kind;
  }
  for (const char* name : {"letter.txt", "letter.pdf", "letter.docx", "letter.png", "letter.jpg"}) {
    SCOPED_TRACE(name);
    const auto run = testing::run_on_small_disk(16 << 20, [&](const fs::path& disk) {
      return check_full_disk_copies(dir.path() / name, disk);
    });
    if (!run.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the tests need root)";
    EXPECT_EQ(run.failure, "");
  }
}

}  // namespace
}  // namespace nuvrel
