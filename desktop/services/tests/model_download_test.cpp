/*
 * Runs the model download against a local server and checks three things: the bytes on disk, the
 * requests the server saw and the events sent to the sink. A test picks the server's behaviour
 * with set_mode(), gets dependencies wired to the fixture from services(), then calls run() for a
 * task on its own thread, or starts one on another thread when it has to cancel it. The server
 * builds its replies from mode_ while the task runs, so mode_ is read and written under
 * mode_mutex_. Files are fetched in table order, so a fault in a.txt ends the task before b.bin is
 * asked for.
 */
#include "desktop/services/model_download.h"

#include <sys/stat.h>

#include <atomic>
#include <charconv>
#include <functional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop_test_support.h"
#include "test_support/small_disk.h"
#include "test_support/test_http_server.h"
#include "test_support/test_https_server.h"

namespace nuvrel::desktop {
namespace {

using testing::read_bytes;
using testing::RecordingSink;
using nuvrel::testing::TestHttpServer;
using nuvrel::testing::TestReply;
using nuvrel::testing::TestRequest;
using testing::write_bytes;
using testing::write_sparse;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Together 73000 bytes, the total that the progress events must report. At the default chunk of
// 16384, a.txt fits in one chunk and b.bin takes five.
constexpr std::array<ModelFile, 2> kSmallFiles = {{{"a.txt", 3000}, {"b.bin", 70000}}};

// The served content of a file: deterministic, and different at every offset
// of a short stretch, so that a misplaced byte shows.
std::string content(std::string_view name, uint64_t from, uint64_t to) {
  std::string bytes;
  // 7 and 251 share no factor, so the pattern repeats only after 251 bytes, and name[0] shifts it
  // from file to file: a.txt starts 97, 104, while b.bin starts 98, 105. The value depends on the
  // offset in the whole file, so content(name, 1000, 3000) is exactly the tail a resumed download
  // has to append.
  for (uint64_t i = from; i < to; ++i) bytes += static_cast<char>((i * 7 + name[0]) % 251);
  return bytes;
}

// The first offset a request asks for, or nothing when it has no Range header or one in another
// unit. "bytes=1000-" gives 1000.
std::optional<uint64_t> range_start(const TestRequest& request) {
  auto range = request.header("Range");
  if (!range || !range->starts_with("bytes=")) return std::nullopt;
  uint64_t start = 0;
  // Skips the six characters of "bytes=". from_chars stops at the first character that is no
  // digit, here the dash, and leaves start at 0 if there is no number.
  std::from_chars(range->data() + 6, range->data() + range->size(), start);
  return start;
}

// How the model server behaves.
struct ServerMode {
  // When false, a range request is answered like a plain one, with the whole file and no
  // Content-Range.
  bool honour_range = true;
  // Answer a range request with this range start instead of the one asked.
  std::optional<uint64_t> wrong_range_start;
  // Serve this many bytes fewer (positive) or more (negative), declared.
  int64_t short_by = 0;
  // Declare the whole length but drop the connection after this many bytes.
  size_t drop_after = std::numeric_limits<size_t>::max();
  std::optional<int> status;  // an error status for b.bin
  bool stall_before_head = false;
  // The largest size_t means no stall, just as it means no drop for drop_after, because no body
  // gets that long.
  size_t stall_after = std::numeric_limits<size_t>::max();
  // Chunk and pause set the pace of a body. With 1000 bytes and 20 ms, the 70000 bytes of b.bin
  // take about 1.4 seconds, long enough to cancel in the middle.
  size_t chunk = 16384;
  std::chrono::milliseconds pause{0};
  // The whole answer for a.txt, whatever was asked.
  std::optional<TestReply> a_reply;
};

// Fixture that joins a scripted server, an event sink and a cancel slot to the code under test.
// The order of its members matters, because they are destroyed in reverse: first the tasks, then
// the server, then the state that the server's handler reads.
class ModelDownload : public testing::UserFoldersTest {
 protected:
  ModelDownload()
      : server_([this](const TestRequest& request) { return answer(request); }) {}

  // Builds the reply to one request. The choices are made in a fixed order: a ready-made a_reply
  // wins over everything, then come unknown names and error statuses, and only then is a Range
  // header looked at.
  TestReply answer(const TestRequest& request) {
    std::lock_guard lock(mode_mutex_);
    std::string name = request.target.substr(request.target.rfind('/') + 1);
    uint64_t size = 0;
    // A name that is not in the table leaves size at 0, which is answered with an error status
    // below.
    for (const auto& file : files_) {
      if (file.name == name) size = file.size;
    }
    // Returned before pace, stalls and drops are copied, so those settings have no effect on a
    // ready-made reply.
    if (mode_.a_reply && name == "a.txt") return *mode_.a_reply;
    TestReply reply;
    reply.chunk = mode_.chunk;
    reply.pause = mode_.pause;
    reply.stall_before_head = mode_.stall_before_head;
    reply.stall_after = mode_.stall_after;
    reply.drop_after = mode_.drop_after;
    // The configured status hits only b.bin, so that a.txt can be completed first. An unknown name
    // gets 404 unless a status is set.
    if (size == 0 || (mode_.status && name == "b.bin")) {
      reply.status = mode_.status.value_or(404);
      reply.reason = std::string(http_reason_phrase(reply.status));
      reply.body = "no such file";
      return reply;
    }
    uint64_t start = 0;
    auto asked = range_start(request);
    if (asked && mode_.honour_range) {
      // A resume from 1000 of a.txt normally gives "bytes 1000-2999/3000". With wrong_range_start
      // at 500 both the header and the body start at 500, so the reply agrees with itself but not
      // with the request.
      start = mode_.wrong_range_start.value_or(*asked);
      reply.status = 206;
      reply.reason = "Partial Content";
      reply.headers.push_back(fmt::format("Content-Range: bytes {}-{}/{}", start, size - 1, size));
    }
    // Worked out in signed numbers because short_by may be negative: 3000 with -10 gives 3010.
    // Content-Range above still names the file's full size, so only the length of the body gives
    // the difference away.
    uint64_t end = static_cast<uint64_t>(static_cast<int64_t>(size) - mode_.short_by);
    reply.body = content(name, start, end);
    return reply;
  }

  // Replaces the whole mode, so a field that is not named goes back to its default, and
  // set_mode({}) gives a well-behaved server.
  void set_mode(ServerMode mode) {
    std::lock_guard lock(mode_mutex_);
    mode_ = mode;
  }

  // Gives the same table to the server and to the task, so both agree on the sizes. The span owns
  // nothing, so the table has to outlive the result, and the result points into the fixture and
  // must not outlive that. Call it before a task starts, since files_ is set without the lock.
  // Tests change the returned options for timeouts, the authority file or another base URL.
  std::shared_ptr<ModelDownloadServices> services(std::span<const ModelFile> files = kSmallFiles) {
    files_ = files;
    auto services = std::make_shared<ModelDownloadServices>();
    services->events = &sink_;
    services->slot = &slot_;
    services->send_reload = [this](const std::filesystem::path& folder) {
      // The reload may be called on a task's thread, so the list is guarded too.
      std::lock_guard lock(mode_mutex_);
      reloads_.push_back(folder);
    };
    services->record_usage_event = [this] { ++usage_events_; };
    services->options.base_url = server_.base_url() + "/models/nuvrel";
    services->options.files = files;
    return services;
  }

  // Runs one task to its end on this thread; the last event's payload.
  RecordingSink::Event run(const ModelDownloadServices& services) {
    // The slot has to be empty at this point, otherwise there is no flag to run with. The task
    // empties the slot itself before it returns, which the check after it confirms.
    CancelFlag flag = slot_.fill_if_empty();
    EXPECT_TRUE(flag);
    model_download_task(services, flag);
    EXPECT_FALSE(slot_.filled());
    // The sink is not cleared between runs, so this is the newest event of all runs so far. It
    // relies on the task having sent at least one.
    return sink_.events().back();
  }

  // The Range header of each request whose target ends with the name, in order of arrival, with
  // "none" for a request without one. The server's list covers the whole test, so a test with
  // several runs looks at the last entry or compares counts.
  std::vector<std::string> requests_for(std::string_view name) {
    std::vector<std::string> ranges;
    for (const auto& request : server_.requests()) {
      if (request.target.ends_with(name)) ranges.push_back(request.header("Range").value_or("none"));
    }
    return ranges;
  }

  // Also checks that the event is an error. A task that ended well fails here and gives an empty
  // text.
  static std::string message(const RecordingSink::Event& event) {
    EXPECT_EQ(event.name, "model:error");
    return event.payload.value("message", "");
  }

  // Guards mode_ and reloads_, which the server's handler and the tasks use besides the test's own
  // thread.
  std::mutex mode_mutex_;
  ServerMode mode_;
  std::span<const ModelFile> files_ = kSmallFiles;
  RecordingSink sink_;
  CancelSlot slot_;
  std::vector<std::filesystem::path> reloads_;
  std::atomic<int> usage_events_{0};
  // Declared after mode_ and files_, so it is gone before the members its handler reads.
  TestHttpServer server_;
  // Last, so that its tasks are joined while the server still answers.
  TaskGroup tasks_;
};

TEST_F(ModelDownload, FetchesEveryMissingFileAndHasTheWorkerReload) {
  setenv("NUVREL_MODEL_DIR", "/models/elsewhere", 1);
  auto last = run(*services());
  EXPECT_EQ(last.name, "model:done");
  EXPECT_EQ(last.payload.dump(), "{}");
  auto events = sink_.events();
  ASSERT_GE(events.size(), 2u);
  // The event before the last must report the full count, 3000 + 70000, so that the page reaches
  // 100 % before it hears that the download is done.
  EXPECT_EQ(events[events.size() - 2].name, "model:progress");
  EXPECT_EQ(events[events.size() - 2].payload.dump(), R"({"received":73000,"total":73000})");
  EXPECT_EQ(read_bytes(model_dir() / "a.txt"), content("a.txt", 0, 3000));
  EXPECT_EQ(read_bytes(model_dir() / "b.bin"), content("b.bin", 0, 70000));
  EXPECT_FALSE(std::filesystem::exists(model_dir() / "b.bin.part"));
  // One request without a Range header: with no partial file there is nothing to resume.
  EXPECT_THAT(requests_for("a.txt"), ::testing::ElementsAre("none"));
  // The files go to the per-user folder; the worker is pointed where the
  // variable says.
  EXPECT_THAT(reloads_, ::testing::ElementsAre("/models/elsewhere"));
}

// The server may honour the range or send the whole file, and both must give the same result. In
// the second case the part holds only x, so appending the whole body to it would give 4000 bytes
// with a wrong start; the old bytes have to be dropped instead.
TEST_F(ModelDownload, ResumesAPartialFile) {
  struct Case {
    const char* what;
    bool honour_range;
    std::string part;  // what the partial file holds before
  };
  const Case cases[] = {
      {"server honours the range", true, content("a.txt", 0, 1000)},
      {"server ignores the range", false, std::string(1000, 'x')},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(model_dir());
    write_bytes(model_dir() / "a.txt.part", c.part);
    write_bytes(model_dir() / "b.bin", content("b.bin", 0, 70000));
    set_mode({.honour_range = c.honour_range});
    // The server's list grows over all cases, so each case counts from here. With b.bin complete,
    // exactly one request may be added.
    size_t before = server_.requests().size();
    EXPECT_EQ(run(*services()).name, "model:done") << c.what;
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), before + 1) << c.what << ": complete files are skipped";
    EXPECT_THAT(requests.back().lines, ::testing::Contains("Range: bytes=1000-")) << c.what;
    EXPECT_EQ(read_bytes(model_dir() / "a.txt"), content("a.txt", 0, 3000)) << c.what;
  }
}

// Two ways lead back to zero. A part of 3000 or more bytes leaves nothing to ask for, so the first
// request already goes without a range. An answer that starts at another offset than the one asked
// for is dropped, and the same run asks again without a range. The x bytes would show in the
// result if anything of the old part survived.
TEST_F(ModelDownload, StartsAgainFromZeroWhenThePartCannotBeResumed) {
  struct Case {
    const char* what;
    uint64_t part_length;
    std::optional<uint64_t> answered_start;
    std::vector<std::string> ranges;  // the requests' Range headers
  };
  const Case cases[] = {
      {"partial file as long as the file", 3000, std::nullopt, {"none"}},
      {"partial file longer than the file", 3500, std::nullopt, {"none"}},
      {"answer starts at 0", 1000, 0, {"bytes=1000-", "none"}},
      {"answer starts elsewhere", 1000, 500, {"bytes=1000-", "none"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(model_dir());
    write_bytes(model_dir() / "a.txt.part", std::string(c.part_length, 'x'));
    write_bytes(model_dir() / "b.bin", content("b.bin", 0, 70000));
    // The wrong start only affects requests with a Range header, so the second, plain request gets
    // the right file.
    set_mode({.wrong_range_start = c.answered_start});
    size_t before = server_.requests().size();
    EXPECT_EQ(run(*services()).name, "model:done") << c.what;
    std::vector<std::string> ranges;
    auto requests = server_.requests();
    for (size_t i = before; i < requests.size(); ++i) ranges.push_back(requests[i].header("Range").value_or("none"));
    EXPECT_EQ(ranges, c.ranges) << c.what;
    EXPECT_EQ(read_bytes(model_dir() / "a.txt"), content("a.txt", 0, 3000)) << c.what;
  }
}

// The real table: the five small files complete and most of the large model
// received, as sparse files; the server's answer ends 10 bytes early.
TEST_F(ModelDownload, ShortBodyKeepsThePartForTheNextRun) {
  for (size_t i = 0; i < 5; ++i) write_sparse(model_dir() / MODEL_FILES[i].name, MODEL_FILES[i].size);
  // 174 bytes of the 196757174 are still to come. The server sends 10 fewer, so 164 arrive and the
  // part grows to 196757164, which is where the next run resumes. Sparse files give the sizes
  // without filling the disk.
  write_sparse(model_dir() / "model_quint8.onnx.part", 196757000);
  // The short body comes in a 206 whose Content-Range names the right total, so it is accepted and
  // kept. A plain answer with a wrong length is refused before anything is written, as
  // AnAnswerThatIsNotTheFileIsNeverKept checks.
  set_mode({.short_by = 10});
  auto svc = services(MODEL_FILES);
  EXPECT_EQ(message(run(*svc)), "model_quint8.onnx: got 196757164 bytes, expected 196757174 — will resume on retry");
  EXPECT_EQ(std::filesystem::file_size(model_dir() / "model_quint8.onnx.part"), 196757164u);
  // The worker hears of the folder only when all files are complete, not after a run that failed.
  EXPECT_TRUE(reloads_.empty());

  set_mode({});
  EXPECT_EQ(run(*svc).name, "model:done");
  EXPECT_THAT(requests_for("model_quint8.onnx"), ::testing::ElementsAre("bytes=196757000-", "bytes=196757164-"));
  EXPECT_EQ(std::filesystem::file_size(model_dir() / "model_quint8.onnx"), 196757174u);
  EXPECT_EQ(reloads_, std::vector<std::filesystem::path>{model_dir()}) << "all six complete: the worker loads them";
}

TEST_F(ModelDownload, BodyLongerThanTheFileIsRefused) {
  // The declared length already shows it: nothing is written.
  set_mode({.short_by = -10});
  EXPECT_EQ(message(run(*services())), "downloading a.txt: the server's answer has 3010 bytes, the file 3000");
  EXPECT_FALSE(std::filesystem::exists(model_dir() / "a.txt"));
  EXPECT_FALSE(std::filesystem::exists(model_dir() / "a.txt.part")) << "the wrong bytes are not kept for a resume";
}

// Only an answer that can be the file is written: a short web page kept as
// a part would be resumed into a file of the right length that no engine
// loads, and that every later run would count as installed.
TEST_F(ModelDownload, AnAnswerThatIsNotTheFileIsNeverKept) {
  // Makes a complete reply for a_reply, which bypasses the range handling in answer(). The headers
  // here are thus the only ones a case sets.
  auto reply = [](int status, std::vector<std::string> headers, std::string body) {
    TestReply r;
    r.status = status;
    r.reason = std::string(http_reason_phrase(status));
    r.headers = std::move(headers);
    r.body = std::move(body);
    return r;
  };
  // 45 bytes long, the number that the message about the wrong length quotes.
  const std::string page = "<html><body>Sign in to continue</body></html>";
  // Padded to exactly 3000 bytes, so that a check of the length alone would let it through and
  // only the content type gives it away.
  const std::string html_of_file_length = "<html>" + std::string(3000 - 6, ' ');
  struct Case {
    const char* what;
    TestReply answer;
    std::string part_before;  // empty: none
    std::string message;
  };
  // Each case gets past some of the checks and fails another. The 206 that was not asked for is
  // refused although its bytes are right, and the rest of another file starts at the right offset,
  // 1000, but names a total of 5000. Where a part exists beforehand it must come through
  // unchanged, so the answer has to be judged before the part is opened for writing or cut.
  const Case cases[] = {
      {"short web page", reply(200, {"Content-Type: text/html; charset=utf-8"}, page), "",
       "downloading a.txt: the server answered a web page instead of the file"},
      {"web page of the file's length", reply(200, {"Content-Type: TEXT/HTML"}, html_of_file_length), "",
       "downloading a.txt: the server answered a web page instead of the file"},
      {"short answer of another type", reply(200, {"Content-Type: application/octet-stream"}, page), "",
       "downloading a.txt: the server's answer has 45 bytes, the file 3000"},
      {"no content", reply(204, {}, ""), "", "downloading a.txt: the server answered 204 instead of the file"},
      {"a part not asked for", reply(206, {"Content-Range: bytes 0-2999/3000"}, content("a.txt", 0, 3000)), "",
       "downloading a.txt: the server answered 206 instead of the file"},
      {"web page where the rest was asked for", reply(200, {"Content-Type: text/html"}, page),
       content("a.txt", 0, 1000), "downloading a.txt: the server answered a web page instead of the file"},
      {"the rest of some other file",
       reply(206, {"Content-Range: bytes 1000-4999/5000"}, content("a.txt", 1000, 5000)), content("a.txt", 0, 1000),
       "downloading a.txt: the server's answer is part of 5000 bytes, the file 3000"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(model_dir());
    // b.bin is not prepared here, because the error on a.txt ends the task before its turn.
    if (!c.part_before.empty()) write_bytes(model_dir() / "a.txt.part", c.part_before);
    set_mode({.a_reply = c.answer});
    EXPECT_EQ(message(run(*services())), c.message) << c.what;
    EXPECT_FALSE(std::filesystem::exists(model_dir() / "a.txt")) << c.what;
    if (c.part_before.empty()) {
      EXPECT_FALSE(std::filesystem::exists(model_dir() / "a.txt.part")) << c.what;
    } else {
      EXPECT_EQ(read_bytes(model_dir() / "a.txt.part"), c.part_before) << c.what << ": the part is left as it was";
    }
  }
  // Once the server sends the file, the next run fetches it whole.
  std::filesystem::remove_all(model_dir());
  set_mode({.a_reply = reply(200, {"Content-Type: text/html"}, page)});
  EXPECT_EQ(run(*services()).name, "model:error");
  set_mode({});
  EXPECT_EQ(run(*services()).name, "model:done");
  EXPECT_EQ(requests_for("a.txt").back(), "none");
  EXPECT_EQ(read_bytes(model_dir() / "a.txt"), content("a.txt", 0, 3000));
}

// The part is the program's own file: whatever else is put at its name is
// removed rather than followed or written through.
TEST_F(ModelDownload, APartThatIsNotAFileOfOursIsNeverFollowed) {
  // Lies outside the model folder, so clearing that folder between cases leaves it alone.
  const auto victim = root_ / "someone-elses-file";
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
  };
  // The order matters: the second case removes victim, and the third relies on it still being
  // absent. The link's target has 1000 bytes, so following it would show as a request for
  // "bytes=1000-". A pipe with nobody at its other end would make a plain open wait for ever.
  const Case cases[] = {
      {"link to another file", [&](const std::filesystem::path& part) {
         write_bytes(victim, std::string(1000, 'v'));
         std::filesystem::create_symlink(victim, part);
       }},
      {"dangling link", [&](const std::filesystem::path& part) {
         std::filesystem::remove(victim);
         std::filesystem::create_symlink(victim, part);
       }},
      {"pipe", [](const std::filesystem::path& part) { ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(model_dir());
    // symlink and mkfifo need the folder to be there already.
    std::filesystem::create_directories(model_dir());
    c.make(model_dir() / "a.txt.part");
    set_mode({});
    size_t before = server_.requests().size();
    EXPECT_EQ(run(*services()).name, "model:done") << c.what;
    // The first request of this run is the one for a.txt.
    EXPECT_EQ(server_.requests()[before].header("Range"), std::nullopt) << c.what << ": nothing to resume from";
    EXPECT_EQ(read_bytes(model_dir() / "a.txt"), content("a.txt", 0, 3000)) << c.what;
    // Made a std::string so that the texts are compared and not two pointers.
    if (c.what == std::string("link to another file")) {
      EXPECT_EQ(read_bytes(victim), std::string(1000, 'v')) << "the link's target is left alone";
    } else {
      EXPECT_FALSE(std::filesystem::exists(victim)) << c.what << ": nothing is made through the link";
    }
  }
}

// A server that stops sending is given up after the stall time, and what
// arrived is kept to resume from.
TEST_F(ModelDownload, AStalledServerEndsTheTask) {
  // The message tells how far the download got: "downloading a.txt" before any body, "a.txt
  // interrupted" once the body has begun. In the second case two chunks of 500 bytes arrive, so
  // 1000 are kept; in the first no part may appear at all.
  struct Case {
    const char* what;
    ServerMode mode;
    std::string message_start;
    uint64_t kept;
  };
  const Case cases[] = {
      {"no answer at all", {.stall_before_head = true}, "downloading a.txt: ", 0},
      {"answer stops mid-body", {.stall_after = 1000, .chunk = 500}, "a.txt interrupted: ", 1000},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(model_dir());
    set_mode(c.mode);
    auto svc = services();
    // Shortened so that each case ends after about a second of silence.
    svc->options.http.stall_timeout = std::chrono::seconds(1);
    EXPECT_THAT(message(run(*svc)), StartsWith(c.message_start)) << c.what;
    EXPECT_EQ(c.kept > 0, std::filesystem::exists(model_dir() / "a.txt.part")) << c.what;
    if (c.kept > 0) EXPECT_EQ(read_bytes(model_dir() / "a.txt.part"), content("a.txt", 0, c.kept)) << c.what;
  }
}

TEST_F(ModelDownload, DroppedConnectionIsResumedNextTime) {
  // Three chunks of 400 bytes get through before the connection drops, so the part ends at 1200
  // and the next run asks for "bytes=1200-".
  set_mode({.drop_after = 1200, .chunk = 400});
  auto svc = services();
  EXPECT_THAT(message(run(*svc)), StartsWith("a.txt interrupted: "));
  EXPECT_EQ(read_bytes(model_dir() / "a.txt.part"), content("a.txt", 0, 1200));

  set_mode({});
  EXPECT_EQ(run(*svc).name, "model:done");
  EXPECT_THAT(requests_for("a.txt"), ::testing::ElementsAre("none", "bytes=1200-"));
  EXPECT_EQ(read_bytes(model_dir() / "a.txt"), content("a.txt", 0, 3000));
}

TEST_F(ModelDownload, ErrorStatusEndsTheTaskAndKeepsEarlierFiles) {
  struct Case {
    int status;
    const char* text;
  };
  const Case cases[] = {{404, "client error (404 Not Found)"}, {503, "server error (503 Service Unavailable)"}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(model_dir());
    // Only b.bin gets the error. a.txt comes first in the table and is complete by then, and it
    // must stay.
    set_mode({.status = c.status});
    auto svc = services();
    EXPECT_EQ(message(run(*svc)), fmt::format("downloading b.bin: HTTP status {} for url ({}/b.bin)", c.text,
                                              svc->options.base_url));
    EXPECT_EQ(read_bytes(model_dir() / "a.txt"), content("a.txt", 0, 3000));
    EXPECT_FALSE(std::filesystem::exists(model_dir() / "b.bin.part"));
  }
  set_mode({});
  // a.txt is still there from the last case, so the count of its requests must not grow in the run
  // that follows.
  size_t before = requests_for("a.txt").size();
  EXPECT_EQ(run(*services()).name, "model:done");
  EXPECT_EQ(requests_for("a.txt").size(), before) << "the complete file is skipped";
}

// A disk that fills up during a download (a real small tmpfs): the task ends
// with the system's error, the files already there stay, and no model file
// holds a partial body (only the .part that a later run resumes).
TEST_F(ModelDownload, FullDiskEndsTheTaskWithoutAPartialModelFile) {
  auto task = services();
  // The callback gathers its findings as text, and they are checked as disk_run.failure once it is
  // known that the small disk could be mounted.
  const auto disk_run = nuvrel::testing::run_on_small_disk(128 << 10, [&](const std::filesystem::path& disk) -> std::string {
    setenv("XDG_DATA_HOME", disk.c_str(), 1);
    // Spelled out because the data folder has just moved to the small disk.
    const auto folder = disk / "com.marlowick.nuvrel" / "models" / "nuvrel";
    write_bytes(folder / "a.txt", content("a.txt", 0, 3000));
    // a.txt is already complete and gets skipped. Leaving 16384 bytes free means that the 70000
    // bytes of b.bin run out of room part of the way.
    if (!nuvrel::testing::fill_disk(disk, 16 << 10)) return "cannot fill the disk";
    const auto last = run(*task);
    std::string faults;
    if (last.name != "model:error") faults += "ended with " + last.name + "\n";
    if (last.payload.value("message", "") != "No space left on device (os error 28)") {
      faults += "message: " + last.payload.dump() + "\n";
    }
    if (read_bytes(folder / "a.txt") != content("a.txt", 0, 3000)) faults += "a.txt changed\n";
    if (std::filesystem::exists(folder / "b.bin")) faults += "b.bin exists\n";
    if (!reloads_.empty()) faults += "the worker was told to reload\n";
    return faults;
  });
  if (!disk_run.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the tests need root)";
  EXPECT_EQ(disk_run.failure, "");
}

TEST_F(ModelDownload, ProgressIsReportedAtMostEvery200Milliseconds) {
  // 2000 bytes every 25 ms makes about 37 chunks for both files, a little under a second in all.
  // That leaves room for several reports 200 ms apart.
  set_mode({.chunk = 2000, .pause = std::chrono::milliseconds(25)});
  EXPECT_EQ(run(*services()).name, "model:done");
  auto events = sink_.events();
  std::vector<RecordingSink::Event> progress;
  for (const auto& event : events) {
    if (event.name == "model:progress") progress.push_back(event);
  }
  ASSERT_GE(progress.size(), 3u) << "a body of about a second reports on the way";
  // Stops before the last event, which is compared whole at the end and is not held to the
  // interval here. The first event has no predecessor, so only its total is checked.
  for (size_t i = 0; i + 1 < progress.size(); ++i) {
    EXPECT_EQ(progress[i].payload["total"], 73000u);
    if (i > 0) {
      EXPECT_GE(progress[i].at - progress[i - 1].at, std::chrono::milliseconds(200));
      EXPECT_GT(progress[i].payload["received"].get<uint64_t>(), progress[i - 1].payload["received"].get<uint64_t>());
    }
  }
  EXPECT_EQ(progress.back().payload.dump(), R"({"received":73000,"total":73000})");
}

TEST_F(ModelDownload, CancelStopsAStreamingBodyAndFreesTheSlot) {
  set_mode({.chunk = 1000, .pause = std::chrono::milliseconds(20)});
  auto svc = services();
  ASSERT_TRUE(download_model(svc, tasks_));
  EXPECT_EQ(usage_events_, 1);
  // The first call has returned while its task is still running, so the slot is taken and a second
  // download is turned away.
  auto second = download_model(svc, tasks_);
  ASSERT_FALSE(second);
  EXPECT_EQ(error_text(second.error()), "a download is already in progress");

  auto part = model_dir() / "b.bin.part";
  // Waits up to 5 seconds (500 times 10 ms) for the first bytes of b.bin, so that the cancel lands
  // in the middle of a body and not before it.
  for (int i = 0; i < 500 && !(std::filesystem::exists(part) && std::filesystem::file_size(part) > 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  cancel_download(slot_);
  ASSERT_TRUE(sink_.wait_for("model:error"));
  EXPECT_EQ(message(sink_.events().back()), "download cancelled");
  // Where the cancel lands depends on timing, so the length is only bounded. The bytes kept must
  // be an exact start of the file, because the next run resumes right behind them.
  uint64_t kept = std::filesystem::file_size(part);
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 70000u);
  EXPECT_EQ(read_bytes(part), content("b.bin", 0, kept));

  set_mode({});
  // Called as soon as the error event is seen, so the task has to empty the slot before it sends
  // its last event, or this call would be refused.
  ASSERT_TRUE(download_model(svc, tasks_)) << "accepted again once the task has ended";
  ASSERT_TRUE(sink_.wait_for("model:done"));
  EXPECT_EQ(read_bytes(model_dir() / "b.bin"), content("b.bin", 0, 70000));
  EXPECT_EQ(requests_for("b.bin").back(), fmt::format("bytes={}-", kept));
  cancel_download(slot_);  // no download runs: nothing happens
  EXPECT_FALSE(slot_.filled());
}

// The stall timeout keeps its default here, so the cancel itself has to end the wait for the
// server.
TEST_F(ModelDownload, CancelReachesAStalledServer) {
  struct Case {
    const char* what;
    ServerMode mode;
  };
  const Case cases[] = {
      {"no answer at all", {.stall_before_head = true}},
      {"answer stops mid-body", {.stall_after = 1000}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(model_dir());
    set_mode(c.mode);
    // Without this, wait_for would find the error event of the case before and return at once.
    sink_.clear();
    auto svc = services();
    CancelFlag flag = slot_.fill_if_empty();
    // Runs on a thread of its own because the test has to set the flag while the task is waiting.
    // svc and flag are captured by reference and stay alive until the join.
    std::thread task([&] { model_download_task(*svc, flag); });
    // Gives the task time to reach the point where the server falls silent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    flag->store(true);
    bool ended = sink_.wait_for("model:error", std::chrono::seconds(10));
    EXPECT_TRUE(ended) << c.what << ": the task must not wait for the server";
    // Stopping the server ends the task's wait, so that a failed case does not hang in join().
    if (!ended) server_.stop();
    task.join();
    EXPECT_EQ(message(sink_.events().back()), "download cancelled") << c.what;
  }
}

TEST_F(ModelDownload, NothingToFetchWhenAllFilesArePresent) {
  for (const auto& file : MODEL_FILES) write_sparse(model_dir() / file.name, file.size);
  auto svc = services(MODEL_FILES);
  CancelFlag flag = slot_.fill_if_empty();
  flag->store(true);  // only skipping complete files: the flag is never read
  model_download_task(*svc, flag);
  auto events = sink_.events();
  // Files already present count as received, so the single progress event is full from the start.
  // The worker is told to reload although nothing was fetched.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "model:progress");
  EXPECT_EQ(events[0].payload.dump(), R"({"received":236592589,"total":236592589})");
  EXPECT_EQ(events[1].name, "model:done");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(reloads_, std::vector<std::filesystem::path>{model_dir()});
}

TEST_F(ModelDownload, HttpsIsTrustedOnlyThroughTheGivenAuthority) {
  auto served = root_ / "served";
  write_bytes(served / "a.txt", content("a.txt", 0, 3000));
  write_bytes(served / "b.bin", content("b.bin", 0, 70000));
  nuvrel::testing::TestHttpsServer https(root_ / "tls", served);
  auto svc = services();
  svc->options.base_url = https.base_url();

  // Without an authority file the test server's certificate must be refused, and nothing may be
  // written. The second run differs only in ca_file, so that setting alone decides.
  EXPECT_THAT(message(run(*svc)), ::testing::AllOf(StartsWith("downloading a.txt: "), HasSubstr("certificate")));
  EXPECT_FALSE(std::filesystem::exists(model_dir() / "a.txt"));

  svc->options.http.ca_file = https.ca_file();
  EXPECT_EQ(run(*svc).name, "model:done");
  EXPECT_EQ(read_bytes(model_dir() / "b.bin"), content("b.bin", 0, 70000));
}

// The files carry no checksum: once a download is on https, no redirect may
// take it off.
TEST_F(ModelDownload, RedirectsNeverLeaveHttps) {
  auto served = root_ / "served";
  // a.txt exists only under moved, so a run can succeed only by following the redirect.
  write_bytes(served / "moved" / "a.txt", content("a.txt", 0, 3000));
  write_bytes(served / "b.bin", content("b.bin", 0, 70000));
  nuvrel::testing::TestHttpsServer https(root_ / "tls", served);
  auto svc = services();
  svc->options.base_url = https.base_url();
  svc->options.http.ca_file = https.ca_file();

  // The https server answers a.txt with a redirect to the address in this file. The plain http
  // server does serve a.txt there, so nothing but the change of scheme can stop the download.
  write_bytes(served / "a.txt.redirect", server_.base_url() + "/models/nuvrel/a.txt");
  EXPECT_EQ(message(run(*svc)), "downloading a.txt: refusing a redirect from https to another scheme");
  EXPECT_TRUE(server_.requests().empty()) << "the http server was never asked";
  EXPECT_FALSE(std::filesystem::exists(model_dir() / "a.txt.part"));

  write_bytes(served / "a.txt.redirect", https.base_url() + "/moved/a.txt");
  EXPECT_EQ(run(*svc).name, "model:done") << "a redirect that stays on https is followed";
  EXPECT_EQ(read_bytes(model_dir() / "a.txt"), content("a.txt", 0, 3000));
}

}  // namespace
}  // namespace nuvrel::desktop
