/*
 * Covers the upload side: the JSON bodies, the client that posts them and the address they go to.
 * post_json gives the status of an answer, or nullopt when none came, and batch_delivered judges
 * that status; the worker needs the difference, since a refused crash report is dropped but an
 * unanswered one is kept. The client tests talk to servers run by the test itself, whose replies
 * can stall before the head or within the body. The address comes from an environment variable,
 * which affects the whole process.
 */
#include "telemetry/telemetry_upload.h"

#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support/temp_folder.h"
#include "test_support/test_http_server.h"
#include "test_support/test_https_server.h"

namespace nuvrel::telemetry {
namespace {

using namespace std::chrono_literals;
using nuvrel::testing::TestHttpServer;
using nuvrel::testing::TestReply;
using nuvrel::testing::TestRequest;

constexpr BatchContext kContext{"nuvrel", "0123456789abcdef0123456789abcdef", kTelemetryOs, "0.6.0"};

TestReply answer(int status) {
  TestReply reply;
  reply.status = status;
  reply.reason = "X";
  return reply;
}

UploadClient make_client(std::chrono::milliseconds timeout = 10s) {
  auto client = UploadClient::create(timeout);
  // A fatal ASSERT needs a function returning void, so this one can only record the failure.
  EXPECT_TRUE(client);
  return std::move(*client);
}

TEST(TelemetryBodies, CompactWithKeysInByteOrder) {
  std::vector<Event> events = {{"batch_run", 3.0, "00112233445566ff", 12}, {"scan_run", std::nullopt, "00112233445566ff", 40}};
  EXPECT_EQ(telemetry_batch_body(kContext, events),
            R"({"app":"nuvrel","events":[{"d":3.0,"e":"batch_run","s":"00112233445566ff","t":12},)"
            R"({"e":"scan_run","s":"00112233445566ff","t":40}],"installId":"0123456789abcdef0123456789abcdef",)"
            R"("os":"linux","version":"0.6.0"})");
  CrashReport report{"boom \"x\"", "src/a.cpp:1:2", "main", "frame 0\nframe 1"};
  // Quotes and line breaks are escaped, so the body stays on one line; in the raw string \n is a
  // backslash and an n.
  EXPECT_EQ(crash_upload_body(kContext, report),
            R"({"app":"nuvrel","backtrace":"frame 0\nframe 1","installId":"0123456789abcdef0123456789abcdef",)"
            R"("location":"src/a.cpp:1:2","message":"boom \"x\"","os":"linux","thread":"main","version":"0.6.0"})");
}

TEST(TelemetryUpload, PostsTheBodyWithOnlyOurContentTypeHeader) {
  TestHttpServer server([](const TestRequest&) {
    TestReply reply = answer(202);
    reply.body = R"({"ignored":1})";
    return reply;
  });
  UploadClient client = make_client();
  // Large enough that a client would otherwise ask to "Expect: 100-continue".
  std::string body = R"({"app":"nuvrel","pad":")" + std::string(4000, 'p') + "\"}";
  EXPECT_EQ(client.post_json(server.base_url() + "/api/telemetry", body), 202);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/telemetry");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_FALSE(requests[0].header("User-Agent"));
  EXPECT_FALSE(requests[0].header("Expect"));
  EXPECT_FALSE(requests[0].header("Authorization"));
  std::vector<std::string> names;
  // Names are kept in the case they were sent. Comparing the full list also catches headers the
  // single checks above do not ask for.
  for (const auto& line : requests[0].lines) names.push_back(line.substr(0, line.find(':')));
  // What the library adds by itself, and our content type.
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("Host", "Accept", "content-type", "Content-Length"));
}

TEST(TelemetryUpload, JudgesTheStatusLineOnly) {
  struct Case {
    int status;
    bool delivered;
  };
  // 299 and 301 mark the upper border of delivered. A redirect is not followed: its 301 comes back
  // as the result.
  const Case cases[] = {{200, true}, {202, true}, {299, true}, {301, false}, {400, false},
                        {404, false}, {500, false}, {503, false}};
  for (const auto& c : cases) {
    TestHttpServer server([&](const TestRequest&) {
      // A body that never ends: the client must not wait for it.
      TestReply reply = answer(c.status);
      reply.body = "partial";
      reply.stall_after = 3;
      return reply;
    });
    // The limit of 2 s lies above the 1 s checked below, so a client waiting for the rest of the
    // body would fail the check, not pass by timing out.
    UploadClient client = make_client(2s);
    auto before = std::chrono::steady_clock::now();
    auto status = client.post_json(server.base_url() + "/api/crash", "{}");
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(batch_delivered(status), c.delivered) << c.status;
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << c.status;
    server.stop();
  }
}

TEST(TelemetryUpload, NoAnswerWithoutAConnectionOrInTime) {
  TestHttpServer silent([](const TestRequest&) {
    TestReply reply;
    reply.stall_before_head = true;
    return reply;
  });
  UploadClient client = make_client(300ms);
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(client.post_json(silent.base_url() + "/api/telemetry", "{}"), std::nullopt);
  // curl keeps the time on its own clock in whole milliseconds, so it can
  // give up a fraction of one before ours shows 300 (299.5 ms seen on a
  // busy machine); it must not give up much sooner.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 295ms);
  // A single request shows that the timed-out post was not tried again.
  EXPECT_EQ(silent.requests().size(), 1u);
  silent.stop();

  std::string closed = "http://127.0.0.1:" + std::to_string(nuvrel::testing::closed_local_port());
  EXPECT_EQ(client.post_json(closed + "/api/telemetry", "{}"), std::nullopt);
  // curl by itself guesses a scheme when there is none and can speak ftp, so both have to be ruled
  // out.
  for (std::string bad : {"", "/api/telemetry", "127.0.0.1/api/telemetry", "ftp://127.0.0.1/api/telemetry"}) {
    EXPECT_EQ(client.post_json(bad, "{}"), std::nullopt) << bad;
  }
}

class CertificateCheck : public nuvrel::testing::TempFolderTest {};

TEST_F(CertificateCheck, AServerOutsideTheSystemsTrustGetsNoRequest) {
  std::filesystem::create_directories(root_ / "served");
  nuvrel::testing::TestHttpsServer server(root_ / "tls", root_ / "served");
  UploadClient client = make_client(5s);
  // A client that did not check the certificate would get some status here.
  EXPECT_EQ(client.post_json(server.base_url() + "/api/telemetry", "{}"), std::nullopt);
}

TEST(TelemetryApiBase, TheVariableAsItStandsElseTheService) {
  unsetenv("MARLOWICK_API_BASE");
  EXPECT_EQ(telemetry_api_base(), "https://marlowick.com");
  for (const char* value : {"http://127.0.0.1:9/", "", " http://x "}) {
    // An empty value counts as set and is returned as it is, which the worker tests use to make
    // uploads impossible.
    setenv("MARLOWICK_API_BASE", value, 1);
    EXPECT_EQ(telemetry_api_base(), value);
  }
  setenv("MARLOWICK_API_BASE", "http://\xff", 1);
  // A value that is not UTF-8 counts as unset.
  EXPECT_EQ(telemetry_api_base(), "https://marlowick.com");
  unsetenv("MARLOWICK_API_BASE");
}

}  // namespace
}  // namespace nuvrel::telemetry
