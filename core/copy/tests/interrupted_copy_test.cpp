// A program killed at any moment while it writes a redacted copy: the
// destination is always the file that was there before (or nothing), or the
// whole new copy, never something in between. Each run forks a child that
// writes the copy and kills it with SIGKILL after a random delay spread over
// the time one whole write takes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/copy/redacted_copy.h"
#include "core/document.h"
#include "core/docx/zip_archive.h"
#include "core/model/ocr_engine.h"
#include "core/tests/pdf_fixtures.h"
#include "core/tests/test_files.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;

const fs::path kSource = NUVREL_SOURCE_DIR;
constexpr int kRuns = 16;

struct Outcome {
  int earlier = 0;  // the file that was there before (or none) survived
  int whole = 0;    // the complete new copy
  std::vector<std::string> faults;
};

// A Word copy carries the time it was written in its ZIP entries; two whole
// copies hold the same entries with the same contents.
std::string comparable(const fs::path& path, std::string bytes) {
  if (path.extension() != ".docx") return bytes;
  auto archive = ZipReader::open(path);
  if (!archive) return bytes;
  std::string entries;
  for (size_t i = 0; i < archive->names().size(); ++i) {
    auto content = archive->read(i);
    if (!content) return bytes;
    entries += fmt::format("{}\n{}\n{}\n", archive->names()[i], content->size(), *content);
  }
  return entries;
}

// The redacted spans: every name, e-mail address and number of the fixtures.
std::vector<Span> spans_of(const Document& document) {
  std::vector<Span> spans;
  for (const std::string needle : {"Alice Smith", "alice.smith@example.com", "078-05-1120", "Bob Jones"}) {
    for (size_t at = document.text.find(needle); at != std::string::npos; at = document.text.find(needle, at + 1)) {
      spans.push_back({at, at + needle.size()});
    }
  }
  return spans;
}

Outcome kill_while_writing(const Document& document, const fs::path& folder, bool with_earlier_file) {
  const std::vector<Span> spans = spans_of(document);
  CopyOptions options;
  options.dpi = 100;
  const fs::path destination = folder / ("copy" + document.path.extension().native());
  Outcome outcome;
  fs::create_directories(folder);

  const auto started = std::chrono::steady_clock::now();
  auto reference = write_redacted_copy(document, spans, destination, options);
  const auto took = std::chrono::steady_clock::now() - started;
  if (!reference) {
    outcome.faults.push_back("the copy cannot be written: " + reference.error().text());
    return outcome;
  }
  const std::string whole = comparable(destination, read_bytes(destination));
  const std::string earlier = "the copy saved last week";

  std::mt19937 random(7);
  // A forked child writes more slowly than the warm parent did.
  const int64_t span = 2 * std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  std::uniform_int_distribution<int64_t> delay(0, span);
  for (int run = 0; run <= kRuns; ++run) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (with_earlier_file) std::ofstream(destination) << earlier;
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto written = write_redacted_copy(document, spans, destination, options);
      ::_exit(written ? 0 : 1);
    }
    // The last run is left to finish: the whole copy must then be there.
    if (run < kRuns) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);

    std::error_code ec;
    const bool exists = fs::exists(destination, ec);
    const std::string now = exists ? read_bytes(destination) : std::string();
    if (exists && comparable(destination, now) == whole) {
      ++outcome.whole;
    } else if ((with_earlier_file && exists && now == earlier) || (!with_earlier_file && !exists)) {
      ++outcome.earlier;
    } else {
      outcome.faults.push_back(fmt::format("run {}: the destination holds {} bytes of neither file", run, now.size()));
    }
  }
  fs::remove_all(folder);
  return outcome;
}

TEST(InterruptedCopy, TheDestinationIsTheEarlierFileOrTheWholeCopy) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 40000; ++i) text += fmt::format("Line {}: Alice Smith, alice.smith@example.com, 078-05-1120.\n", i);
  std::ofstream(dir.path() / "letter.txt") << text;
  for (const char* kind : {"pdf", "png"}) {
    const fs::path out = dir.path() / fmt::format("letter.{}", kind);
    ASSERT_EQ(testing::run_tool({"/usr/bin/python3", (kSource / "tools/make_mcp_documents.py").native(), kind,
                                 out.native()}).status, 0);
  }
  ASSERT_EQ(testing::run_tool({"/usr/bin/python3", (kSource / "tools/make_docx_fixtures.py").native(), "pages", "40",
                               (dir.path() / "letter.docx").native()}).status, 0);
  auto ocr = load_ocr_engine(kSource / "spike" / "models" / "nuvrel");
  ASSERT_TRUE(ocr) << ocr.error().text();

  for (const char* name : {"letter.txt", "letter.pdf", "letter.docx", "letter.png"}) {
    auto document = load_document(dir.path() / name, &*ocr);
    ASSERT_TRUE(document) << name << ": " << document.error().text();
    for (const bool with_earlier_file : {true, false}) {
      SCOPED_TRACE(fmt::format("{}, {}", name, with_earlier_file ? "over an earlier file" : "no earlier file"));
      const Outcome outcome = kill_while_writing(*document, dir.path() / "out", with_earlier_file);
      EXPECT_EQ(outcome.faults, std::vector<std::string>{});
      // Some kills must have come before the copy was complete.
      EXPECT_GT(outcome.earlier, 0);
      EXPECT_GT(outcome.whole, 0);
      std::printf("%s: %d runs left the earlier state, %d the whole copy\n", name, outcome.earlier, outcome.whole);
    }
  }
}

}  // namespace
}  // namespace nuvrel
