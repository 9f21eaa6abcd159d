/*
 * Exercises the handle through which events are reported: the session id, the building of an
 * event, the channel to the worker, and start and shutdown. Apart from the last test no worker
 * runs; a test that needs a channel keeps the receiving end itself and can inspect messages or
 * take the receiver away. The last one starts the real thread against a local HTTP server;
 * shutdown has to come before the requests are read there, since it is what gets the held events
 * sent.
 */
#include "telemetry/telemetry.h"

#include <stdlib.h>

#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_support/temp_folder.h"
#include "test_support/test_http_server.h"

namespace nuvrel::telemetry {
namespace {

using namespace std::chrono_literals;

Telemetry handle_with(TelemetrySender tx, std::chrono::steady_clock::time_point started) {
  return Telemetry{std::move(tx), started, std::make_shared<const std::string>("00112233445566ff")};
}

TEST(SessionId, SixteenLowerCaseHexDigits) {
  // Repeated because a dropped leading zero would show in only about one of 16 random ids.
  for (int i = 0; i < 50; ++i) {
    std::string id = make_session_id();
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
  EXPECT_NE(make_session_id(), make_session_id());
}

TEST(MakeEvent, CarriesSessionElapsedMillisecondsAndTheValue) {
  auto [tx, rx] = make_channel<TelemetryMsg>();
  // Starting 1.5 s in the past gives a t of at least 1500 without any waiting. The upper bound
  // leaves room for a slow machine yet catches a wrong unit: in microseconds it would be 1500000.
  auto telemetry = handle_with(tx, std::chrono::steady_clock::now() - 1500ms);
  Event event = make_event(telemetry, "batch_run", 3.0);
  EXPECT_EQ(event.e, "batch_run");
  EXPECT_EQ(event.d, 3.0);
  EXPECT_EQ(event.s, "00112233445566ff");
  ASSERT_TRUE(event.t);
  EXPECT_GE(*event.t, 1500u);
  EXPECT_LT(*event.t, 60000u);
  EXPECT_FALSE(make_event(telemetry, "scan_run").d);

  // A start instant ahead of the clock reads as 0.
  auto ahead = handle_with(tx, std::chrono::steady_clock::now() + 1h);
  // t is unsigned, so a negative difference taken as it is would become a huge number.
  EXPECT_EQ(make_event(ahead, "scan_run").t, 0u);
}

TEST(TrackEvent, SendsInOrderAndNeverFailsOnceTheThreadIsGone) {
  auto [tx, rx] = make_channel<TelemetryMsg>();
  auto telemetry = handle_with(tx, std::chrono::steady_clock::now());
  track_event(telemetry, "scan_run");
  track_event(telemetry, "redact_export");
  for (const char* name : {"scan_run", "redact_export"}) {
    auto received = rx.receive_for(0s);
    auto* message = std::get_if<TelemetryMsg>(&received);
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(std::holds_alternative<Event>(*message));
    EXPECT_EQ(std::get<Event>(*message).e, name);
  }
  { auto gone = std::move(rx); }
  // The receiver ended with the block above, so this event is lost without an error.
  track_event(telemetry, "scan_run");
  auto before = std::chrono::steady_clock::now();
  telemetry_shutdown(telemetry);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 400ms);
}

TEST(Channel, ReceiverLearnsWhenEverySenderIsGone) {
  auto [tx, rx] = make_channel<TelemetryMsg>();
  {
    TelemetrySender copy = tx;
    copy.send(Shutdown{});
  }
  // The message outlives the copy that sent it. After it, tx still counts as a sender, so the
  // empty channel times out rather than reporting a disconnect.
  EXPECT_TRUE(std::holds_alternative<TelemetryMsg>(rx.receive_for(0s)));
  EXPECT_TRUE(std::holds_alternative<Timeout>(rx.receive_for(1ms)));
  // The last sender ends on another thread, possibly while the receiver already waits; that must
  // end the wait, as a timeout would fail the check.
  std::thread later([tx = std::move(tx)]() mutable { TelemetrySender gone = std::move(tx); });
  EXPECT_TRUE(std::holds_alternative<Disconnected>(rx.receive_for(10s)));
  later.join();
}

// The names of this process's threads.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.push_back(name);
  }
  return names;
}

class StartTelemetry : public nuvrel::testing::TempFolderTest {};

TEST_F(StartTelemetry, RunsANamedThreadThatSendsAppOpenAndAppCloseWithinTheGrace) {
  nuvrel::testing::TestHttpServer server([](const nuvrel::testing::TestRequest&) {
    nuvrel::testing::TestReply reply;
    reply.status = 202;
    return reply;
  });
  // Set before the thread exists, so that no request can go to the default address.
  setenv("MARLOWICK_API_BASE", server.base_url().c_str(), 1);
  Telemetry telemetry = start_telemetry(root_ / "config", "0.6.0", true);
  ASSERT_TRUE(telemetry.session);
  EXPECT_EQ(telemetry.session->size(), 16u);
  EXPECT_THAT(thread_names(), ::testing::Contains("telemetry"));
  track_event(telemetry, "scan_run");
  telemetry_shutdown(telemetry);
  unsetenv("MARLOWICK_API_BASE");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  auto body = nlohmann::json::parse(requests[0].body);
  std::vector<std::string> names;
  for (const auto& event : body.at("events")) {
    names.push_back(event.at("e"));
    EXPECT_EQ(event.at("s"), *telemetry.session);
  }
  EXPECT_THAT(names, ::testing::ElementsAre("app_open", "scan_run", "app_close"));
  EXPECT_LT(body.at("events")[0].at("t").get<uint64_t>(), 1000u);
  EXPECT_EQ(body.at("version"), "0.6.0");
  EXPECT_EQ(body.at("installId"), nuvrel::testing::read_bytes(root_ / "config" / "telemetry-id"));
  EXPECT_TRUE(body.at("events")[2].at("d").is_number_float());
}

}  // namespace
}  // namespace nuvrel::telemetry
