// The batch job over real files of every kind, with the development models.
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/tests/pdf_fixtures.h"
#include "desktop/worker/tests/worker_test_support.h"

namespace nuvrel::desktop {
namespace {

namespace fs = std::filesystem;
using nuvrel::testing::read_bytes;
using nuvrel::testing::run_tool;
using testing::Event;
using testing::RunningWorker;
using testing::TempDir;

// Event name and payload joined by a space, to compare as text; this way the key order and the
// null message count too.
const std::string kWorking = R"(redact:status {"state":"working","message":"batch redacting"})";
const std::string kReady = R"(redact:status {"state":"ready","message":null})";

// The events of one batch job, from its first status to its last.
std::vector<Event> run_batch(RunningWorker& worker, Job::Batch job) {
  // The worker's two startup statuses must be in the log before it is cleared. One arriving later
  // would shift the indexes the tests use and satisfy the wait for this job's statuses too early.
  worker.log->wait_for("redact:status", 2);
  worker.log->clear();
  EXPECT_TRUE(worker.send(std::move(job)));
  EXPECT_TRUE(worker.log->wait_for("redact:batch-done"));
  // Ready follows the done event, so the log is complete only once the second status, after
  // working, has arrived.
  EXPECT_TRUE(worker.log->wait_for("redact:status", 2));
  return worker.log->events();
}

// Reads one member of the package as unpacked bytes, since a search of the compressed file itself
// could miss the text.
std::string zip_member(const fs::path& file, const std::string& member) {
  return run_tool({"unzip", "-p", file.string(), member}).out;
}

TEST(BatchJob, RedactsEveryKindOfFileAndGoesOnPastFailures) {
  TempDir dir;
  testing::make_mcp_document("pdf", dir.path() / "letter.pdf");
  testing::make_mcp_document("docx", dir.path() / "letter.docx");
  // The capitals and the space check that the file's kind is found regardless of case and that the
  // copy keeps the name as written.
  testing::make_mcp_document("png", dir.path() / "Scan 01.PNG");
  testing::make_mcp_document("jpg", dir.path() / "photo.jpg");
  dir.write("notes.txt", testing::kMcpLines);
  fs::create_directory(dir.path() / "other");
  dir.write("other/notes.txt", "Bob Jones\n");
  dir.write("bad.xyz", "?");
  const std::vector<fs::path> inputs = {dir.path() / "letter.pdf", dir.path() / "letter.docx",
                                        dir.path() / "Scan 01.PNG", dir.path() / "photo.jpg",
                                        dir.path() / "notes.txt",   dir.path() / "other/notes.txt",
                                        dir.path() / "bad.xyz"};
  // Neither folder exists yet, so the batch has to create both levels.
  const fs::path out = dir.path() / "out" / "nested";
  RunningWorker worker;
  // After the inputs and the output folder come the terms to redact always, the cancel flag, the
  // job's id, the lowest confidence to select, the picture resolution and whether to write audit
  // reports.
  auto events = run_batch(worker, Job::Batch{inputs, out, {"Nothing else"}, testing::new_flag(), 11, 0.5f, 150.0f, true});

  // Working, seven progress events, done and ready make ten; the progress of input i is therefore
  // at index 1 + i, and done at 8.
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events.front().name + " " + events.front().json, kWorking);
  EXPECT_EQ(events.back().name + " " + events.back().json, kReady);
  EXPECT_EQ(events[8].name + " " + events[8].json,
            R"(redact:batch-done {"cancelled":false,"done":5,"id":11,"total":7})");
  for (size_t index = 0; index < inputs.size(); ++index) {
    const Event& event = events[1 + index];
    SCOPED_TRACE(event.json);
    ASSERT_EQ(event.name, "redact:batch-progress");
    const auto value = event.value();
    EXPECT_EQ(value["index"], index);
    EXPECT_EQ(value["total"], 7);
    EXPECT_EQ(value["id"], 11);
    EXPECT_EQ(value["path"], inputs[index].string());
    if (index < 5) {
      EXPECT_EQ(value["ok"], true);
      EXPECT_EQ(value["error"], nullptr);
      // A lower bound, because the exact count depends on what the models find.
      EXPECT_GE(value["found"], 3);
      // Looked up in the raw text, because a parsed object no longer shows the order in which the
      // keys were sent.
      EXPECT_TRUE(event.json.starts_with(R"({"error":null,"found":)"));
    } else {
      EXPECT_EQ(value["ok"], false);
      EXPECT_EQ(value["found"], 0);
    }
  }
  // Two inputs of one file name: the later one is refused, naming the
  // earlier, rather than overwriting its copy.
  EXPECT_EQ(events[6].value()["error"],
            fmt::format("{} has the same file name as {}, whose copy is already {}",
                        (dir.path() / "other/notes.txt").string(), (dir.path() / "notes.txt").string(),
                        (out / "notes_redacted.txt").string()));
  // A file of unknown kind fails in its own row, and the totals still count it: 5 done of 7.
  EXPECT_EQ(events[7].value()["error"], "unsupported file type: .xyz");

  // The copy's suffix goes before the extension and the report's after it, as in
  // notes_redacted.txt.audit.csv.
  for (const std::string name :
       {"letter_redacted.pdf", "letter_redacted.docx", "Scan 01_redacted.PNG", "photo_redacted.jpg", "notes_redacted.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
    EXPECT_TRUE(fs::is_regular_file(out / (name + ".audit.csv"))) << name;
  }
  const std::string text = read_bytes(out / "notes_redacted.txt");
  EXPECT_EQ(text.find("078-05-1120"), std::string::npos) << text;
  EXPECT_EQ(text.find("Nothing else"), std::string::npos) << "the always-redact term";
  // The report keeps the number that the copy lost. The field between the two commas is the page,
  // empty for plain text.
  EXPECT_NE(read_bytes(out / "notes_redacted.txt.audit.csv").find("gov_id,\"ssn\",\"078-05-1120\",,0.97,Rule\n"),
            std::string::npos);
  // Searched as extracted text, since a PDF's content streams may be compressed and hide the
  // number from a plain byte search.
  EXPECT_EQ(run_tool({"pdftotext", (out / "letter_redacted.pdf").string(), "-"}).out.find("078-05-1120"),
            std::string::npos);
  EXPECT_EQ(zip_member(out / "letter_redacted.docx", "word/document.xml").find("078-05-1120"), std::string::npos);
}

// A pipe would hold the batch (and every job queued behind it) until
// someone writes to it, and /dev/zero never ends: both fail at once as
// what they are, links followed, and the batch goes on.
TEST(BatchJob, OnlyRegularFilesAreRead) {
  TempDir dir;
  const fs::path fifo = dir.path() / "x.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "zero.txt");
  // The same device under a second extension, so that the check is shown to hold for PDFs as well
  // as for text.
  fs::create_symlink("/dev/zero", dir.path() / "zero.pdf");
  // Placed last, so its success shows that the three refusals before it did not stop the batch.
  dir.write("notes.txt", testing::kMcpLines);
  const std::vector<fs::path> inputs = {fifo, dir.path() / "zero.txt", dir.path() / "zero.pdf",
                                        dir.path() / "notes.txt"};
  RunningWorker worker;
  auto events = run_batch(worker, Job::Batch{inputs, dir.path() / "out", {}, testing::new_flag(), 3, 0.5f, 150.0f, true});
  ASSERT_EQ(events.size(), 7u);
  for (size_t index = 0; index < 3; ++index) {
    // The message names the path as it was given, not the target of the link.
    EXPECT_EQ(events[1 + index].value()["error"], inputs[index].string() + " is not a regular file");
  }
  EXPECT_EQ(events[4].value()["ok"], true);
  EXPECT_EQ(events[5].name + " " + events[5].json, R"(redact:batch-done {"cancelled":false,"done":1,"id":3,"total":4})");
}

TEST(BatchJob, AFileWithNothingToRedactIsStillWrittenWithoutItsMetadata) {
  TempDir dir;
  testing::make_mcp_document("docx", dir.path() / "letter.docx");
  // Makes sure the author is in the source's metadata; otherwise its absence from the copy would
  // prove nothing.
  ASSERT_NE(zip_member(dir.path() / "letter.docx", "docProps/core.xml").find("Alice Smith"), std::string::npos);
  RunningWorker worker;
  // No confidence reaches 2: nothing is selected.
  auto events = run_batch(worker, Job::Batch{{dir.path() / "letter.docx"}, dir.path(), {}, testing::new_flag(), 1,
                                             2.0f, 150.0f, true});
  // Two statuses, one progress event and done.
  ASSERT_EQ(events.size(), 4u);
  // The copy's warnings reach the file's row as the review would show them.
  EXPECT_EQ(events[1].json, fmt::format(R"({{"error":null,"found":0,"id":1,"index":0,"ok":true,"path":"{}","total":1,)"
                                        R"("warnings":["customXml parts copied unprocessed — review manually"]}})",
                                        (dir.path() / "letter.docx").string()));
  const fs::path copy = dir.path() / "letter_redacted.docx";
  ASSERT_TRUE(fs::is_regular_file(copy));
  EXPECT_EQ(zip_member(copy, "docProps/core.xml").find("Alice Smith"), std::string::npos);
  // The number is still in the body, so the metadata was removed without a single redaction.
  EXPECT_NE(zip_member(copy, "word/document.xml").find("078-05-1120"), std::string::npos) << "nothing was redacted";
  // Reports were asked for, but with nothing found there is none to write.
  EXPECT_FALSE(fs::exists(dir.path() / "letter_redacted.docx.audit.csv"));
}

TEST(BatchJob, AnEmptyQueueAnswersAtOnce) {
  RunningWorker worker;
  TempDir dir;
  auto flag = testing::new_flag();
  // Set before the job is sent, so `cancelled` reports the flag even when no file was left to
  // skip.
  flag->store(true);
  auto events = run_batch(worker, Job::Batch{{}, dir.path(), {}, flag, 4, 0.5f, 150.0f, false});
  // Only working, done and ready: without inputs there is no progress event.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].name + " " + events[1].json, R"(redact:batch-done {"cancelled":true,"done":0,"id":4,"total":0})");
}


TEST(BatchJob, ACopyIsNeverWrittenOverAnInputOfTheBatch) {
  // The output folder is the inputs' own, and a.txt's copy is named like
  // the other input; in either order, that input stays as it was.
  const std::vector<std::vector<std::string>> orders = {{"a.txt", "a_redacted.txt"}, {"a_redacted.txt", "a.txt"}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order[0]);
    TempDir dir;
    const fs::path a = dir.write("a.txt", "Alice Smith\n");
    const fs::path other = dir.write("a_redacted.txt", "Bob Jones, the other input\n");
    std::vector<fs::path> inputs;
    for (const std::string& name : order) inputs.push_back(dir.path() / name);
    RunningWorker worker;
    // Both names are terms, so the input that goes through has something to redact, and its copy
    // can be told from the original.
    run_batch(worker, Job::Batch{inputs, dir.path(), {"Alice Smith", "Bob Jones"}, testing::new_flag(), 5, 0.5f, 150.0f,
                                 false});
    const auto progress = worker.log->named("redact:batch-progress");
    ASSERT_EQ(progress.size(), 2u);
    for (const auto& event : progress) {
      const auto value = event.value();
      SCOPED_TRACE(event.json);
      // a.txt is refused in both orders, so its target is compared with all the inputs, including
      // those still to come.
      if (value["path"] == a.string()) {
        EXPECT_EQ(value["ok"], false);
        EXPECT_EQ(value["error"], fmt::format("the copy of {} would be written over {}, which is a file of this batch",
                                              a.string(), other.string()));
      } else {
        EXPECT_EQ(value["ok"], true);
      }
    }
    EXPECT_EQ(read_bytes(other), "Bob Jones, the other input\n");
    // The other input is redacted as usual, into a copy whose name carries the suffix twice.
    EXPECT_EQ(read_bytes(dir.path() / "a_redacted_redacted.txt").find("Bob Jones"), std::string::npos);
    EXPECT_EQ(worker.log->named("redact:batch-done")[0].value()["done"], 1);
  }
}

TEST(BatchJob, CancelStopsBetweenFilesAndInsideDetection) {
  TempDir dir;
  const fs::path first = dir.write("a.txt", "Alice Smith\n");
  // Long enough for detection to be still running when the flag is set 300 ms after the first
  // file's event; a quicker run would finish the file and fail the case.
  const fs::path big = dir.write("b.txt", testing::long_text(3000));
  const fs::path third = dir.write("c.txt", "Bob Jones\n");
  struct Case {
    std::string name;
    std::chrono::milliseconds delay;  // after the first file's event, before the flag is set
    std::string second_file;          // the second file's progress event, or none
  };
  const std::vector<Case> cases = {
      {"between files", std::chrono::milliseconds(0), ""},
      {"inside the second file's detection", std::chrono::milliseconds(300),
       fmt::format(R"({{"error":"cancelled","found":0,"id":2,"index":1,"ok":false,"path":"{}","total":3,"warnings":[]}})",
                   big.string())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningWorker worker;
    auto flag = testing::new_flag();
    std::thread setter;
    // The flag has to change while the batch runs, and `run_batch` returns only after its end, so
    // the log's callback does it. It reacts to index 0 alone, the first file's progress.
    worker.log->on_event = [&](const Event& event) {
      if (event.name != "redact:batch-progress" || event.value()["index"] != 0) return;
      if (c.delay.count() == 0) {
        flag->store(true);
      } else {
        // The wait runs on a thread of its own, because sleeping in the callback could hold up the
        // second file as well, and the flag would then be set before its detection began.
        setter = std::thread([&] {
          std::this_thread::sleep_for(c.delay);
          flag->store(true);
        });
      }
    };
    auto events = run_batch(worker, Job::Batch{{first, big, third}, dir.path() / "out", {}, flag, 2, 0.5f, 150.0f, false});
    // Only the delayed case starts the thread. It must be joined before `setter` goes out of
    // scope, since destroying a joinable thread ends the program.
    if (setter.joinable()) setter.join();
    std::vector<std::string> progress;
    for (const auto& event : events) {
      if (event.name == "redact:batch-progress") progress.push_back(event.json);
    }
    // A file not yet begun gets no event, while one interrupted in detection gets a row with the
    // error "cancelled"; the third has none in either case.
    ASSERT_EQ(progress.size(), c.second_file.empty() ? 1u : 2u);
    if (!c.second_file.empty()) {
      EXPECT_EQ(progress[1], c.second_file);
    }
    // The total remains 3 and only the first file counts as done, wherever the cancel took effect.
    EXPECT_EQ(worker.log->named("redact:batch-done")[0].json, R"({"cancelled":true,"done":1,"id":2,"total":3})");
    // The interrupted file leaves no copy behind, not even a partial one under its final name.
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "b_redacted.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "c_redacted.txt"));
  }
}

}  // namespace
}  // namespace nuvrel::desktop
