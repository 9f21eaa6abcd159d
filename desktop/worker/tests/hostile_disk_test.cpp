// The document worker when the disk changes under it: a batch's output
// folder that goes away or turns read-only, and an open document replaced on
// disk before it is saved.
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/worker/tests/worker_test_support.h"
#include "test_support/small_disk.h"

namespace nuvrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::Event;
using testing::RunningWorker;
using testing::TempDir;

std::vector<fs::path> three_letters(const fs::path& folder) {
  std::vector<fs::path> paths;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    paths.push_back(folder / name);
    std::ofstream(paths.back()) << "Alice Smith, SSN 078-05-1120.\n";
  }
  return paths;
}

// "ok" or the error of each batch-progress event, in order.
std::vector<std::string> outcomes(testing::EventLog& log) {
  std::vector<std::string> out;
  for (const Event& event : log.named("redact:batch-progress")) {
    const auto value = event.value();
    out.push_back(value["ok"] == true ? "ok" : value["error"].get<std::string>());
  }
  return out;
}

// The output folder is taken away after the first file (a file stands in
// its place, so it cannot simply be made again) and given back after the
// second: only the second file fails, with the system's reason.
TEST(WorkerOnAChangingDisk, BatchGoesOnPastAnOutputFolderThatWentAway) {
  TempDir dir;
  const auto inputs = three_letters(dir.path());
  const fs::path out = dir.path() / "out";
  RunningWorker worker;
  worker.log->on_event = [&](const Event& event) {
    if (event.name != "redact:batch-progress") return;
    const auto index = event.value()["index"].get<int>();
    if (index == 0) {
      fs::remove_all(out);
      std::ofstream(out) << "not a folder";
    } else if (index == 1) {
      fs::remove(out);
    }
  };
  ASSERT_TRUE(worker.send(Job::Batch{inputs, out, {}, testing::new_flag(), 1, 0.3f, 100.0f, false}));
  ASSERT_TRUE(worker.log->wait_for("redact:batch-done"));
  const auto results = outcomes(*worker.log);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0], "ok");
  EXPECT_NE(results[1], "ok");
  EXPECT_TRUE(results[1].find("(os error ") != std::string::npos) << results[1];
  EXPECT_EQ(results[2], "ok");
  EXPECT_EQ(worker.log->named("redact:batch-done")[0].value()["done"], 2);
  EXPECT_TRUE(fs::is_regular_file(out / "c_redacted.txt"));
}

// The output folder's file system turns read-only after the first file and
// writable again after the second (a small tmpfs remounted, since root
// writes through a folder's permission bits).
TEST(WorkerOnAChangingDisk, BatchGoesOnPastAReadOnlyOutputFolder) {
  TempDir dir;
  const auto inputs = three_letters(dir.path());
  const auto run = nuvrel::testing::run_on_small_disk(1 << 20, [&](const fs::path& disk) -> std::string {
    RunningWorker worker;
    worker.log->on_event = [&](const Event& event) {
      if (event.name != "redact:batch-progress") return;
      const auto index = event.value()["index"].get<int>();
      const unsigned long flags = MS_REMOUNT | (index == 0 ? MS_RDONLY : 0);
      if (index <= 1) ::mount(nullptr, disk.c_str(), nullptr, flags, nullptr);
    };
    if (!worker.send(Job::Batch{inputs, disk / "out", {}, testing::new_flag(), 1, 0.3f, 100.0f, false})) {
      return "the worker is gone";
    }
    if (!worker.log->wait_for("redact:batch-done")) return "the batch did not end";
    const auto results = outcomes(*worker.log);
    const std::string first_copy = nuvrel::testing::read_bytes(disk / "out" / "a_redacted.txt");
    if (results.size() != 3 || results[0] != "ok" || results[1] == "ok" || results[2] != "ok" ||
        first_copy.find("Alice") != std::string::npos || first_copy.empty()) {
      return fmt::format("outcomes: {}; first copy: {}", fmt::join(results, " | "), first_copy);
    }
    return "";
  });
  if (!run.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the tests need root)";
  EXPECT_EQ(run.failure, "");
}

// A Word document replaced by another before it is saved: by a different
// file, and by one of the same size and modification time put in its place
// by a rename, as sync tools do. Offsets into the old text would land on
// the new content, so the save is refused and nothing is written.
TEST(WorkerOnAChangingDisk, SaveRefusesAWordDocumentReplacedSinceItWasOpened) {
  TempDir dir;
  const fs::path doc = dir.path() / "letter.docx";
  const fs::path other = dir.path() / "other.docx";
  testing::make_mcp_document("docx", doc);
  testing::make_mcp_document("docx", other);
  RunningWorker worker;
  for (const bool same_size_and_time : {false, true}) {
    SCOPED_TRACE(same_size_and_time ? "same size and time" : "another file");
    testing::make_mcp_document("docx", doc);
    worker.log->clear();
    ASSERT_TRUE(worker.send(Job::Open{doc, {}, testing::new_flag(), 1}));
    ASSERT_TRUE(worker.log->wait_for("redact:entities"));
    const fs::path replacement = dir.path() / "replacement.docx";
    if (same_size_and_time) {
      fs::copy_file(doc, replacement, fs::copy_options::overwrite_existing);
      struct stat info {};
      ASSERT_EQ(::stat(doc.c_str(), &info), 0);
      // Same bytes count, other content: one byte of the stored text differs.
      std::string bytes = nuvrel::testing::read_bytes(replacement);
      bytes[bytes.size() / 2] ^= 1;
      std::ofstream(replacement, std::ios::binary | std::ios::trunc) << bytes;
      const timespec times[2] = {info.st_atim, info.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, replacement.c_str(), times, 0), 0);
    } else {
      fs::copy_file(other, replacement, fs::copy_options::overwrite_existing);
      std::ofstream(replacement, std::ios::app) << "trailing bytes";
    }
    fs::rename(replacement, doc);
    const fs::path out = dir.path() / "out.docx";
    ASSERT_TRUE(worker.send(Job::Redact{{{0, 5}}, out, 2, 200.0f, false}));
    ASSERT_TRUE(worker.log->wait_for("redact:done"));
    const auto done = worker.log->named("redact:done")[0].value();
    EXPECT_EQ(done["ok"], false);
    EXPECT_EQ(done["error"], "the document changed on disk since it was opened; open it again");
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
}  // namespace nuvrel::desktop
