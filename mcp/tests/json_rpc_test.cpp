// The JSON-RPC loop of the real server, driven through its standard input and
// output. None of these requests needs a model.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/json_rpc.h"
#include "mcp/tests/server_process.h"
#include "test_support/temp_folder.h"

namespace nuvrel::mcp::testing {
namespace {

// Kept as a literal of its own, so a changed word in the server's instructions fails the
// initialize cases. It must stay above `kCases`, whose initialiser reads it, because statics of
// one file are initialised in order of definition.
const std::string kInstructions =
    "Marlowick Nuvrel finds and redacts personal information (PII) in documents, entirely on this machine. "
    "Nothing is uploaded. Supports txt, md, csv, pdf, docx, and images (png/jpg, via built-in OCR). Pass "
    "absolute file paths. The first call loads the models and can take a few seconds.";

// The catalogue as a client reads it, written out by hand: key order at every
// level, tool order and every text are part of the contract.
const std::string kToolsList =
    R"({"id":7,"jsonrpc":"2.0","result":{"tools":[)"
    R"({"description":"Scan a document for personal information (names, addresses, phone numbers, emails, IDs, )"
    R"(financial and medical details, ...). Returns the detected entities as JSON with byte offsets, labels, )"
    R"(categories, and confidences. Nothing is modified or uploaded.",)"
    R"("inputSchema":{"properties":{)"
    R"("categories":{"description":"PII categories to look for: name, organization, address, date, phone, email, )"
    R"(gov_id, financial, medical, ip. Omit for all.","items":{"type":"string"},"type":"array"},)"
    R"("path":{"description":"Absolute path of the document (txt, md, csv, pdf, docx, png, jpg).","type":"string"},)"
    R"("threshold":{"description":"Minimum confidence 0-1. Default 0.3.","type":"number"}},)"
    R"("required":["path"],"type":"object"},"name":"detect_pii"},)"
    R"({"description":"Write a redacted copy of a document: every entity at or above the confidence threshold is )"
    R"(permanently removed (true redaction, not a black box over selectable text). Returns the output path and a )"
    R"(summary. The original file is never modified.",)"
    R"("inputSchema":{"properties":{)"
    R"("categories":{"description":"PII categories to look for: name, organization, address, date, phone, email, )"
    R"(gov_id, financial, medical, ip. Omit for all.","items":{"type":"string"},"type":"array"},)"
    R"("output_path":{"description":"Where to write the redacted copy. Default: '<name> (redacted).<ext>' next )"
    R"(to the original.","type":"string"},)"
    R"("path":{"description":"Absolute path of the document (txt, md, csv, pdf, docx, png, jpg).","type":"string"},)"
    R"("threshold":{"description":"Minimum confidence 0-1. Default 0.3.","type":"number"}},)"
    R"("required":["path"],"type":"object"},"name":"redact_document"}]}})"
    "\n";

// `id` is pasted in as raw JSON, so `1` comes out as a number and a text id would have to bring
// its own quotes. `version` lands between quotes unescaped and must hold nothing that JSON
// escapes. The line feed at the end is what separates this answer from the next.
std::string initialize_answer(const std::string& id, const std::string& version) {
  return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)" +
         R"("instructions":")" + kInstructions + R"(","protocolVersion":")" + version +
         R"(","serverInfo":{"name":"marlowick-nuvrel","version":"0.1.0"}}})" + "\n";
}

// A failed tool call is still a JSON-RPC result, marked by `isError`, not an `error` member.
// `escaped_text` must already be in its JSON form: a line feed is passed in as a backslash and an
// n.
std::string tool_error(const std::string& id, const std::string& escaped_text) {
  return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"content":[{"text":")" + escaped_text +
         R"(","type":"text"}],"isError":true}})" + "\n";
}

// One whole session: `input` goes to a server of its own, so ids may repeat between cases and no
// case sees what another left behind.
struct Case {
  const char* name;
  std::string input;
  std::string output;  // all of standard output, exactly
};

// Error columns count from 1. In the two-object case the first object fills columns 1 to 24 and a
// space 25, so the second brace is at 26. Leading spaces are dropped before counting: the stray C3
// is the 32nd byte of its line but is reported at column 30. The 129th level of nesting is what
// fails: the plain run of brackets stops at column 129, while behind the 33 bytes that open the
// request object the 128th bracket, at 33 + 128 = 161, is already level 129.
const Case kCases[] = {
    {"BlankAndWhiteSpaceLinesAreSkipped", "\n   \t \n \r\n\xC2\xA0\xE3\x80\x80\n\xE2\x80\xA8", ""},
    {"NonObjectsAndEmptyObjectsGetNoAnswer",
     "[1,2]\n42\n\"ping\"\nnull\n{}\n  {  }  \n[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]\n", ""},
    {"TwoObjectsOnOneLineAreAParseError", "{\"id\":1,\"method\":\"ping\"} {\"id\":2,\"method\":\"ping\"}\n",
     R"({"error":{"code":-32700,"message":"parse error: syntax error while parsing value - unexpected '{'; )"
     R"(expected end of input at line 1, column 26"},"id":null,"jsonrpc":"2.0"})"
     "\n"},
    {"ParseErrorNamesLineAndColumnAndTheLoopGoesOn", "{\"id\":1,\n{\"id\":2,\"method\":\"ping\"}\n",
     R"({"error":{"code":-32700,"message":"parse error: syntax error while parsing object key - unexpected end )"
     R"(of input; expected string literal at line 1, column 9"},"id":null,"jsonrpc":"2.0"})"
     "\n"
     R"({"id":2,"jsonrpc":"2.0","result":{}})"
     "\n"},
    {"NotificationsAreNeverAnswered",
     "{\"jsonrpc\":\"2.0\",\"method\":\"ping\"}\n{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"ping\"}\n"
     "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n{\"method\":\"no/such\"}\n",
     ""},
    {"PingWithTextIdAnswersAnEmptyResultInKeyOrder", "{\"method\":\"ping\",\"jsonrpc\":\"2.0\",\"id\":\"abc\"}\n",
     R"({"id":"abc","jsonrpc":"2.0","result":{}})"
     "\n"},
    {"IdsOfEveryKindAreEchoed",
     "{\"id\":{\"z\":1,\"a\":[true,null]},\"method\":\"ping\"}\n{\"id\":[1,\"two\"],\"method\":\"ping\"}\n"
     "{\"id\":false,\"method\":\"ping\"}\n{\"id\":1.5,\"method\":\"ping\"}\n{\"id\":-7,\"method\":\"ping\"}\n"
     "{\"id\":18446744073709551615,\"method\":\"ping\"}\n{\"id\":\"\\u00e9\\n\",\"method\":\"ping\"}\n",
     R"({"id":{"a":[true,null],"z":1},"jsonrpc":"2.0","result":{}})"
     "\n"
     R"({"id":[1,"two"],"jsonrpc":"2.0","result":{}})"
     "\n"
     R"({"id":false,"jsonrpc":"2.0","result":{}})"
     "\n"
     R"({"id":1.5,"jsonrpc":"2.0","result":{}})"
     "\n"
     R"({"id":-7,"jsonrpc":"2.0","result":{}})"
     "\n"
     R"({"id":18446744073709551615,"jsonrpc":"2.0","result":{}})"
     "\n"
     "{\"id\":\"\xC3\xA9\\n\",\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
    {"InitializeEchoesAnyTextVersion",
     "{\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2024-11-05\",\"capabilities\":{}}}\n"
     "{\"id\":2,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"not a version\"}}\n",
     initialize_answer("1", "2024-11-05") + initialize_answer("2", "not a version")},
    {"InitializeDefaultsTheVersion",
     "{\"id\":1,\"method\":\"initialize\"}\n{\"id\":2,\"method\":\"initialize\",\"params\":{\"protocolVersion\":5}}\n"
     "{\"id\":3,\"method\":\"initialize\",\"params\":[\"2024-11-05\"]}\n",
     initialize_answer("1", "2025-06-18") + initialize_answer("2", "2025-06-18") +
         initialize_answer("3", "2025-06-18")},
    {"ToolsListIsTheCatalogue", "{\"id\":7,\"method\":\"tools/list\",\"params\":{\"cursor\":\"x\"}}\n", kToolsList},
    {"EmptyPromptAndResourceLists",
     "{\"id\":1,\"method\":\"prompts/list\"}\n{\"id\":2,\"method\":\"resources/list\",\"params\":null}\n",
     R"({"id":1,"jsonrpc":"2.0","result":{"prompts":[]}})"
     "\n"
     R"({"id":2,"jsonrpc":"2.0","result":{"resources":[]}})"
     "\n"},
    {"UnknownMethodsAreAnswered",
     "{\"id\":1,\"method\":\"tools/lis\"}\n{\"id\":2,\"method\":5}\n{\"id\":3}\n{\"id\":4,\"method\":\"Ping\"}\n",
     R"({"error":{"code":-32601,"message":"method not found: tools/lis"},"id":1,"jsonrpc":"2.0"})"
     "\n"
     R"({"error":{"code":-32601,"message":"method not found: "},"id":2,"jsonrpc":"2.0"})"
     "\n"
     R"({"error":{"code":-32601,"message":"method not found: "},"id":3,"jsonrpc":"2.0"})"
     "\n"
     R"({"error":{"code":-32601,"message":"method not found: Ping"},"id":4,"jsonrpc":"2.0"})"
     "\n"},
    {"UnknownToolsAreInvalidParams",
     "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"arguments\":{}}}\n"
     "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"Detect_pii\"}}\n"
     "{\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":5}}\n{\"id\":4,\"method\":\"tools/call\"}\n",
     R"({"error":{"code":-32602,"message":"unknown tool: "},"id":1,"jsonrpc":"2.0"})"
     "\n"
     R"({"error":{"code":-32602,"message":"unknown tool: Detect_pii"},"id":2,"jsonrpc":"2.0"})"
     "\n"
     R"({"error":{"code":-32602,"message":"unknown tool: "},"id":3,"jsonrpc":"2.0"})"
     "\n"
     R"({"error":{"code":-32602,"message":"unknown tool: "},"id":4,"jsonrpc":"2.0"})"
     "\n"},
    {"ToolCallWithoutOrWithNullArgumentsReachesTheHandler",
     "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"detect_pii\"}}\n"
     "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"redact_document\",\"arguments\":null}}\n",
     tool_error("1", "missing required argument: path") + tool_error("2", "missing required argument: path")},
    {"ToolTextWithLineFeedsStaysOnOneLine",
     "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"detect_pii\",\"arguments\":{\"path\":"
     "\"/no/such\\nfile\\u0000.txt\"}}}\n",
     tool_error("1", R"(file not found: /no/such\nfile\u0000.txt)")},
    {"CarriageReturnLineEndsAndALastLineWithoutLineFeed",
     "{\"id\":1,\"method\":\"ping\"}\r\n{\"id\":2,\"method\":\"ping\"}",
     R"({"id":1,"jsonrpc":"2.0","result":{}})"
     "\n"
     R"({"id":2,"jsonrpc":"2.0","result":{}})"
     "\n"},
    {"InvalidUtf8IsAParseErrorAndTheLoopReadsOn",
     "{\"id\":1,\"method\":\"ping\"}\n\xFF\n  {\"id\":2,\"method\":\"ping\",\"x\":\"\xC3\"}\n{\"id\":3,\"method\":\"ping\"}\n",
     R"({"id":1,"jsonrpc":"2.0","result":{}})"
     "\n"
     R"({"error":{"code":-32700,"message":"parse error: invalid UTF-8 at line 1, column 1"},"id":null,"jsonrpc":"2.0"})"
     "\n"
     R"({"error":{"code":-32700,"message":"parse error: invalid UTF-8 at line 1, column 30"},"id":null,"jsonrpc":"2.0"})"
     "\n"
     R"({"id":3,"jsonrpc":"2.0","result":{}})"
     "\n"},
    {"DeepNestingIsAParseErrorNotACrash",
     std::string(100000, '[') + "\n{\"id\":1,\"method\":\"ping\",\"params\":" + std::string(128, '[') +
         std::string(128, ']') + "}\n",
     R"({"error":{"code":-32700,"message":"parse error: recursion limit exceeded at line 1, column 129"},)"
     R"("id":null,"jsonrpc":"2.0"})"
     "\n"
     R"({"error":{"code":-32700,"message":"parse error: recursion limit exceeded at line 1, column 161"},)"
     R"("id":null,"jsonrpc":"2.0"})"
     "\n"},
};

// googletest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the bytes of the struct instead of the case's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class JsonRpcLoop : public ::testing::TestWithParam<Case> {};

TEST_P(JsonRpcLoop, AnswersExactly) {
  const Case& c = GetParam();
  const Transcript t = run_server(c.input);
  EXPECT_EQ(t.output, c.output);
  EXPECT_TRUE(WIFEXITED(t.status) && WEXITSTATUS(t.status) == 0) << "status " << t.status;
  // A successful model load writes a line to standard error, so this also shows that no case got
  // as far as loading one.
  EXPECT_EQ(t.error, "");
}

// The case names become part of the test names, which googletest requires to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, JsonRpcLoop, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers come one per request, in order, each flushed as it is made: the
// client can wait for each before sending the next.
TEST(JsonRpcSession, EachAnswerArrivesBeforeTheNextRequest) {
  ServerProcess server;
  for (int id = 1; id <= 3; ++id) {
    server.write("{\"id\":" + std::to_string(id) + ",\"method\":\"ping\"}\n");
    // The input is still open here, so a server that held its answers back until end of input
    // would leave read_line waiting for its 60 seconds and giving nullopt. The expected text has
    // no line feed because read_line strips it.
    EXPECT_EQ(server.read_line(), "{\"id\":" + std::to_string(id) + ",\"jsonrpc\":\"2.0\",\"result\":{}}");
  }
  const int status = server.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A ping request of exactly `line_bytes` bytes before its line feed. The bare request with id 1 is
// 33 bytes, so ping(1, 100) inserts 67 fillers in front of the closing quote and brace.
// `line_bytes` must not be below the bare length, since the unsigned difference would wrap to a
// huge count.
std::string ping(size_t id, size_t line_bytes) {
  std::string line = "{\"id\":" + std::to_string(id) + ",\"method\":\"ping\",\"pad\":\"\"}";
  line.insert(line.size() - 2, line_bytes - line.size(), 'x');
  return line + "\n";
}

std::string ping_answer(size_t id) { return "{\"id\":" + std::to_string(id) + ",\"jsonrpc\":\"2.0\",\"result\":{}}\n"; }

// Lines up to the limit are read; a longer one is answered with a parse
// error and skipped to its line feed (or the end of input), and the loop
// reads on after it.
TEST(JsonRpcSession, ALineLongerThanTheLimitIsRefusedAndSkipped) {
  // The limit is spelled out as a number (4 x 1024 x 1024) while the requests below use
  // `kMaxLineBytes`, so a changed constant needs a changed text here.
  const std::string refused =
      R"({"error":{"code":-32700,"message":"parse error: line longer than the limit of 4194304 bytes"},)"
      R"("id":null,"jsonrpc":"2.0"})"
      "\n";
  ServerProcess server;
  // Exactly at the limit, since the line feed is not counted. The six answers are short enough to
  // sit unread in the output pipe while these megabytes go in, so no second thread is needed to
  // read them.
  server.write(ping(1, kMaxLineBytes));
  server.write(ping(2, kMaxLineBytes + 1));
  server.write(ping(3, 100));
  // White space counts towards the limit even though it would be skipped in a short line: the
  // well-formed request behind it is lost with the rest of its line, and there is one refusal,
  // with no answer for id 4.
  server.write(std::string(3 * kMaxLineBytes / 2, ' ') + ping(4, 100));
  server.write(ping(5, 100));
  // No line feed follows, so this line is ended by the end of input, which finish() brings about
  // by closing the pipe.
  server.write(std::string(kMaxLineBytes + 10, '{'));
  const int status = server.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(server.rest_of_output(), ping_answer(1) + refused + ping_answer(3) + refused + ping_answer(5) + refused);
}

// When nobody reads the answers any more, the server ends at once, though
// its input is still open.
TEST(JsonRpcSession, ClosedOutputEndsTheServer) {
  ServerProcess server;
  server.write(ping(1, 100));
  // Waiting for the first answer makes sure the server is in its loop before the output goes away;
  // substr drops the line feed that read_line has already removed.
  EXPECT_EQ(server.read_line(), ping_answer(1).substr(0, ping_answer(1).size() - 1));
  server.close_output();
  // wait_exit leaves the input open, unlike finish(), whose end of input would end the server
  // anyway and prove nothing. The one request is already answered, so there is no answer left
  // whose failed write could tell the server that the pipe is closed.
  const auto status = server.wait_exit(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "still running";
  // The child starts with SIGPIPE at its default action, so a server ended by that signal would
  // fail here.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

// The models answer from the checkout's development folder; a text of a few
// megabytes keeps them busy for many seconds.
class JsonRpcWork : public nuvrel::testing::TempFolderTest {
 protected:
  // The path is pasted in without JSON escaping, so it must not contain a quote or a backslash.
  std::string detect_request(int id, const std::filesystem::path& file) {
    return "{\"id\":" + std::to_string(id) +
           R"(,"method":"tools/call","params":{"name":"detect_pii","arguments":{"path":")" + file.string() +
           "\"}}}\n";
  }
};

// A client that goes away while a long call runs: the server stops the work
// and ends, rather than working on with nobody to answer.
TEST_F(JsonRpcWork, ClosedOutputStopsALongCall) {
  // The sentence below is 64 bytes long and the loop ends at 8 MiB, which is 131072 copies or
  // 8388608 bytes.
  std::string text;
  while (text.size() < (8u << 20)) text += "Jane Doe paid invoice 1042 at Kestrel Avenue on Monday morning. ";
  const auto file = root_ / "long.txt";
  nuvrel::testing::write_bytes(file, text);
  ServerProcess server;
  server.write(detect_request(1, file));
  // Still at work after two seconds: no answer yet.
  EXPECT_EQ(server.read_line(std::chrono::seconds(2)), std::nullopt);
  // The input stays open, so end of input cannot be what ends the server; the 15 seconds below are
  // what tells stopping the work from finishing it.
  server.close_output();
  const auto closed = std::chrono::steady_clock::now();
  const auto status = server.wait_exit(std::chrono::seconds(15));
  ASSERT_TRUE(status.has_value()) << "still working";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(15));
}

// A client that closes its input right after its last request still reads
// every answer, the slow ones included.
TEST_F(JsonRpcWork, InputClosedAfterTheLastRequestStillGetsEveryAnswer) {
  const auto file = root_ / "short.txt";
  nuvrel::testing::write_bytes(file, "Write to jane.doe@example.com today.\n");
  ServerProcess server;
  // One write puts the three lines into the pipe together, so the end of input can already be
  // waiting behind the last ping while the detection in the middle still runs.
  server.write(ping(1, 100) + detect_request(2, file) + ping(3, 100));
  server.close_input();
  const auto first = server.read_line();
  const auto second = server.read_line();
  const auto third = server.read_line();
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(*first + "\n", ping_answer(1));
  // The entity list is JSON inside a JSON string, so in the raw line its quotes still carry their
  // backslashes.
  EXPECT_NE(second->find(R"(\"text\": \"jane.doe@example.com\")"), std::string::npos) << *second;
  EXPECT_EQ(*third + "\n", ping_answer(3));
  const int status = server.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace nuvrel::mcp::testing
