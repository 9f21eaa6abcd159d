/*
 * Checks the version rules as plain functions, then runs the whole check against a local HTTP
 * server. The fixture points MARLOWICK_API_BASE at that server, whose handler returns what reply_
 * holds at that moment, so a case sets reply_ first and only then calls update_check_task.
 * Failures are compared by their text, which must name the maker's host even though a local server
 * was asked.
 */
#include "desktop/services/update_check.h"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop_test_support.h"
#include "test_support/test_http_server.h"

namespace nuvrel::desktop {
namespace {

using nuvrel::testing::TestHttpServer;
using nuvrel::testing::TestReply;
using nuvrel::testing::TestRequest;
using ::testing::StartsWith;

// The long numbers sit on either side of the uint64_t limit: 18446744073709551615 is its largest
// value and parses, one more overflows and is refused. White space is trimmed only around the
// whole text, so "1. 2.3" fails on its second part. Leading zeros are harmless because the parts
// are compared as numbers.
TEST(ParseVersion, AcceptsOnlyDottedTriples) {
  struct Case {
    std::string text;
    std::optional<Version> expected;
  };
  const Case cases[] = {
      {"1.2.3", Version{1, 2, 3}},
      {"  1.2.3\n", Version{1, 2, 3}},
      {"\u00A01.2.3\u3000", Version{1, 2, 3}},
      {"01.002.3", Version{1, 2, 3}},
      {"+1.2.3", Version{1, 2, 3}},
      {"1.+2.+3", Version{1, 2, 3}},
      {"18446744073709551615.0.0", Version{18446744073709551615u, 0, 0}},
      {"18446744073709551616.0.0", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"", std::nullopt},
      {"1..3", std::nullopt},
      {"1.-2.3", std::nullopt},
      {"++1.2.3", std::nullopt},
      {"+.2.3", std::nullopt},
      {"1. 2.3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.expected) << '"' << c.text << '"';
}

// "0.10.0" against "0.9.0" is the case that a comparison as text would get wrong. The two flags
// are independent: with latest 0.6.0 and minimum 0.6.1, version 0.6.0 has no update available and
// is still no longer supported. A version that does not parse on either side leaves its flag
// false.
TEST(UpdateInfo, ComparesVersionsAsNumbers) {
  struct Case {
    std::optional<std::string> latest;
    std::optional<std::string> min_supported;
    std::string own;
    bool available;
    bool required;
  };
  const Case cases[] = {
      {"0.7.0", "0.5.0", "0.6.0", true, false},
      {"0.6.0", "0.6.1", "0.6.0", false, true},
      {"1.0", std::nullopt, "0.6.0", false, false},
      {"0.10.0", std::nullopt, "0.9.0", true, false},
      {"1.0.0", "1.0.0", "0.6.0", true, true},
      {std::nullopt, std::nullopt, "0.6.0", false, false},
      {"9.9.9", "9.9.9", "not a version", false, false},
  };
  for (const auto& c : cases) {
    UpdateManifest manifest;
    manifest.latest = c.latest;
    manifest.minSupported = c.min_supported;
    auto info = update_info(manifest, c.own);
    EXPECT_EQ(info.updateAvailable, c.available) << c.latest.value_or("null") << " vs " << c.own;
    EXPECT_EQ(info.updateRequired, c.required) << c.min_supported.value_or("null") << " vs " << c.own;
  }
}

// Serves the current reply_ to each request. reply_ is declared before server_ so that it is built
// first and destroyed last: the handler reads it through the captured this for as long as the
// server lives.
class UpdateCheck : public testing::UserFoldersTest {
 protected:
  UpdateCheck() : server_([this](const TestRequest&) { return reply_; }) {}
  void SetUp() override {
    testing::UserFoldersTest::SetUp();
    // The last argument replaces a value already in the environment, so a base address set by the
    // developer or by an earlier test does not leak in.
    setenv("MARLOWICK_API_BASE", server_.base_url().c_str(), 1);
  }
  TestReply reply_;
  TestHttpServer server_;
};

TEST_F(UpdateCheck, AnswersFromTheManifest) {
  struct Case {
    std::string body;
    std::string expected;
  };
  // The expected texts are compared byte for byte, which also fixes the order of the members. They
  // show that an absent member and a null one both come out as null, and that an unknown member
  // such as "extra" is dropped.
  const Case cases[] = {
      {R"({"latest": "0.7.0", "minSupported": "0.5.0"})",
       R"({"latest":"0.7.0","url":null,"notes":null,"updateAvailable":true,"updateRequired":false})"},
      {R"({"latest": "0.6.0", "minSupported": "0.6.1", "url": "https://x/dl", "notes": "fixes", "extra": [1]})",
       R"({"latest":"0.6.0","url":"https://x/dl","notes":"fixes","updateAvailable":false,"updateRequired":true})"},
      {"{}", R"({"latest":null,"url":null,"notes":null,"updateAvailable":false,"updateRequired":false})"},
      {R"({"latest": null})", R"({"latest":null,"url":null,"notes":null,"updateAvailable":false,"updateRequired":false})"},
  };
  for (const auto& c : cases) {
    reply_.body = c.body;
    auto info = update_check_task("0.6.0");
    ASSERT_TRUE(info) << c.body << ": " << error_text(info.error());
    EXPECT_EQ(update_info_json(*info).dump(), c.expected);
  }
  // The target is matched whole, so the path and the platform word are both part of what is
  // tested.
  EXPECT_EQ(server_.requests().back().target, "/api/updates/nuvrel?platform=linux");
}

TEST_F(UpdateCheck, FailuresNameTheMakersHost) {
  struct Case {
    const char* what;
    TestReply reply;
    std::string message;  // the whole text, or its start when it ends in "..."
  };
  auto reply = [](int status, std::string reason, std::string body) {
    TestReply r;
    r.status = status;
    r.reason = std::move(reason);
    r.body = std::move(body);
    return r;
  };
  // Announces 100 bytes for a 19-byte body and breaks off after 5. The head with status 200 has
  // arrived by then, so the failure counts as an unexpected response and not as an unreachable
  // host.
  TestReply dropped = reply(200, "OK", R"({"latest": "0.7.0"})");
  dropped.content_length = 100;
  dropped.drop_after = 5;
  const Case cases[] = {
      {"503", reply(503, "Service Unavailable", "{}"), "update check failed (503 Service Unavailable)"},
      {"404", reply(404, "Not Found", ""), "update check failed (404 Not Found)"},
      {"redirect without target", reply(302, "Found", ""), "update check failed (302 Found)"},
      {"not JSON", reply(200, "OK", "<html>"), "unexpected response from marlowick.com: error decoding response body"},
      {"a number", reply(200, "OK", "42"), "unexpected response from marlowick.com: error decoding response body"},
      {"a text", reply(200, "OK", R"("0.7.0")"),
       "unexpected response from marlowick.com: error decoding response body"},
      {"member twice", reply(200, "OK", R"({"latest": "0.7.0", "latest": "0.8.0"})"),
       "unexpected response from marlowick.com: error decoding response body"},
      {"member of another type", reply(200, "OK", R"({"latest": 7})"),
       "unexpected response from marlowick.com: error decoding response body"},
      {"body cut short", dropped, "unexpected response from marlowick.com: ..."},
  };
  for (const auto& c : cases) {
    reply_ = c.reply;
    auto info = update_check_task("0.6.0");
    ASSERT_FALSE(info) << c.what;
    // Only the start is compared where the rest of the text comes from the HTTP client; the three
    // dots are cut off before matching.
    if (c.message.ends_with("...")) {
      EXPECT_THAT(error_text(info.error()), StartsWith(c.message.substr(0, c.message.size() - 3))) << c.what;
    } else {
      EXPECT_EQ(error_text(info.error()), c.message) << c.what;
    }
  }
}

// The check runs at every start: an answer of any length, or one that never
// comes, must not hold it (or the program's memory) for long.
TEST_F(UpdateCheck, HugeOrStalledAnswersAreGivenUp) {
  const std::string manifest = R"({"latest": "0.7.0"})";
  // Pads with spaces, since white space after a JSON value is still valid: the body at exactly
  // 262144 bytes must parse, and one byte more must fail for its length alone. The size must not
  // be below that of the manifest, or the subtraction wraps around.
  auto padded = [&](size_t size) { return manifest + std::string(size - manifest.size(), ' '); };
  TestReply at_bound;
  at_bound.body = padded(kUpdateManifestLimit);
  TestReply over_bound;
  over_bound.body = padded(kUpdateManifestLimit + 1);
  TestReply endless;  // announces 3 GB and keeps sending
  // The body sent is four times the limit, 1048576 bytes, and then stalls far short of the
  // announced length. The expected text is the one about length, so the check must give up at the
  // bound and not wait for the rest.
  endless.body = padded(4 * kUpdateManifestLimit);
  endless.content_length = 3'000'000'000;
  endless.stall_after = endless.body.size();
  TestReply silent;
  silent.stall_before_head = true;
  TestReply stops;
  stops.body = manifest;
  stops.content_length = 1000;
  stops.stall_after = 5;
  struct Case {
    const char* what;
    TestReply reply;
    std::string message;  // empty: the check answers
  };
  const Case cases[] = {
      {"at the bound", at_bound, ""},
      {"over the bound", over_bound,
       "unexpected response from marlowick.com: the answer is longer than 262144 bytes"},
      {"endless", endless, "unexpected response from marlowick.com: the answer is longer than 262144 bytes"},
      {"no answer", silent, "could not reach marlowick.com: ..."},
      {"stops mid-body", stops, "unexpected response from marlowick.com: ..."},
  };
  // Keeps the real settings except for the stall time, so that the two stalling cases end after
  // about a second. They differ in stage: no head at all reads as "could not reach", a stall
  // within the body as "unexpected response".
  HttpOptions quick = update_check_http_options();
  quick.stall_timeout = std::chrono::seconds(1);
  for (const auto& c : cases) {
    reply_ = c.reply;
    auto info = update_check_task("0.6.0", quick);
    if (c.message.empty()) {
      ASSERT_TRUE(info) << c.what << ": " << error_text(info.error());
      EXPECT_TRUE(info->updateAvailable) << c.what;
    } else if (c.message.ends_with("...")) {
      ASSERT_FALSE(info) << c.what;
      EXPECT_THAT(error_text(info.error()), StartsWith(c.message.substr(0, c.message.size() - 3))) << c.what;
    } else {
      ASSERT_FALSE(info) << c.what;
      EXPECT_EQ(error_text(info.error()), c.message) << c.what;
    }
  }
}

// The exit path sets the stop flag: a check waiting on a silent server ends.
TEST_F(UpdateCheck, StopFlagEndsAWaitingCheck) {
  reply_.stall_before_head = true;
  std::atomic<bool> stop{false};
  // Sets the flag only once the server has seen the request, so the check is already waiting when
  // it is told to stop. The check runs with its normal timeouts here, leaving the flag as the
  // quick way out.
  std::thread stopper([&] {
    server_.wait_for_requests(1);
    stop = true;
  });
  auto info = update_check_task("0.6.0", update_check_http_options(), &stop);
  stopper.join();
  ASSERT_FALSE(info);
}

TEST_F(UpdateCheck, UnreachableServerIsReportedAsTheMakersHost) {
  // An address that does not parse, a port where no server is expected and a scheme other than
  // HTTP must all be reported as a failed request under the maker's host, not under the address
  // that was tried.
  const char* bases[] = {"not a valid address", "http://127.0.0.1:1", "ftp://127.0.0.1/"};
  for (const char* base : bases) {
    setenv("MARLOWICK_API_BASE", base, 1);
    auto info = update_check_task("0.6.0");
    ASSERT_FALSE(info) << base;
    EXPECT_THAT(error_text(info.error()), StartsWith("could not reach marlowick.com: ")) << base;
  }
  // With the variable unset the built-in address must come back. The second value ends in a slash
  // to show that nothing is trimmed from it.
  unsetenv("MARLOWICK_API_BASE");
  EXPECT_EQ(api_base_url(), "https://marlowick.com");
  setenv("MARLOWICK_API_BASE", "http://host/", 1);
  EXPECT_EQ(api_base_url(), "http://host/") << "used unchanged";
}

}  // namespace
}  // namespace nuvrel::desktop
