// The dispatcher over a real job channel: argument reading and its rejection
// texts, the jobs it queues (ids, clamps and defaults), and the commands that
// never reach the worker.
#include "desktop/commands/dispatcher.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <limits>

#include <gtest/gtest.h>

#include "desktop/commands/document_commands.h"
#include "desktop/services/tests/desktop_test_support.h"
#include "core/base/message_channel.h"
#include "test_support/test_http_server.h"

namespace nuvrel::desktop {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Keeps the value and the error apart and counts the answers, so a test can tell a resolved
// command from a rejected one and notice a second answer.
struct RecordingReply : InvokeReply {
  std::optional<ordered_json> value;
  std::optional<std::string> error;
  // Atomic because the tests read it without taking the mutex, possibly while a task is answering.
  std::atomic<int> answers{0};
  void resolve(ordered_json v) override {
    std::lock_guard lock(mutex);
    value = std::move(v);
    // Counted under the mutex, so the answer cannot slip in between the waiter's check of the
    // count and its going to sleep.
    ++answers;
    answered.notify_all();
  }
  void reject(std::string text) override {
    std::lock_guard lock(mutex);
    error = std::move(text);
    ++answers;
    answered.notify_all();
  }
  // Waits (up to 20 s) for the answer of a command answered from a task.
  RecordingReply& wait() {
    std::unique_lock lock(mutex);
    // A timeout is not reported here: the caller gets the reply back unanswered and finds value
    // and error both empty.
    answered.wait_for(lock, std::chrono::seconds(20), [&] { return answers > 0; });
    return *this;
  }
  std::mutex mutex;
  std::condition_variable answered;
};

// Stands in for the running application and only records. Work given to run_task is stored and not
// run, so a test can show that a command did not use that way by finding tasks empty.
struct FakeApp : AppHandle {
  std::vector<std::string> opened;
  std::vector<std::function<void()>> tasks;
  void emit_json_event(std::string_view, const ordered_json&) override {}
  Result<void> open_url(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  void run_task(std::function<void()> work) override { tasks.push_back(std::move(work)); }
};

// Runs commands against a real AppState while the test itself holds the receiving ends of the job
// and telemetry channels. No worker runs, so what a command sends stays queued until take_jobs or
// usage_events reads it.
class DispatcherTest : public testing::UserFoldersTest {
 protected:
  void SetUp() override {
    UserFoldersTest::SetUp();
    auto [jobs, receiver] = make_job_channel();
    // Held in an optional so that a test can destroy the receiver and so play a worker that has
    // gone.
    receiver_.emplace(std::move(receiver));
    auto [tx, rx] = telemetry::make_channel<telemetry::TelemetryMsg>();
    telemetry_rx_ = std::move(rx);
    telemetry::Telemetry handle{std::move(tx), std::chrono::steady_clock::now(),
                                std::make_shared<const std::string>("0123456789abcdef")};
    state_ = std::make_shared<AppState>(std::move(jobs), std::make_shared<StatusSlot>(), Settings{}, std::move(handle));
    app_ = std::make_shared<FakeApp>();
    // The download settings keep their defaults here; the test that starts a download sets the
    // server itself.
    context_ = CommandContext{state_, app_, {}};
  }

  struct Outcome {
    bool handled;
    std::shared_ptr<RecordingReply> reply;
  };

  Outcome call(std::string name, json args = json::object()) { return call_with(std::move(name), std::move(args)); }
  Outcome call_with(std::string name, InvokeArgs args) {
    // Shared between the invocation and the outcome, because a command answered from a task may
    // use the reply after this function has returned.
    auto reply = std::make_shared<RecordingReply>();
    Invocation invocation{std::move(name), std::move(args), reply};
    bool handled = invoke_handler(context_, invocation);
    return {handled, reply};
  }

  // The jobs queued so far, in order.
  std::vector<Job> take_jobs() {
    // Empties the channel, so a later call returns only the jobs queued since this one.
    std::vector<Job> jobs;
    // A marker after the queued jobs, so that receive() never waits.
    state_->jobs.send(Job{Job::Reload{"<end>"}});
    while (true) {
      auto job = receiver_->receive();
      if (!job) break;
      // Only a reload with the marker's folder ends the loop; any other reload is kept as an
      // ordinary job.
      if (auto* reload = std::get_if<Job::Reload>(&job->variant); reload && reload->model_dir == "<end>") break;
      jobs.push_back(std::move(*job));
    }
    return jobs;
  }

  std::vector<std::string> usage_events() {
    std::vector<std::string> names;
    while (true) {
      // A wait of zero takes only what has already arrived; any result that is not a message ends
      // the loop.
      auto received = telemetry_rx_.receive_for(std::chrono::milliseconds(0));
      auto* message = std::get_if<telemetry::TelemetryMsg>(&received);
      if (!message) break;
      // Other kinds of telemetry message are taken off the channel but left out of the names.
      if (auto* event = std::get_if<telemetry::Event>(message)) names.push_back(event->e);
    }
    return names;
  }

  std::optional<JobReceiver> receiver_;
  telemetry::TelemetryReceiver telemetry_rx_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<FakeApp> app_;
  CommandContext context_;
};

// Sends bad arguments to several commands and compares the whole error text. The cases also fix
// the order of the checks: a preview with a width but no page is refused for the page, and an
// empty span list without a destination is refused for the destination, since the body's own check
// runs after all arguments are read.
TEST_F(DispatcherTest, RejectsArgumentsWithTheReadersTexts) {
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const std::string big = "4294967296";
  // 4294967296 is one more than the largest 32-bit unsigned value, 4294967295, so as a width it is
  // an integer of the right kind but out of range. A negative page is likewise an invalid value,
  // while 2.5 is an invalid type.
  const Case cases[] = {
      {"open_document", json::object(),
       "invalid args `path` for command `open_document`: command open_document missing required key path"},
      {"open_document", {{"path", nullptr}},
       "invalid args `path` for command `open_document`: invalid type: null, expected a string"},
      {"open_document", {{"path", 5}},
       "invalid args `path` for command `open_document`: invalid type: integer `5`, expected a string"},
      {"request_preview", {{"width", 10}},
       "invalid args `page` for command `request_preview`: command request_preview missing required key page"},
      {"request_preview", {{"page", -1}},
       "invalid args `page` for command `request_preview`: invalid value: integer `-1`, expected u64"},
      {"request_preview", {{"page", 2.5}},
       "invalid args `page` for command `request_preview`: invalid type: floating point `2.5`, expected u64"},
      {"request_preview", {{"page", 2}, {"width", 4294967296ull}},
       "invalid args `width` for command `request_preview`: invalid value: integer `4294967296`, expected u32"},
      {"request_preview", {{"page", 2}, {"width", "wide"}},
       "invalid args `width` for command `request_preview`: invalid type: string \"wide\", expected u32"},
      {"redact_document", {{"spans", {{1}}}, {"dest", "/tmp/x"}},
       "invalid args `spans` for command `redact_document`: invalid length 1, expected a tuple of size 2"},
      {"redact_document", {{"spans", {{1, 2, 3}}}, {"dest", "/tmp/x"}},
       "invalid args `spans` for command `redact_document`: invalid length 3, expected a tuple of size 2"},
      {"redact_document", {{"spans", {{1, -2}}}, {"dest", "/tmp/x"}},
       "invalid args `spans` for command `redact_document`: invalid value: integer `-2`, expected u64"},
      {"redact_document", {{"spans", {5}}, {"dest", "/tmp/x"}},
       "invalid args `spans` for command `redact_document`: invalid type: integer `5`, expected a tuple of size 2"},
      {"redact_document", {{"spans", json::array()}},
       "invalid args `dest` for command `redact_document`: command redact_document missing required key dest"},
      {"redact_document", {{"spans", json::array()}, {"dest", "/tmp/x"}}, "nothing selected to redact"},
      {"batch_run", {{"paths", {"a", 1}}, {"outDir", "/o"}},
       "invalid args `paths` for command `batch_run`: invalid type: integer `1`, expected a string"},
      {"batch_run", {{"paths", "a"}, {"outDir", "/o"}},
       "invalid args `paths` for command `batch_run`: invalid type: string \"a\", expected a sequence"},
      {"batch_run", {{"paths", {"/a"}}},
       "invalid args `outDir` for command `batch_run`: command batch_run missing required key outDir"},
      {"batch_run", {{"paths", {"/a"}}, {"outDir", "/o"}, {"threshold", "high"}},
       "invalid args `threshold` for command `batch_run`: invalid type: string \"high\", expected f32"},
      {"batch_run", {{"paths", json::array()}, {"outDir", "/o"}}, "no files given"},
      // Relative paths would land in the program's working folder.
      {"batch_run", {{"paths", {"/a.pdf"}}, {"outDir", "out"}},
       "invalid args `outDir` for command `batch_run`: expected an absolute path, found `out`"},
      {"batch_run", {{"paths", {"/a.pdf", "docs/b.pdf"}}, {"outDir", "/o"}},
       "invalid args `paths` for command `batch_run`: expected an absolute path, found `docs/b.pdf`"},
      {"batch_run", {{"paths", {"/a.pdf"}}, {"outDir", ""}},
       "invalid args `outDir` for command `batch_run`: expected an absolute path, found ``"},
      {"open_document", {{"path", "./letter.pdf"}},
       "invalid args `path` for command `open_document`: expected an absolute path, found `./letter.pdf`"},
      {"redact_document", {{"spans", {{0, 1}}}, {"dest", "~/out.pdf"}},
       "invalid args `dest` for command `redact_document`: expected an absolute path, found `~/out.pdf`"},
      {"set_onboarded", {{"on", "yes"}},
       "invalid args `on` for command `set_onboarded`: invalid type: string \"yes\", expected a boolean"},
      {"set_settings", {{"settings", {{"dpi", "high"}}}},
       "invalid args `settings` for command `set_settings`: invalid type: string \"high\", expected f32"},
      {"set_settings", json::object(),
       "invalid args `settings` for command `set_settings`: command set_settings missing required key settings"},
      {"open_update_url", {{"url", "HTTPS://marlowick.com/"}}, "refusing to open a non-https url"},
      {"open_update_url", {{"url", " https://marlowick.com/"}}, "refusing to open a non-https url"},
      {"open_update_url", {{"url", ""}}, "refusing to open a non-https url"},
  };
  for (const auto& c : cases) {
    auto [handled, reply] = call(c.command, c.args);
    // A refused argument still counts as handled: the name was known and the rejection went out
    // through the reply. False is kept for unknown names.
    EXPECT_TRUE(handled) << c.command;
    EXPECT_EQ(reply->answers, 1) << c.command;
    // The substitute text makes a command that wrongly succeeded show up as a mismatch in the
    // failure message.
    EXPECT_EQ(reply->error.value_or("<answered>"), c.error) << c.command << " " << c.args.dump();
  }
  // Checked once after the loop, so a job queued by any one of the refused calls would be found
  // here.
  EXPECT_TRUE(take_jobs().empty());
  EXPECT_TRUE(app_->opened.empty());
  // Only an empty span list with a destination gets as far as a usage event:
  // none, since the body refuses it before recording.
  EXPECT_TRUE(usage_events().empty());
}

// Both arguments are unreadable in a bytes payload, but the text names only spans, the first one
// read.
TEST_F(DispatcherTest, ABytesPayloadIsRefusedForTheFirstArgumentRead) {
  auto [handled, reply] = call_with("redact_document", std::vector<uint8_t>{1, 2, 3});
  EXPECT_TRUE(handled);
  EXPECT_EQ(reply->error.value_or(""),
            "invalid args `spans` for command `redact_document`: command redact_document expected a value for key "
            "spans but the IPC call used a bytes payload");
  // A command without arguments does not look at them.
  EXPECT_TRUE(call_with("get_status", std::vector<uint8_t>{1}).reply->value);
}

// Names are matched whole, with case and spaces significant, and an unknown one must stay
// unanswered because the bridge sends the rejection itself.
TEST_F(DispatcherTest, OnlyTheTwentyExactNamesAreHandled) {
  for (std::string name : {"Get_status", "get_status ", " get_status", "get_statu", "GET_STATUS", "", "plugin:x"}) {
    auto [handled, reply] = call(name);
    EXPECT_FALSE(handled) << name;
    EXPECT_EQ(reply->answers, 0) << name;
  }
  // The name is quoted untrimmed: its own trailing space and the one in the text make the two
  // spaces before "not found".
  EXPECT_EQ(command_not_found_text("get_status "), "Command get_status  not found");
  // The dumped text also fixes the order of the keys, which ordered_json keeps as they were
  // inserted.
  EXPECT_EQ(call("get_status").reply->value->dump(), R"({"state":"loading","message":null})");
}

// Makes nine calls in a row and then inspects the jobs. Ids come from one counter shared by all
// job commands, so each answer equals the position of its call, and the job at index n carries id
// n + 1.
TEST_F(DispatcherTest, QueuesJobsWithIdsFromOneAndTheDefaultsAndLimits) {
  Settings settings;
  // Above the limit of 600, so the redact job and each batch job below must carry 600 instead.
  settings.dpi = 1000.0f;
  settings.audit = true;
  settings.terms = std::vector<std::string>{"Acme"};
  state_->settings.replace(settings);
  EXPECT_EQ(call("open_document", {{"path", "/docs/a.pdf"}}).reply->value, ordered_json(1));
  EXPECT_EQ(call("request_preview", {{"page", 2}}).reply->value, ordered_json(2));
  // An explicit null counts as an absent width and gives the default of 1400, as in the call
  // before it.
  EXPECT_EQ(call("request_preview", {{"page", 3}, {"width", nullptr}}).reply->value, ordered_json(3));
  EXPECT_EQ(call("request_preview", {{"page", 4}, {"width", 800}}).reply->value, ordered_json(4));
  // The nested braces become arrays of numbers: the JSON library makes an object of a list of
  // pairs only when each pair starts with a string.
  EXPECT_EQ(call("redact_document", {{"spans", {{5, 9}, {0, 3}}}, {"dest", "/out/a.pdf"}}).reply->value,
            ordered_json(5));
  EXPECT_EQ(call("batch_run", {{"paths", {"/a.txt", "/b.pdf"}}, {"outDir", "/out"}}).reply->value, ordered_json(6));
  EXPECT_EQ(call("batch_run", {{"paths", {"/a.txt"}}, {"outDir", "/out"}, {"threshold", nullptr}}).reply->value,
            ordered_json(7));
  // 0.99 lies above the upper limit and is sent as 0.95.
  EXPECT_EQ(call("batch_run", {{"paths", {"/a.txt"}}, {"outDir", "/out"}, {"threshold", 0.99}}).reply->value,
            ordered_json(8));
  // An integer is accepted where a float is expected; 0 lies below the lower limit and is sent as
  // 0.05.
  EXPECT_EQ(call("batch_run", {{"paths", {"/a.txt"}}, {"outDir", "/out"}, {"threshold", 0}}).reply->value,
            ordered_json(9));

  auto jobs = take_jobs();
  ASSERT_EQ(jobs.size(), 9u);
  // Index 0 is the open job, 1 to 3 are the previews, 4 is the redaction and 5 to 8 are the
  // batches.
  const auto& open = std::get<Job::Open>(jobs[0].variant);
  EXPECT_EQ(open.path, "/docs/a.pdf");
  EXPECT_EQ(open.terms, std::vector<std::string>{"Acme"});
  EXPECT_EQ(open.id, 1u);
  ASSERT_TRUE(open.cancel);
  EXPECT_FALSE(open.cancel->load());
  const uint32_t widths[] = {1400, 1400, 800};
  for (int i = 0; i < 3; ++i) {
    const auto& preview = std::get<Job::Preview>(jobs[1 + i].variant);
    // The pages were chosen to equal the ids: for i = 1 the job at index 2 has id 3 and page 3.
    EXPECT_EQ(preview.id, 2u + i);
    EXPECT_EQ(preview.page, 2u + i);
    EXPECT_EQ(preview.width, widths[i]);
  }
  const auto& redact = std::get<Job::Redact>(jobs[4].variant);
  ASSERT_EQ(redact.spans.size(), 2u);  // in the page's order, untouched
  EXPECT_EQ(redact.spans[0].start, 5u);
  EXPECT_EQ(redact.spans[1].end, 3u);
  EXPECT_EQ(redact.dest, "/out/a.pdf");
  EXPECT_EQ(redact.dpi, 600.0f);
  EXPECT_TRUE(redact.audit);
  const float thresholds[] = {0.3f, 0.3f, 0.95f, 0.05f};
  for (int i = 0; i < 4; ++i) {
    const auto& batch = std::get<Job::Batch>(jobs[5 + i].variant);
    EXPECT_EQ(batch.id, 6u + i);
    // Exact comparison of floats works because the clamp returns the default or a limit unchanged,
    // without arithmetic.
    EXPECT_EQ(batch.threshold, thresholds[i]);
    EXPECT_EQ(batch.dpi, 600.0f);
    EXPECT_EQ(batch.out_dir, "/out");
    EXPECT_EQ(batch.terms, std::vector<std::string>{"Acme"});
  }
  EXPECT_EQ(std::get<Job::Batch>(jobs[5].variant).paths.size(), 2u);
  // Six names for nine jobs, since a preview records no usage event.
  EXPECT_EQ(usage_events(), (std::vector<std::string>{"scan_run", "redact_export", "batch_run", "batch_run",
                                                       "batch_run", "batch_run"}));
}

// Sends each stored resolution through both commands that use it. NaN is replaced by the default
// of 200 before the limits are applied, whereas infinity is an ordinary value above the upper
// limit and becomes 600.
TEST_F(DispatcherTest, TheResolutionSettingIsLimitedAndNaNTakesTheDefault) {
  struct Case {
    std::optional<float> dpi;
    float sent;
  };
  const Case cases[] = {{std::nullopt, 200.0f}, {10.0f, 72.0f}, {1000.0f, 600.0f}, {300.0f, 300.0f},
                        {std::numeric_limits<float>::quiet_NaN(), 200.0f},
                        {std::numeric_limits<float>::infinity(), 600.0f}};
  for (const auto& c : cases) {
    Settings settings;
    settings.dpi = c.dpi;
    state_->settings.replace(settings);
    ASSERT_TRUE(call("redact_document", {{"spans", {{0, 1}}}, {"dest", "/o"}}).reply->value);
    ASSERT_TRUE(call("batch_run", {{"paths", {"/a"}}, {"outDir", "/o"}}).reply->value);
    // Draining the channel in every round keeps the fixed indexes below valid for the next case.
    auto jobs = take_jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(std::get<Job::Redact>(jobs[0].variant).dpi, c.sent);
    EXPECT_EQ(std::get<Job::Batch>(jobs[1].variant).dpi, c.sent);
    // The settings leave audit unset, which must reach the job as false.
    EXPECT_FALSE(std::get<Job::Redact>(jobs[0].variant).audit);
  }
  // Called directly with the threshold's default and limits, because JSON text has no NaN for a
  // page to send.
  EXPECT_EQ(clamp_or_default(std::numeric_limits<float>::quiet_NaN(), 0.3f, 0.05f, 0.95f), 0.3f);
}

// Follows the cancel flags from the state into the queued jobs. A job shares its flag with the
// state, so a cancel that comes after the job was queued, or even after it was taken off the
// channel, is still seen.
TEST_F(DispatcherTest, CancelCommandsSetOnlyTheLatestFlag) {
  EXPECT_EQ(call("cancel_detect").reply->value, ordered_json(nullptr));  // nothing to cancel yet
  call("open_document", {{"path", "/a"}});
  call("open_document", {{"path", "/b"}});
  call("batch_run", {{"paths", {"/a"}}, {"outDir", "/o"}});
  call("batch_run", {{"paths", {"/b"}}, {"outDir", "/o"}});
  call("batch_cancel");
  auto jobs = take_jobs();
  ASSERT_EQ(jobs.size(), 4u);
  // A new open stops the earlier detection; a new batch does not stop the
  // earlier batch, and batch_cancel reaches only the latest.
  EXPECT_TRUE(std::get<Job::Open>(jobs[0].variant).cancel->load());
  // Still unset although batch_cancel has run: detection and batches have separate flags.
  EXPECT_FALSE(std::get<Job::Open>(jobs[1].variant).cancel->load());
  EXPECT_FALSE(std::get<Job::Batch>(jobs[2].variant).cancel->load());
  EXPECT_TRUE(std::get<Job::Batch>(jobs[3].variant).cancel->load());
  call("cancel_detect");
  // This job was received before the cancel, and sees it through the shared flag.
  EXPECT_TRUE(std::get<Job::Open>(jobs[1].variant).cancel->load());
}

TEST_F(DispatcherTest, AGoneWorkerFailsTheJobCommandsAndUsesUpTheirIds) {
  // With the receiving end destroyed, sending a job fails and send_job answers with its error.
  receiver_.reset();
  EXPECT_EQ(call("open_document", {{"path", "/a"}}).reply->error.value_or(""), "worker is not running");
  EXPECT_EQ(call("request_preview", {{"page", 0}}).reply->error.value_or(""), "worker is not running");
  EXPECT_EQ(call("redact_document", {{"spans", {{0, 1}}}, {"dest", "/o"}}).reply->error.value_or(""),
            "worker is not running");
  EXPECT_EQ(call("batch_run", {{"paths", {"/a"}}, {"outDir", "/o"}}).reply->error.value_or(""),
            "worker is not running");
  // The id is taken before the send, so the four failed calls used up 1 to 4 and the next one
  // would be 5.
  EXPECT_EQ(state_->next_id.load(), 5u);
  // The status is read from the state and not through the channel, so it is still answered.
  EXPECT_TRUE(call("get_status").reply->value);
}

TEST_F(DispatcherTest, SettingsAreReplacedWholeInTheFileAndInMemory) {
  // Carries one known and one unknown key: the unknown one is ignored, not refused.
  auto [handled, reply] = call("set_settings", {{"settings", {{"dpi", 300}, {"colour", "blue"}}}});
  ASSERT_TRUE(reply->value) << reply->error.value_or("");
  Settings expected;
  expected.dpi = 300.0f;
  EXPECT_EQ(state_->settings.get(), expected);
  // Absent settings are written as null, so the page finds every key, and the integer 300 comes
  // back as the float 300.0.
  EXPECT_EQ(call("get_settings").reply->value->dump(),
            R"({"dpi":300.0,"audit":null,"terms":null,"analytics":null,"checkUpdates":null})");
  EXPECT_EQ(call("settings_opened").reply->value, ordered_json(nullptr));
  // The only event is the one from settings_opened; saving and reading the settings record none.
  EXPECT_EQ(usage_events(), std::vector<std::string>{"settings_open"});
}

// The update check and the model download wait on the network in the
// state's task group: other commands are answered meanwhile, and the exit
// path stops both and waits for them, so neither outlives the state.
TEST_F(DispatcherTest, BackgroundTasksAreStoppedAndJoinedByTheExitPath) {
  // Accepts requests but holds back its answers, so both tasks stay waiting on the network until
  // they are stopped.
  nuvrel::testing::TestHttpServer silent([](const nuvrel::testing::TestRequest&) {
    nuvrel::testing::TestReply reply;
    reply.stall_before_head = true;
    return reply;
  });
  ::setenv("MARLOWICK_API_BASE", silent.base_url().c_str(), 1);
  // Both tasks talk to the same server, which lets one count of requests cover them.
  context_.download.base_url = silent.base_url();
  auto [handled, update] = call("check_updates");
  EXPECT_TRUE(handled);
  // Success here means only that the download was started; the command answers null while the
  // transfer is still waiting.
  EXPECT_EQ(call("download_model").reply->value, ordered_json(nullptr));
  // Without this wait the tasks might be stopped before they had reached the network, and stopping
  // a pending request would go untested.
  ASSERT_TRUE(silent.wait_for_requests(2));
  EXPECT_TRUE(call("get_status").reply->value);
  // The slot is filled while a download runs and empty again once it has ended.
  EXPECT_TRUE(state_->download_cancel.filled());

  state_->stop_tasks();
  // Read without wait() on purpose: the answer must already be there when stop_tasks returns,
  // which shows that the task was joined and not merely told to stop.
  EXPECT_EQ(update->answers, 1) << "the check has answered before the exit path goes on";
  EXPECT_TRUE(update->error);
  EXPECT_FALSE(state_->download_cancel.filled()) << "the download has ended";
  EXPECT_TRUE(app_->tasks.empty()) << "nothing runs on a detached thread";

  // After stop_tasks a new check is not started but rejected at once, so the page still gets an
  // answer.
  auto late = call("check_updates").reply;
  EXPECT_EQ(late->error.value_or("<answered>"), "the program is closing");
}

// The update's address comes from a server: it is held to the opener's own
// host rule, whatever its text looks like.
TEST_F(DispatcherTest, UpdateAddressesOpenOnlyOnTheMakersSite) {
  struct Case {
    std::string url;
    bool opened;
  };
  // Host names ignore case and 443 is the default port of https, so the second address passes.
  // Text before an @ is a user part and not the host, and a matching name in the path or at the
  // front of a longer host does not count either.
  const Case cases[] = {
      {"https://marlowick.com/nuvrel/download?v=0.7.0", true},
      {"https://MARLOWICK.com:443/", true},
      {"https://marlowick.com@evil.example/", false},
      {"https://evil.example/marlowick.com", false},
      {"https://marlowick.com.evil.example/", false},
      {"https://marlowick.com:8443/", false},
      {"https://", false},
  };
  for (const auto& c : cases) {
    // All cases share one fake application, so addresses opened by an earlier case must be removed
    // first.
    app_->opened.clear();
    auto reply = call("open_update_url", {{"url", c.url}}).reply;
    if (c.opened) {
      EXPECT_EQ(reply->value, ordered_json(nullptr)) << c.url;
      // The capitals and the port are kept: the check does not rewrite the address it approves.
      EXPECT_EQ(app_->opened, std::vector<std::string>{c.url}) << c.url << ": handed over as it stands";
    } else {
      EXPECT_EQ(reply->error.value_or("<opened>"), "refusing to open an address outside marlowick.com") << c.url;
      EXPECT_TRUE(app_->opened.empty()) << c.url;
    }
  }
  // Unexpected arguments make no difference to a command that takes none. Its answer comes from a
  // task, hence the wait on each reply.
  EXPECT_EQ(call("mcp_info", {{"anything", 1}}).reply->wait().value, call("mcp_info").reply->wait().value);
  EXPECT_TRUE(app_->tasks.empty()) << "answered from the state's task group";
}

}  // namespace
}  // namespace nuvrel::desktop
