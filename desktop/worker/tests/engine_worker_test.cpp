/*
 * Drives the engine worker through its job channel and judges it by the events it logs, the files
 * it leaves and its shared status. A test sends jobs, waits until an event name has been logged a
 * given number of times, and then compares the log, so the wait counts must match what the jobs
 * emit. Jobs are answered in the order they were sent, which lets a test queue several and wait
 * for the last answer. A start logs two statuses, loading and then ready or error, and many waits
 * and clears build on that. Special clocks and cache folders go in through WorkerEnvironment.
 */
#include "desktop/worker/engine_worker.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/worker/tests/worker_test_support.h"

namespace nuvrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::Event;
using testing::RunningWorker;
using testing::TempDir;

// Builds a log line as event name, space, JSON. An empty message becomes a bare null; any other is
// put between quotes without escaping, so it must hold no quote or backslash.
std::string status_line(std::string_view state, std::string_view message = "") {
  return fmt::format(R"(redact:status {{"state":"{}","message":{}}})", state,
                     message.empty() ? "null" : fmt::format("\"{}\"", message));
}

// Links instead of copying, so the folder offers the model under the given name while the real
// file stays where it is. create_symlink throws if the name is already taken.
void link_model_file(const fs::path& folder, const std::string& name) {
  fs::create_symlink(testing::kModelFolder / name, folder / name);
}

// Sorts because directory_iterator gives entries in no fixed order, and the callers compare with a
// fixed list.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// The mask keeps the nine permission bits, so results compare directly with values such as 0600. A
// path that cannot be examined gives -1, which no real mode equals.
int mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

TEST(EngineWorker, EndsWhenTheChannelCloses) {
  auto sink = std::make_shared<testing::EventLog>();
  auto status = std::make_shared<StatusSlot>();
  auto [sender, receiver] = make_job_channel();
  // The cast picks one overload of run_engine_worker, which std::thread cannot do from the bare
  // name.
  std::thread worker(
      static_cast<void (*)(std::shared_ptr<EventSink>, fs::path, JobReceiver, SharedStatus)>(run_engine_worker), sink,
      fs::path("/nonexistent-model-folder"), std::move(receiver), status);
  // Closing the channel is what ends the worker; otherwise join would wait forever. The model
  // folder does not exist, so the worker has to leave from a failed start too.
  sender.close();
  worker.join();
  EXPECT_FALSE(sender.send(Job{Job::Preview{1, 0, 1400}}));
}

// The start sequence's three outcomes, and how jobs are answered in each.
TEST(EngineWorker, StartSequenceReachesItsStateAndAnswersJobsByIt) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> prepare;
    std::string final_status;  // the status line after "loading"
    // Left empty when the engine loads and the job is served; the loop below branches on that.
    std::string open_answer;   // what an Open job gets
  };
  const std::vector<Case> cases = {
      {"no tokenizer", [](const fs::path& dir) { link_model_file(dir, "model_quint8.onnx"); },
       status_line("error", "model files not installed"),
       R"(redact:opened-error {"id":7,"message":"the model is not installed yet"})"},
      {"no model", [](const fs::path& dir) { link_model_file(dir, "tokenizer.json"); },
       status_line("error", "model files not installed"),
       R"(redact:opened-error {"id":7,"message":"the model is not installed yet"})"},
      {"tokenizer is a folder",
       [](const fs::path& dir) {
         // A folder under the tokenizer's name passes as installed but fails on loading, so both
         // the status and the answer differ from the two cases above.
         fs::create_directory(dir / "tokenizer.json");
         link_model_file(dir, "model_quint8.onnx");
       },
       status_line("error", "engine load failed: model file missing: {dir}/tokenizer.json"),
       R"(redact:opened-error {"id":7,"message":"the engine failed to load"})"},
      {"one OCR file only",
       [](const fs::path& dir) {
         link_model_file(dir, "tokenizer.json");
         link_model_file(dir, "model_quint8.onnx");
         // An incomplete set of OCR files does not keep the engine from becoming ready.
         link_model_file(dir, "PP-OCRv6_det_small.onnx");
       },
       status_line("ready"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir models;
    c.prepare(models.path());
    RunningWorker worker(models.path());
    // The document does not exist, so an opened-error comes in all four cases: as a refusal when
    // the engine is not loaded, and from the file itself when it is. One wait therefore serves
    // both.
    ASSERT_TRUE(worker.send(Job::Open{"/nonexistent.xyz", {}, testing::new_flag(), 7}));
    ASSERT_TRUE(worker.log->wait_for("redact:opened-error"));
    // A served job ends with the status back to ready.
    if (c.open_answer.empty()) ASSERT_TRUE(worker.log->wait_for("redact:status", 4));
    auto lines = worker.log->lines();
    // Three lines are the least a case gives: loading, the outcome of the start, and the answer to
    // the job.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], status_line("loading"));
    std::string expected = c.final_status;
    // The temporary folder's name is known only now, so the marker is filled in here; 5 is the
    // length of {dir}. Cases without the marker stay as they are.
    if (auto at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, models.path().string());
    EXPECT_EQ(lines[1], expected);
    if (!c.open_answer.empty()) {
      EXPECT_EQ(lines[2], c.open_answer);
      // A refused job sends no status of its own, so nothing may follow its answer.
      EXPECT_EQ(lines.size(), 3u);
    } else {
      // Served: the file's own failure, and the status back to ready.
      EXPECT_EQ(lines.back(), status_line("ready"));
    }
  }
}

// A model file that the engine cannot load (here: a web page saved under its
// name) is set aside in the per-user folder, so that it no longer counts as
// installed and the next download fetches it again; a folder of the user's
// own is never changed.
TEST(EngineWorker, AnUnloadableDownloadedModelIsSetAside) {
  TempDir data;
  const char* before = std::getenv("XDG_DATA_HOME");
  // Copied because a later setenv may invalidate the pointer from getenv. The optional keeps an
  // unset variable apart from an empty one, so that either can be restored.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  TempDir own;
  struct Case {
    const char* what;
    fs::path folder;
    bool set_aside;
  };
  // The first folder lies under the data folder just set in XDG_DATA_HOME, which makes it the
  // per-user one; the second lies outside it.
  const Case cases[] = {
      {"the per-user folder", data.path() / "com.marlowick.nuvrel" / "models" / "nuvrel", true},
      {"a folder of the user's", own.path(), false},
  };
  const std::string page = "<html><body>Sign in to continue</body></html>";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(c.folder);
    link_model_file(c.folder, "tokenizer.json");
    {
      // The temporary stream is closed, and so flushed, at the end of this statement, before the
      // worker starts to load the file.
      std::ofstream(c.folder / "model_quint8.onnx", std::ios::binary) << page;
    }
    RunningWorker worker(c.folder);
    // The file checks below follow the second status without another wait, so the renaming has to
    // be done before the load error is reported.
    ASSERT_TRUE(worker.log->wait_for("redact:status", 2));
    auto lines = worker.log->lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find("engine load failed: "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("model_quint8.onnx"), std::string::npos) << lines[1];
    // Setting aside is a rename: either the original name or the .unloadable one exists, and which
    // of them depends on the folder.
    EXPECT_EQ(fs::exists(c.folder / "model_quint8.onnx"), !c.set_aside);
    EXPECT_EQ(fs::exists(c.folder / "model_quint8.onnx.unloadable"), c.set_aside);
    EXPECT_TRUE(fs::exists(c.folder / "tokenizer.json")) << "the file that loads stays";
  }
  // The environment belongs to the whole process, so later tests would otherwise be pointed at a
  // temporary folder that is gone.
  if (saved) {
    ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

TEST(EngineWorker, RefusesEveryKindOfJobWithItsFailureEventAndReloads) {
  TempDir empty;
  // With no model files the worker settles in its error state, and answers each job by that kind's
  // own failure event with the job's id. The reload then recovers in the same run.
  RunningWorker worker(empty.path());
  ASSERT_TRUE(worker.send(Job::Preview{2, 3, 1400}));
  ASSERT_TRUE(worker.send(Job::Redact{{{0, 1}}, "/tmp/x", 3, 200.0f, false}));
  // The refusal reports a total of 0 although the batch names two files.
  ASSERT_TRUE(worker.send(Job::Batch{{"/a.txt", "/b.txt"}, "/tmp", {}, testing::new_flag(), 4, 0.5f, 200.0f, false}));
  ASSERT_TRUE(worker.send(Job::Reload{testing::kModelFolder}));
  // Refused jobs add no status, so the four are loading, error, loading and ready, and the last
  // one closes the reload.
  ASSERT_TRUE(worker.log->wait_for("redact:status", 4));
  EXPECT_EQ(worker.log->lines(),
            (std::vector<std::string>{
                status_line("loading"),
                status_line("error", "model files not installed"),
                R"(redact:preview-error {"id":2,"message":"the model is not installed yet","page":3})",
                R"(redact:done {"id":3,"ok":false,"dest":null,"pagesRasterized":[],"warnings":[],"error":"the model is not installed yet","ms":0})",
                R"(redact:batch-done {"done":0,"error":"the model is not installed yet","id":4,"total":0})",
                status_line("loading"),
                status_line("ready"),
            }));
  EXPECT_EQ(worker.status->get(), (EngineStatus{"ready", std::nullopt}));
}

TEST(EngineWorker, OpensATextDocumentRedactsItAndForgetsItOnReload) {
  TempDir dir;
  // The accented letter takes two bytes in UTF-8, and offsets and the chars count are in bytes. So
  // "visit" starts at 6 rather than 5, and the 44 characters are reported as 45.
  const fs::path doc = dir.write("caf\xc3\xa9 notes.txt", "Caf\xc3\xa9 visit by Alice Smith, SSN 078-05-1120.\n");
  RunningWorker worker;
  ASSERT_TRUE(worker.log->wait_for("redact:status", 2));
  // Dropping the start's two statuses lets the counts and line indices below begin at the open.
  worker.log->clear();
  ASSERT_TRUE(worker.send(Job::Open{doc, {"visit"}, testing::new_flag(), 1}));
  ASSERT_TRUE(worker.log->wait_for("redact:entities"));
  // The third status, ready, comes after the entities, so waiting for it makes the list of five
  // lines complete.
  ASSERT_TRUE(worker.log->wait_for("redact:status", 3));
  auto lines = worker.log->lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], status_line("working", "reading document"));
  EXPECT_EQ(lines[1], fmt::format(R"(redact:opened {{"id":1,"path":"{}","name":"café notes.txt","kind":"text","pages":1,"chars":45,"scannedPages":[],"text":"Café visit by Alice Smith, SSN 078-05-1120.\n"}})",
                                  doc.string()));
  EXPECT_EQ(lines[2], status_line("working", "detecting PII"));
  EXPECT_EQ(lines[4], status_line("ready"));
  const auto entities = worker.log->named("redact:entities")[0].value();
  EXPECT_EQ(entities["cancelled"], false);
  EXPECT_EQ(entities["id"], 1);
  // Only the requested term and the number are required. Other entities may be in the list, and
  // are checked just for having no rectangles.
  bool term_found = false, ssn_found = false;
  for (const auto& entity : entities["entities"]) {
    EXPECT_EQ(entity["rects"], nlohmann::json::array());
    if (entity["label"] == "term") {
      term_found = true;
      EXPECT_EQ(entity["text"], "visit");
      EXPECT_EQ(entity["source"], "rule");
      EXPECT_EQ(entity["category"], "custom");
      EXPECT_EQ(entity["start"], 6);
    }
    if (entity["text"] == "078-05-1120") ssn_found = true;
  }
  EXPECT_TRUE(term_found);
  EXPECT_TRUE(ssn_found);

  // A text document has no pages to show.
  worker.log->clear();
  ASSERT_TRUE(worker.send(Job::Preview{2, 0, 1400}));
  ASSERT_TRUE(worker.log->wait_for("redact:preview-error"));
  EXPECT_EQ(worker.log->lines(),
            (std::vector<std::string>{R"(redact:preview-error {"id":2,"message":"not a paged document","page":0})"}));

  // Two saves of one open document, the second with its audit report.
  const fs::path first = dir.path() / "first.txt";
  const fs::path second = dir.path() / "second.txt";
  worker.log->clear();
  ASSERT_TRUE(worker.send(Job::Redact{{{15, 26}}, first, 3, 200.0f, false}));
  // The spans are given out of text order, 15 before 6. The document stays open after a save, so
  // the same one serves both jobs.
  ASSERT_TRUE(worker.send(Job::Redact{{{15, 26}, {6, 11}}, second, 4, 200.0f, true}));
  ASSERT_TRUE(worker.log->wait_for("redact:done", 2));
  // Each save sends two statuses, so the fourth marks the end of the second save.
  ASSERT_TRUE(worker.log->wait_for("redact:status", 4));
  auto done = worker.log->named("redact:done");
  EXPECT_EQ(done[0].value()["ok"], true);
  EXPECT_EQ(done[0].value()["warnings"], nlohmann::json::array());
  // Spans are half-open: bytes 15 to 26 are "Alice Smith". Each letter becomes one three-byte
  // block character and the space stays. The number is left readable although detection found it,
  // because a save covers only the spans it is given.
  EXPECT_EQ(nuvrel::testing::read_bytes(first), "Caf\xc3\xa9 visit by \xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88 \xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88, SSN 078-05-1120.\n");
  const auto second_done = done[1].value();
  EXPECT_EQ(second_done["dest"], second.string());
  EXPECT_EQ(second_done["error"], nullptr);
  const fs::path report = dir.path() / "second.txt.audit.csv";
  // The report's warning comes last, after whatever else the save warns of.
  EXPECT_EQ(second_done["warnings"].back(),
            fmt::format("audit report written to {} (contains the redacted PII)", report.string()));
  // The report holds the removed text in the clear, so only its owner may read it.
  EXPECT_EQ(mode_of(report), 0600);
  const std::string csv = nuvrel::testing::read_bytes(report);
  EXPECT_TRUE(csv.starts_with("category,label,text,page,confidence,source\n")) << csv;
  // The page column is empty, as a text has no pages, and a requested term counts with confidence
  // 1.00.
  EXPECT_NE(csv.find("custom,\"term\",\"visit\",,1.00,Rule\n"), std::string::npos) << csv;
  EXPECT_EQ(worker.log->named("redact:status").size(), 4u);

  // A reload drops the document: a save and a preview are answered.
  worker.log->clear();
  ASSERT_TRUE(worker.send(Job::Reload{testing::kModelFolder}));
  // Both jobs are queued right behind the reload, and the channel's order makes them run after it.
  // They add no status, so the list has just the reload's two.
  ASSERT_TRUE(worker.send(Job::Redact{{{0, 4}}, dir.path() / "third.txt", 5, 200.0f, false}));
  ASSERT_TRUE(worker.send(Job::Preview{6, 0, 1400}));
  ASSERT_TRUE(worker.log->wait_for("redact:preview-error"));
  EXPECT_EQ(worker.log->lines(),
            (std::vector<std::string>{
                status_line("loading"),
                status_line("ready"),
                R"(redact:done {"id":5,"ok":false,"dest":null,"pagesRasterized":[],"warnings":[],"error":"no document open","ms":0})",
                R"(redact:preview-error {"id":6,"message":"no document open","page":0})",
            }));
  EXPECT_FALSE(fs::exists(dir.path() / "third.txt"));
}

// A pipe named like a document is refused at once: the worker is not held
// waiting for a writer, and the next open is served.
TEST(EngineWorker, RefusesToOpenAPipeAndServesTheNextOpen) {
  TempDir dir;
  const fs::path fifo = dir.path() / "x.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path doc = dir.write("notes.txt", "Alice Smith, SSN 078-05-1120.\n");
  RunningWorker worker;
  ASSERT_TRUE(worker.log->wait_for("redact:status", 2));
  worker.log->clear();
  ASSERT_TRUE(worker.send(Job::Open{fifo, {}, testing::new_flag(), 1}));
  // Queued before the first open is answered, so its entities show that the worker got past the
  // pipe.
  ASSERT_TRUE(worker.send(Job::Open{doc, {}, testing::new_flag(), 2}));
  ASSERT_TRUE(worker.log->wait_for("redact:entities"));
  const auto refused = worker.log->named("redact:opened-error");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].value()["message"], fifo.string() + " is not a regular file");
  // The first entities event carries id 2, so the refused open sent none.
  EXPECT_EQ(worker.log->named("redact:entities")[0].value()["id"], 2);
}

TEST(EngineWorker, OpensAPdfWithItsFirstPreviewAndRefusesOnceItChangedOnDisk) {
  TempDir dir;
  const fs::path pdf = dir.path() / "letter.pdf";
  testing::make_mcp_document("pdf", pdf);
  RunningWorker worker;
  // Pictures of an earlier run go when the worker starts.
  ASSERT_TRUE(worker.log->wait_for("redact:status", 2));
  // The pictures show document content, so the folder is closed to other users, as are the files
  // checked further down.
  ASSERT_EQ(mode_of(worker.view()), 0700);

  ASSERT_TRUE(worker.send(Job::Open{pdf, {}, testing::new_flag(), 1}));
  ASSERT_TRUE(worker.log->wait_for("redact:entities"));
  ASSERT_TRUE(worker.send(Job::Preview{2, 1, 700}));
  // Pages count from 0: in this document of two pages, 1 is the last and 2 is out of range.
  ASSERT_TRUE(worker.send(Job::Preview{3, 2, 700}));
  ASSERT_TRUE(worker.log->wait_for("redact:preview-error"));
  std::vector<std::string> names;
  for (const auto& event : worker.log->events()) {
    // How many progress events come depends on timing, so they are left out to keep the order
    // comparable.
    if (event.name != "redact:progress") names.push_back(event.name);
  }
  // In order: loading, ready, reading; the opened document and its first picture; detecting,
  // entities, ready; then the answers to the two preview jobs, which send no status.
  EXPECT_EQ(names, (std::vector<std::string>{"redact:status", "redact:status", "redact:status", "redact:opened", "redact:preview",
                                              "redact:status", "redact:entities", "redact:status", "redact:preview",
                                              "redact:preview-error"}));
  const auto opened = worker.log->named("redact:opened")[0].value();
  EXPECT_EQ(opened["kind"], "pdf");
  EXPECT_EQ(opened["pages"], 2);
  EXPECT_EQ(opened["scannedPages"], nlohmann::json::array());
  EXPECT_EQ(opened["text"], nullptr);
  const auto previews = worker.log->named("redact:preview");
  // Compared as raw JSON, which also pins the key order and the digits of the page size. This
  // picture was made by the open itself, so it carries the open's id 1. File names hold the page
  // and then a running number.
  EXPECT_EQ(previews[0].json, fmt::format(R"({{"id":1,"page":0,"path":"{}","pageWidth":595.27563,"pageHeight":841.8898}})",
                                          (worker.view() / "page0_1.jpg").string()));
  EXPECT_EQ(previews[1].value()["path"], (worker.view() / "page1_2.jpg").string());
  EXPECT_EQ(mode_of(worker.view() / "page0_1.jpg"), 0600);
  EXPECT_EQ(worker.log->named("redact:preview-error")[0].json, R"({"id":3,"message":"page out of range","page":2})");
  // Entities of a PDF carry their rectangles on the page.
  bool has_rects = false;
  const auto entities = worker.log->named("redact:entities")[0].value();
  for (const auto& entity : entities["entities"]) {
    // The test for empty has to come first, because indexing an empty constant JSON array is
    // undefined.
    has_rects |= !entity["rects"].empty() && entity["rects"][0]["page"] == 0;
  }
  EXPECT_TRUE(has_rects);

  // The file is replaced by another of another size: its offsets are stale.
  std::ofstream(pdf, std::ios::app) << "\n% appended\n";
  worker.log->clear();
  ASSERT_TRUE(worker.send(Job::Preview{4, 0, 700}));
  ASSERT_TRUE(worker.send(Job::Redact{{{0, 5}}, dir.path() / "out.pdf", 5, 200.0f, false}));
  ASSERT_TRUE(worker.log->wait_for("redact:done"));
  EXPECT_EQ(worker.log->named("redact:preview-error")[0].json,
            R"({"id":4,"message":"the document changed on disk since it was opened; open it again","page":0})");
  const auto done = worker.log->named("redact:done")[0].value();
  EXPECT_EQ(done["ok"], false);
  EXPECT_EQ(done["error"], "the document changed on disk since it was opened; open it again");
  // The refusal comes before any output is left on disk.
  EXPECT_FALSE(fs::exists(dir.path() / "out.pdf"));
}

TEST(EngineWorker, ThePreviewSequenceKeepsCountingAcrossReloads) {
  TempDir dir;
  const fs::path pdf = dir.path() / "letter.pdf";
  testing::make_mcp_document("pdf", pdf);
  RunningWorker worker;
  ASSERT_TRUE(worker.send(Job::Preview{1, 0, 100}));  // nothing open yet: no picture
  ASSERT_TRUE(worker.send(Job::Open{pdf, {}, testing::new_flag(), 2}));
  // A reload drops the document but not the picture counter. If the counter restarted, the second
  // open would write page0_1.jpg again instead of page0_2.jpg.
  ASSERT_TRUE(worker.send(Job::Reload{testing::kModelFolder}));
  ASSERT_TRUE(worker.send(Job::Reload{testing::kModelFolder}));
  ASSERT_TRUE(worker.send(Job::Open{pdf, {}, testing::new_flag(), 3}));
  ASSERT_TRUE(worker.send(Job::Preview{4, 1, 100}));
  // Each of the two opens draws its first page, and the last preview job adds the third picture.
  ASSERT_TRUE(worker.log->wait_for("redact:preview", 3));
  std::vector<std::string> files;
  for (const auto& event : worker.log->named("redact:preview")) files.push_back(fs::path(event.value()["path"]).filename());
  EXPECT_EQ(files, (std::vector<std::string>{"page0_1.jpg", "page0_2.jpg", "page1_3.jpg"}));
  // The preview refused at the beginning used up no number, or the first picture would be numbered
  // 2.
  EXPECT_EQ(worker.log->named("redact:preview-error")[0].json, R"({"id":1,"message":"no document open","page":0})");
  size_t loading = 0;
  // Each comparison adds 0 or 1; the sum is one loading for the start and one for each reload.
  for (const auto& line : worker.log->lines()) loading += line == status_line("loading");
  EXPECT_EQ(loading, 3u);
}

TEST(EngineWorker, ANewOpenRemovesThePreviousDocumentsPictures) {
  TempDir dir;
  const fs::path pdf = dir.path() / "letter.pdf";
  testing::make_mcp_document("pdf", pdf);
  RunningWorker worker;
  ASSERT_TRUE(worker.send(Job::Open{pdf, {}, testing::new_flag(), 1}));
  ASSERT_TRUE(worker.send(Job::Preview{2, 1, 100}));
  ASSERT_TRUE(worker.log->wait_for("redact:preview", 2));
  // Pictures of the same document gather side by side; a new preview does not remove the earlier
  // one.
  EXPECT_EQ(names_in(worker.view()), (std::vector<std::string>{"page0_1.jpg", "page1_2.jpg"}));
  ASSERT_TRUE(worker.send(Job::Open{pdf, {}, testing::new_flag(), 3}));
  // An open sends its picture before its entities, so after the second entities event the folder
  // has its final content.
  ASSERT_TRUE(worker.log->wait_for("redact:entities", 2));
  // Opening the same file again still clears the folder, while the numbering goes on to 3.
  EXPECT_EQ(names_in(worker.view()), (std::vector<std::string>{"page0_3.jpg"}));
}

TEST(EngineWorker, AStartReplacesALinkAtThePreviewFolderWithoutEmptyingItsTarget) {
  TempDir cache;
  TempDir documents;
  documents.write("letter.txt", "the user's own file");
  // Differs from the 0700 that the worker gives its own folder, so a mode change made through the
  // link would show below.
  fs::permissions(documents.path(), fs::perms(0755));
  fs::create_directory_symlink(documents.path(), cache.path() / "view");
  WorkerEnvironment environment;
  environment.cache_folder = [dir = cache.path()] { return platform::FolderResult(dir); };
  auto log = std::make_shared<testing::EventLog>();
  {
    // The inner block ends the worker object before the folders are examined, while both temporary
    // folders outlive it.
    EngineWorkerThread worker(log, testing::kModelFolder, std::make_shared<StatusSlot>(), environment);
    ASSERT_TRUE(log->wait_for("redact:status", 2));
  }
  EXPECT_EQ(documents.names(), (std::vector<std::string>{"letter.txt"}));
  EXPECT_EQ(mode_of(documents.path()), 0755);
  // mode_of follows links, so this check is needed as well to show that a real folder now stands
  // there.
  EXPECT_FALSE(fs::is_symlink(cache.path() / "view"));
  EXPECT_EQ(mode_of(cache.path() / "view"), 0700);
}

TEST(EngineWorker, EmptiesThePreviewFolderOfAnEarlierRunWhenItStarts) {
  TempDir cache;
  fs::create_directories(cache.path() / "view");
  // No document is opened in this test, so the old picture can only vanish by the cleaning at the
  // start, not by being overwritten.
  std::ofstream(cache.path() / "view" / "page0_1.jpg") << "old page";
  WorkerEnvironment environment;
  environment.cache_folder = [dir = cache.path()] { return platform::FolderResult(dir); };
  auto log = std::make_shared<testing::EventLog>();
  {
    EngineWorkerThread worker(log, testing::kModelFolder, std::make_shared<StatusSlot>(), environment);
    ASSERT_TRUE(log->wait_for("redact:status", 2));
  }
  EXPECT_TRUE(fs::is_empty(cache.path() / "view"));
  // The folder already existed with whatever mode the umask gave it, so the start must set the
  // mode of a folder it finds too.
  EXPECT_EQ(mode_of(cache.path() / "view"), 0700);
}


TEST(EngineWorker, CancelledDetectionStillSendsItsEntitiesAndTheNextOpenFollows) {
  TempDir dir;
  const fs::path big = dir.write("big.txt", testing::long_text(400));
  const fs::path small = dir.write("small.txt", "Alice Smith\n");
  RunningWorker worker;
  auto flag = testing::new_flag();
  // Cancels at the moment detection is announced, which needs no sleep and falls after the
  // document is shown. The callback has to be in place before the first job is sent.
  worker.log->on_event = [&](const Event& event) {
    if (event.json == R"({"state":"working","message":"detecting PII"})") flag->store(true);
  };
  ASSERT_TRUE(worker.send(Job::Open{big, {}, flag, 1}));
  // Has its own flag, so the callback, which fires for this document as well, does not cancel it.
  ASSERT_TRUE(worker.send(Job::Open{small, {}, testing::new_flag(), 2}));
  ASSERT_TRUE(worker.log->wait_for("redact:entities", 2));
  const auto entities = worker.log->named("redact:entities");
  EXPECT_EQ(entities[0].value()["cancelled"], true);
  EXPECT_EQ(entities[0].value()["id"], 1);
  EXPECT_EQ(entities[1].value()["id"], 2);
  // The cancelled document is the open one until the next open replaces it;
  // the last one opened is saved.
  ASSERT_TRUE(worker.send(Job::Redact{{{0, 5}}, dir.path() / "out.txt", 3, 200.0f, false}));
  ASSERT_TRUE(worker.log->wait_for("redact:done"));
  // Bytes 0 to 5 are "Alice" in the small document, and the rest of the output shows that it was
  // this one that was saved.
  EXPECT_EQ(nuvrel::testing::read_bytes(dir.path() / "out.txt"), "\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88 Smith\n");
}

TEST(EngineWorker, ReportsProgressByTheInjectedClock) {
  TempDir dir;
  const fs::path big = dir.write("big.txt", testing::long_text(200));
  struct Case {
    std::chrono::milliseconds step;  // how far the clock moves at each reading
    bool emits;
  };
  // With a step of 0 no time ever passes and no progress is due; with 150 ms any two readings lie
  // more than the 100 ms interval apart.
  for (const Case c : {Case{std::chrono::milliseconds(0), false}, Case{std::chrono::milliseconds(150), true}}) {
    // Starts at the clock's zero point and is shared, so that copies of the clock function move
    // the same time.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    WorkerEnvironment environment;
    // Advances first and then returns, so a step of 150 gives 150, 300, 450 and so on.
    environment.clock = [now, step = c.step] { return *now += step; };
    RunningWorker worker(testing::kModelFolder, environment);
    ASSERT_TRUE(worker.send(Job::Open{big, {}, testing::new_flag(), 9}));
    ASSERT_TRUE(worker.log->wait_for("redact:entities"));
    const auto progress = worker.log->named("redact:progress");
    if (!c.emits) {
      EXPECT_TRUE(progress.empty());
      continue;
    }
    ASSERT_GE(progress.size(), 2u);
    // Starting at 0 with a strict comparison means the first event must already report some work
    // done, and no count may repeat.
    uint64_t last_done = 0;
    for (const auto& event : progress) {
      const auto value = event.value();
      EXPECT_EQ(event.json.substr(0, 8), R"({"done":)");
      EXPECT_EQ(value["id"], 9);
      EXPECT_GT(value["done"].get<uint64_t>(), last_done);
      last_done = value["done"];
      EXPECT_EQ(value["total"], progress.back().value()["total"]);
    }
    EXPECT_EQ(last_done, progress.back().value()["total"]) << "every callback is past 100 ms here";
  }
}

// A job body that throws fails as that job and the worker goes on; an open
// that fails after showing its document leaves no document open.
TEST(EngineWorker, AJobThatThrowsFailsAloneAndLeavesNoStaleDocument) {
  TempDir dir;
  const fs::path first = dir.write("first.txt", "Alice Smith\n");
  const fs::path second = dir.write("second.txt", "Bob Jones wrote this longer text.\n");
  // Shared because the clock function keeps its own copies, and atomic because the worker's thread
  // reads them while the test sets them.
  auto readings = std::make_shared<std::atomic<int>>(0);
  auto armed = std::make_shared<std::atomic<bool>>(false);
  WorkerEnvironment environment;
  // While unarmed, the short circuit skips the counting, so the first open leaves it at 0. Once
  // armed, reading 1 passes and reading 2 throws.
  environment.clock = [readings, armed] {
    // The first reading starts the progress timer; a later one fails.
    if (armed->load() && ++*readings > 1) throw std::runtime_error("clock failure");
    return std::chrono::steady_clock::now();
  };
  RunningWorker worker(testing::kModelFolder, environment);
  ASSERT_TRUE(worker.send(Job::Open{first, {}, testing::new_flag(), 1}));
  // Loading, ready, reading, detecting, ready: the fifth status means the first open is over, so
  // arming the clock cannot disturb it.
  ASSERT_TRUE(worker.log->wait_for("redact:status", 5));
  armed->store(true);
  worker.log->clear();
  ASSERT_TRUE(worker.send(Job::Open{second, {}, testing::new_flag(), 2}));
  ASSERT_TRUE(worker.send(Job::Redact{{{0, 5}}, dir.path() / "out.txt", 3, 200.0f, false}));
  ASSERT_TRUE(worker.log->wait_for("redact:done"));
  auto lines = worker.log->lines();
  // The six lines are reading, opened, detecting, the failure, ready, and the answer to the save.
  ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[1].starts_with("redact:opened {\"id\":2,")) << lines[1];
  EXPECT_EQ(lines[3], R"(redact:opened-error {"id":2,"message":"clock failure"})");
  EXPECT_EQ(lines[4], status_line("ready"));
  // The first document must not come back either: if it were still open, this save would succeed
  // on its "Alice".
  EXPECT_EQ(lines[5],
            R"(redact:done {"id":3,"ok":false,"dest":null,"pagesRasterized":[],"warnings":[],"error":"no document open","ms":0})");
}

TEST(EngineWorker, ShutdownStopsARunningDetectionAndDropsQueuedJobs) {
  TempDir dir;
  // Much longer than the texts of the other tests, so that detection is still running when
  // shutdown is called.
  const fs::path big = dir.write("big.txt", testing::long_text(2000));
  auto log = std::make_shared<testing::EventLog>();
  TempDir cache;
  WorkerEnvironment environment;
  environment.cache_folder = [d = cache.path()] { return platform::FolderResult(d); };
  EngineWorkerThread worker(log, testing::kModelFolder, std::make_shared<StatusSlot>(), environment);
  CancelSlot detect;
  // The job gets the same flag that the slot holds, so handing the slot to shutdown is enough to
  // cancel the job.
  auto flag = detect.fill_if_empty();
  std::atomic<bool> detecting = false;
  log->on_event = [&](const Event& event) {
    if (event.json == R"({"state":"working","message":"detecting PII"})") detecting = true;
  };
  JobSender sender = worker.sender();
  ASSERT_TRUE(sender.send(Job{Job::Open{big, {}, flag, 1}}));
  // Waits behind the running detection, so it is still queued when shutdown comes.
  ASSERT_TRUE(sender.send(Job{Job::Redact{{{0, 1}}, dir.path() / "out.txt", 2, 200.0f, false}}));
  while (!detecting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The log is read right after this call without a wait, so shutdown may return only once the
  // cancelled job has sent its entities.
  worker.shutdown({&detect});
  EXPECT_TRUE(flag->load());
  EXPECT_EQ(log->named("redact:entities")[0].value()["cancelled"], true);
  // A dropped job gets no answer, not even a failed one.
  EXPECT_TRUE(log->named("redact:done").empty());
  // This sender outlives the worker's run, and reports by false that nobody will take the job.
  EXPECT_FALSE(sender.send(Job{Job::Preview{3, 0, 1400}}));
}

}  // namespace
}  // namespace nuvrel::desktop
