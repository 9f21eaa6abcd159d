/*
 * Runs the worker on a thread of the test's own and watches it from outside, through the requests
 * a local server records and the files left in its folder. A test starts the worker, feeds it
 * messages, waits for uploads or lets it settle, and stops it, after which the files no longer
 * change. Its time comes from a clock that moves only when a wait times out or a test advances it,
 * so half a minute passes within milliseconds. Test, worker and server threads share the fixture,
 * hence the atomics and the mutex around the uploads.
 */
#include "telemetry/telemetry_worker.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "telemetry/crash_report.h"
#include "test_support/temp_folder.h"
#include "test_support/test_http_server.h"

namespace nuvrel::telemetry {
namespace {

using namespace std::chrono_literals;
using nuvrel::testing::read_bytes;
using nuvrel::testing::TestHttpServer;
using nuvrel::testing::TestReply;
using nuvrel::testing::TestRequest;
using nuvrel::testing::write_bytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Clock = std::chrono::steady_clock;

constexpr const char* kSession = "00112233445566ff";
// Has all four fields; a report with the message alone is deleted without being sent.
constexpr const char* kCompleteReport =
    R"({"message":"boom","location":"src/a.cpp:1:2","thread":"main","backtrace":"0: f"})";

// The worker's clock in tests: it stands still unless the worker's wait for
// a message times out, which then counts as the whole wait.
class FakeClock {
 public:
  Clock::time_point now() const { return start_ + Clock::duration(offset_.load()); }
  Clock::time_point start() const { return start_; }
  void advance(Clock::duration by) { offset_ += by.count(); }
  Clock::duration elapsed() const { return Clock::duration(offset_.load()); }

 private:
  Clock::time_point start_ = Clock::now();
  std::atomic<Clock::rep> offset_{0};
};

struct Upload {
  std::string target;
  std::string body;
  Clock::duration at;  // on the worker's clock, since its start

  // For batches alone: reading a crash upload this way would throw, as its body has no events key.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    auto parsed = nlohmann::json::parse(body);
    for (const auto& event : parsed.at("events")) out.push_back(event.at("e"));
    return out;
  }
};

std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back("e" + std::to_string(i));
  return out;
}

class TelemetryWorker : public nuvrel::testing::TempFolderTest {
 protected:
  TelemetryWorker()
      : server_([this](const TestRequest& request) {
          TestReply reply;
          reply.status = status_.load();
          // The stall delays the answer, not the record below: a request that gets no answer still
          // counts as an upload.
          reply.stall_before_head = stall_.load();
          std::lock_guard lock(mutex_);
          uploads_.push_back({request.target, request.body, clock_.elapsed()});
          uploaded_.notify_all();
          return reply;
        }) {}

  void SetUp() override {
    TempFolderTest::SetUp();
    folder_ = root_ / "config" / "com.marlowick.nuvrel";
    setenv("MARLOWICK_API_BASE", server_.base_url().c_str(), 1);
  }

  void TearDown() override {
    // The worker goes first, while the server can still take its last batch. Unsetting the
    // variable before that would send the batch to the default address.
    stop();
    server_.stop();
    unsetenv("MARLOWICK_API_BASE");
    TempFolderTest::TearDown();
  }

  // Starts the worker on a thread of the test's own, with `first` already
  // queued, and returns once it has done its start. Without `clock_runs` the
  // worker's clock stands still and its waits last until a message comes;
  // with it, each wait times out at once and moves the clock on by the time
  // waited.
  void start(bool enabled, bool clock_runs = false, const std::vector<std::string>& first = {}) {
    auto [tx, rx] = make_channel<TelemetryMsg>();
    tx_ = std::move(tx);
    // Queued before the thread exists, since events sent later would race against a clock that
    // covers seconds in milliseconds.
    for (const auto& name : first) event(name);
    loop_entered_ = false;
    WorkerTiming timing;
    timing.now = [this] { return clock_.now(); };
    timing.wait = [this, clock_runs](TelemetryReceiver& from, Clock::duration limit) {
      // The first wait shows that the worker has finished what it does at its start and now takes
      // messages.
      loop_entered_ = true;
      // The worker's thread is the one writer, so separate load and store lose nothing.
      longest_wait_ = std::max(longest_wait_.load(), limit.count());
      if (!clock_runs) return from.receive_for(1h);
      auto received = from.receive_for(2ms);
      // A message that arrives costs no time on the clock; a timeout counts as the full limit,
      // though just 2 ms have passed.
      if (std::holds_alternative<Timeout>(received)) clock_.advance(limit);
      return received;
    };
    timing.request_timeout = request_timeout_;
    thread_ = std::thread([this, rx = std::move(rx), enabled, timing]() mutable {
      telemetry_worker(std::move(rx), folder_, "nuvrel", "0.6.0", enabled, kSession, clock_.start(), timing);
    });
    while (!loop_entered_) std::this_thread::sleep_for(1ms);
  }

  void send(TelemetryMsg message) { ASSERT_TRUE(tx_.send(std::move(message))); }
  void event(const std::string& name) { send(Event{name, std::nullopt, kSession, 1}); }

  // Shutdown, and waits until the worker has ended.
  void stop() {
    // Lets TearDown call this again after a test has stopped or joined the worker itself.
    if (!thread_.joinable()) return;
    tx_.send(Shutdown{});
    thread_.join();
    tx_ = {};
  }

  std::vector<Upload> uploads() {
    std::lock_guard lock(mutex_);
    return uploads_;
  }

  bool wait_for_uploads(size_t count) {
    std::unique_lock lock(mutex_);
    // Counts from the start of the test and not from the call, so callers add what had arrived
    // before. An upload that is already there ends the wait at once.
    return uploaded_.wait_for(lock, 20s, [&] { return uploads_.size() >= count; });
  }

  // A negative check: gives the worker ample time to do what it must not.
  void settle() { std::this_thread::sleep_for(200ms); }

  std::filesystem::path queue_file() const { return folder_ / "telemetry-queue.jsonl"; }
  std::filesystem::path crash_file() const { return folder_ / "crash-pending.json"; }
  std::filesystem::path id_file() const { return folder_ / "telemetry-id"; }

  FakeClock clock_;
  std::atomic<int> status_{202};
  std::atomic<bool> stall_{false};
  std::atomic<bool> loop_entered_{false};
  // Not atomic: start copies it into the timing, so a change has to come before start.
  std::chrono::milliseconds request_timeout_ = 5s;
  std::atomic<Clock::rep> longest_wait_{0};
  std::mutex mutex_;
  std::condition_variable uploaded_;
  std::vector<Upload> uploads_;
  // Declared after the members its handler uses, so they are built before the server and destroyed
  // after it.
  TestHttpServer server_;
  std::filesystem::path folder_;
  TelemetrySender tx_;
  std::thread thread_;
};

TEST_F(TelemetryWorker, NineteenEventsWaitAndTheTwentiethSendsOneBatchInOrder) {
  write_bytes(id_file(), "ABCDEF0123456789\n");
  start(true);
  // One short of the 20 that trigger a send, and the clock stands still, so age cannot trigger one
  // either.
  for (int i = 0; i < 19; ++i) event("e" + std::to_string(i));
  settle();
  EXPECT_TRUE(uploads().empty());
  event("e19");
  ASSERT_TRUE(wait_for_uploads(1));
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/api/telemetry");
  EXPECT_THAT(sent[0].names(), ElementsAreArray(numbered(0, 20))) << sent[0].body;
  auto body = nlohmann::json::parse(sent[0].body);
  EXPECT_EQ(body.at("installId"), "abcdef0123456789");
  EXPECT_EQ(body.at("app"), "nuvrel");
  EXPECT_EQ(body.at("os"), "linux");
  EXPECT_EQ(body.at("version"), "0.6.0");
  EXPECT_EQ(read_bytes(id_file()), "ABCDEF0123456789\n");
}

TEST_F(TelemetryWorker, ASmallBatchGoesOutBetweenThirtyAndThirtyFiveSeconds) {
  start(true, true, numbered(0, 19));
  ASSERT_TRUE(wait_for_uploads(1));
  settle();
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u) << "a delivered batch is not sent again";
  EXPECT_THAT(sent[0].names(), ElementsAreArray(numbered(0, 19)));
  // The batch is due at 30 s, and the worker looks at the clock at least every 5 s, which is where
  // 35 comes from.
  EXPECT_GE(sent[0].at, 30s);
  EXPECT_LT(sent[0].at, 35s);
  EXPECT_LE(Clock::duration(longest_wait_.load()), 5s);
}

TEST_F(TelemetryWorker, FailedSendsKeepTheBatchInOrderCappedToTheNewest500) {
  status_ = 503;
  start(true);
  for (int i = 0; i < 21; ++i) event("e" + std::to_string(i));
  // The 20th event triggers a send that fails, and the 21st triggers another with all of them; no
  // pause follows a failure.
  ASSERT_TRUE(wait_for_uploads(2));
  auto sent = uploads();
  EXPECT_THAT(sent[0].names(), ElementsAreArray(numbered(0, 20))) << sent[0].body;
  EXPECT_THAT(sent[1].names(), ElementsAreArray(numbered(0, 21)));

  for (int i = 21; i < 530; ++i) event("e" + std::to_string(i));
  // The first 19 of 530 events send nothing and the others one batch each, which makes 511.
  ASSERT_TRUE(wait_for_uploads(511));
  // The handler reads the status before it records the upload, so the 511th batch is still
  // refused.
  status_ = 202;
  event("last");
  ASSERT_TRUE(wait_for_uploads(512)) << uploads().size();
  sent = uploads();
  // The cap is applied after a failed send, so a batch can hold 501: e29 to e529. Then e29 is
  // dropped, leaving 500, and last makes it 501 again.
  EXPECT_THAT(sent[510].names(), ElementsAreArray(numbered(29, 530)));
  auto expected = numbered(30, 530);
  expected.push_back("last");
  EXPECT_THAT(sent[511].names(), ElementsAreArray(expected));
  settle();
  EXPECT_EQ(uploads().size(), 512u);
}

TEST_F(TelemetryWorker, SwitchingOffSendsTheHeldEventsLastAnalyticsOffAndDeletesTheFiles) {
  struct Case {
    const char* what;
    int status;
  };
  for (const auto& c : {Case{"delivered", 202}, Case{"refused", 500}}) {
    status_ = c.status;
    start(true);
    for (int i = 0; i < 5; ++i) event("e" + std::to_string(i));
    // Written after the start, which would have read and deleted the queue file and sent the
    // report.
    write_bytes(queue_file(), R"({"e":"old"})" "\n");
    write_bytes(crash_file(), kCompleteReport);
    // Counted before switching off: the upload it sends can arrive before
    // a count taken after.
    const size_t sent_before = uploads().size();
    send(SetEnabled{false});
    ASSERT_TRUE(wait_for_uploads(sent_before + 1)) << c.what;
    auto names = uploads().back().names();
    EXPECT_THAT(names, ElementsAre("e0", "e1", "e2", "e3", "e4", "analytics_off")) << c.what;
    settle();
    EXPECT_FALSE(std::filesystem::exists(queue_file())) << c.what;
    EXPECT_FALSE(std::filesystem::exists(crash_file())) << c.what;

    // Off: events are dropped, shutdown sends and writes nothing.
    size_t before = uploads().size();
    // More than 20, so the count would trigger a send if the events were held.
    for (int i = 0; i < 25; ++i) event("dropped");
    stop();
    EXPECT_EQ(uploads().size(), before) << c.what;
    EXPECT_FALSE(std::filesystem::exists(queue_file())) << c.what;
  }
}

TEST_F(TelemetryWorker, SwitchingOnHoldsAnalyticsOnForTheNextFlushAndLeavesOldFilesAlone) {
  write_bytes(crash_file(), kCompleteReport);
  start(false);
  event("dropped");
  settle();
  EXPECT_TRUE(std::filesystem::exists(crash_file())) << "off at start leaves the report for a later start";
  send(SetEnabled{false});
  settle();
  EXPECT_FALSE(std::filesystem::exists(crash_file())) << "saving while off deletes it";
  write_bytes(crash_file(), kCompleteReport);
  send(SetEnabled{true});
  send(SetEnabled{true});  // saved again unchanged: nothing happens
  // analytics_on is held as an event of its own, so 19 more make the 20 that trigger a send.
  for (int i = 0; i < 19; ++i) event("e" + std::to_string(i));
  ASSERT_TRUE(wait_for_uploads(1));
  auto expected = numbered(0, 19);
  expected.insert(expected.begin(), "analytics_on");
  EXPECT_THAT(uploads()[0].names(), ElementsAreArray(expected));
  EXPECT_TRUE(std::filesystem::exists(crash_file())) << "not read again in this run";
  EXPECT_EQ(uploads().size(), 1u);
}

TEST_F(TelemetryWorker, ShutdownWithTheServiceDownQueuesTheRestAndTheNextStartSendsThemFirst) {
  setenv("MARLOWICK_API_BASE", ("http://127.0.0.1:" + std::to_string(nuvrel::testing::closed_local_port())).c_str(), 1);
  start(true);
  event("e0");
  event("e1");
  event("e2");
  settle();
  // This is 1234.5 ms: app_close carries it as d with its fraction and as t cut to whole
  // milliseconds, 1234. It stays far below the 30 s that would send the batch.
  clock_.advance(1234500us);
  stop();
  std::string queued = read_bytes(queue_file());
  auto line = [](const char* name) { return std::string(R"({"e":")") + name + R"(","s":")" + kSession + R"(","t":1})"; };
  EXPECT_EQ(queued, line("e0") + "\n" + line("e1") + "\n" + line("e2") + "\n" + R"({"e":"app_close","d":1234.5,"s":")" +
                        kSession + R"(","t":1234})" + "\n");

  setenv("MARLOWICK_API_BASE", server_.base_url().c_str(), 1);
  start(true);
  settle();
  // The file is gone once its events are in memory, where they are held ahead of new ones.
  EXPECT_FALSE(std::filesystem::exists(queue_file()));
  event("new");
  stop();
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_THAT(uploads()[0].names(), ElementsAre("e0", "e1", "e2", "app_close", "new", "app_close"));
}

TEST_F(TelemetryWorker, TheQueueFileIsReadTolerantlyAndDeleted) {
  write_bytes(queue_file(), std::string(R"({"e":"valid","d":2})") + "\n\nplain words\n" + R"({"d":1.0})" + "\n");
  start(true);
  settle();
  EXPECT_FALSE(std::filesystem::exists(queue_file()));
  stop();
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_THAT(uploads()[0].names(), ElementsAre("valid", "app_close"));
  // The stored event gains no session or time from this run, and its 2 is written as 2.0.
  EXPECT_THAT(uploads()[0].body, ::testing::HasSubstr(R"({"d":2.0,"e":"valid"})"));
}

TEST_F(TelemetryWorker, OffAtStartDeletesTheQueueKeepsTheCrashReportAndSendsNothing) {
  write_bytes(queue_file(), R"({"e":"old"})" "\n");
  write_bytes(crash_file(), kCompleteReport);
  start(false);
  event("dropped");
  stop();
  EXPECT_FALSE(std::filesystem::exists(queue_file()));
  EXPECT_EQ(read_bytes(crash_file()), kCompleteReport);
  EXPECT_TRUE(uploads().empty());
  EXPECT_EQ(read_bytes(id_file()).size(), 32u) << "the id is made even while off";
}

TEST_F(TelemetryWorker, ThePendingCrashReportIsSentAtStartAndDeletedOnceAnswered) {
  enum class At { kFile, kLinkToAReport, kPipe };
  struct Case {
    const char* what;
    std::string content;
    int status;       // 0: nothing listens; -1: an answer that never comes
    bool uploaded;
    bool kept;
    At at = At::kFile;
  };
  // An answer settles a report, even 404 or 500; lack of one keeps the file for a later start.
  // Content that gives no complete report is deleted unsent, and a link or pipe is removed without
  // being read through.
  const Case cases[] = {
      {"accepted", kCompleteReport, 202, true, false},
      {"refused with 404", kCompleteReport, 404, true, false},
      {"refused with 500", kCompleteReport, 500, true, false},
      {"no connection", kCompleteReport, 0, false, true},
      {"no answer in time", kCompleteReport, -1, true, true},
      {"message alone", R"({"message":"boom"})", 202, false, false},
      {"not JSON", "crash!", 202, false, false},
      {"not UTF-8", "{\"message\":\"\xff\"}", 202, false, false},
      {"a link to another file", kCompleteReport, 202, false, false, At::kLinkToAReport},
      {"a pipe", "", 202, false, false, At::kPipe},
  };
  const auto elsewhere = folder_.parent_path() / "someone-elses-file.json";
  for (const auto& c : cases) {
    std::string base = server_.base_url();
    if (c.status == 0) base = "http://127.0.0.1:" + std::to_string(nuvrel::testing::closed_local_port());
    // 0 and -1 are no HTTP statuses, so both turn into 200 here.
    status_ = std::max(c.status, 200);
    stall_ = c.status == -1;
    request_timeout_ = stall_ ? 300ms : 5s;
    setenv("MARLOWICK_API_BASE", base.c_str(), 1);
    size_t before = uploads().size();
    if (c.at == At::kFile) write_bytes(crash_file(), c.content);
    if (c.at == At::kLinkToAReport) {
      write_bytes(elsewhere, c.content);
      std::filesystem::create_symlink(elsewhere, crash_file());
    }
    if (c.at == At::kPipe) ASSERT_EQ(::mkfifo(crash_file().c_str(), 0600), 0);
    start(true);
    // Already on, so this must not send the report a second time.
    send(SetEnabled{true});
    settle();
    auto sent = uploads();
    ASSERT_EQ(sent.size() - before, c.uploaded ? 1u : 0u) << c.what;
    if (c.uploaded) {
      EXPECT_EQ(sent.back().target, "/api/crash") << c.what;
      auto body = nlohmann::json::parse(sent.back().body);
      EXPECT_EQ(body.at("message"), "boom") << c.what;
      EXPECT_EQ(body.at("location"), "src/a.cpp:1:2") << c.what;
      EXPECT_EQ(body.at("version"), "0.6.0") << c.what;
      EXPECT_EQ(body.at("installId"), read_bytes(id_file())) << c.what;
    }
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(crash_file())), c.kept) << c.what;
    if (c.at == At::kLinkToAReport) EXPECT_EQ(read_bytes(elsewhere), c.content) << "the link's target is left alone";
    stall_ = false;
    // With an empty address the app_close of this round is not uploaded but lands in the queue
    // file, which is removed below so that the next start begins with nothing held.
    setenv("MARLOWICK_API_BASE", "", 1);
    stop();
    std::filesystem::remove(crash_file());
    std::filesystem::remove(queue_file());
  }
}

TEST_F(TelemetryWorker, AnEmptyServiceAddressSendsNothingAndKeepsTheEvents) {
  setenv("MARLOWICK_API_BASE", "", 1);
  write_bytes(crash_file(), kCompleteReport);
  start(true);
  for (int i = 0; i < 20; ++i) event("e" + std::to_string(i));
  stop();
  EXPECT_TRUE(uploads().empty());
  EXPECT_TRUE(std::filesystem::exists(crash_file()));
  std::string queued = read_bytes(queue_file());
  // 20 events and app_close. The 20th triggered an attempt, which failed for want of an address
  // and left them held.
  EXPECT_EQ(std::count(queued.begin(), queued.end(), '\n'), 21);
}

TEST_F(TelemetryWorker, TheLastSenderGoneShutsDownLikeShutdown) {
  start(true);
  event("e0");
  tx_ = {};
  // Joined here, so that stop in TearDown finds nothing to do and does not touch the emptied
  // sender.
  thread_.join();
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_THAT(uploads()[0].names(), ElementsAre("e0", "app_close"));
}

}  // namespace
}  // namespace nuvrel::telemetry
