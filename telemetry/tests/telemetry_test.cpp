#include "telemetry/telemetry.h"

#include <gtest/gtest.h>

#include <thread>

namespace nuvrel::telemetry {
namespace {

using namespace std::chrono_literals;

Telemetry handle_with(TelemetrySender tx, std::chrono::steady_clock::time_point started) {
  return Telemetry{std::move(tx), started, std::make_shared<const std::string>("00112233445566ff")};
}

TEST(SessionId, SixteenLowerCaseHexDigits) {
  for (int i = 0; i < 50; ++i) {
    std::string id = make_session_id();
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
  EXPECT_NE(make_session_id(), make_session_id());
}

TEST(MakeEvent, CarriesSessionElapsedMillisecondsAndTheValue) {
  auto [tx, rx] = make_channel<TelemetryMsg>();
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
  EXPECT_TRUE(std::holds_alternative<TelemetryMsg>(rx.receive_for(0s)));
  EXPECT_TRUE(std::holds_alternative<Timeout>(rx.receive_for(1ms)));
  std::thread later([tx = std::move(tx)]() mutable { TelemetrySender gone = std::move(tx); });
  EXPECT_TRUE(std::holds_alternative<Disconnected>(rx.receive_for(10s)));
  later.join();
}

}  // namespace
}  // namespace nuvrel::telemetry
