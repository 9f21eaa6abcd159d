// One connection carrying many requests at once, as a busy assistant sends
// them: every request is answered exactly once, in the order sent, and bad
// lines among them disturb nothing. (bench/mcp_load.py runs the same mix at
// ten times the size and prints the server's memory.)
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mcp/tests/server_process.h"

namespace nuvrel::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kDevModels = fs::path(NUVREL_SOURCE_DIR) / "spike" / "models" / "nuvrel";

// What the answer to one line must be.
enum class Answer { kNone, kResult, kToolResult, kToolError, kParseError, kMethodNotFound, kInvalidParams };

struct Line {
  std::string text;
  int id;  // 0: answered with a null id, or not at all
  Answer answer;
};

std::vector<Line> mixed_requests(int count, const std::vector<fs::path>& texts) {
  std::vector<Line> lines;
  for (int i = 0; i < count; ++i) {
    const int id = i + 1;
    switch (i % 10) {
      case 0:
      case 1:
        lines.push_back({json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/list"}}.dump(), id, Answer::kResult});
        break;
      case 2:
      case 3:
      case 4: {
        const json call = {{"name", "detect_pii"}, {"arguments", {{"path", texts[i % texts.size()].native()}}}};
        lines.push_back({json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", call}}.dump(), id,
                         Answer::kToolResult});
        break;
      }
      case 5:
        lines.push_back({fmt::format(R"({{"jsonrpc": "2.0", "id": {}, "method": )", id), 0, Answer::kParseError});
        break;
      case 6:
        lines.push_back({json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "no/such"}}.dump(), id, Answer::kMethodNotFound});
        break;
      case 7: {
        const json call = {{"name", "no_such_tool"}, {"arguments", json::object()}};
        lines.push_back({json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", call}}.dump(), id,
                         Answer::kInvalidParams});
        break;
      }
      case 8: {
        const json call = {{"name", "detect_pii"}, {"arguments", {{"path", "/nonexistent/file.txt"}}}};
        lines.push_back({json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", call}}.dump(), id,
                         Answer::kToolError});
        break;
      }
      default:
        lines.push_back({R"({"jsonrpc": "2.0", "method": "notifications/initialized"})", 0, Answer::kNone});
        break;
    }
  }
  return lines;
}

TEST(McpLoad, EveryRequestOfAThousandIsAnsweredOnceAndInOrder) {
  char pattern[] = "/tmp/nuvrel-mcp-load-XXXXXX";
  const fs::path scratch = ::mkdtemp(pattern);
  std::vector<fs::path> texts;
  for (const char* text : {"Alice Smith met Bob Jones of Acme Corp.", "Write to alice.smith@example.com today.",
                           "Her SSN 078-05-1120 is on file.", "Nothing to report."}) {
    texts.push_back(scratch / fmt::format("text{}.txt", texts.size()));
    std::ofstream(texts.back()) << text << "\n";
  }
  const std::vector<Line> lines = mixed_requests(1000, texts);

  testing::ServerProcess server({{"NUVREL_MODEL_DIR", kDevModels.native()}});
  // Written from a thread of its own: the server's answers must be read while
  // the requests are still going in, or both sides would wait on full pipes.
  std::thread writer([&] {
    std::string all;
    for (const Line& line : lines) all += line.text + "\n";
    server.write(all);
    server.close_input();
  });
  size_t answered = 0;
  for (const Line& line : lines) {
    if (line.answer == Answer::kNone) continue;
    const auto text = server.read_line();
    ASSERT_TRUE(text) << "no answer to " << line.text << " after " << answered << " answers";
    ++answered;
    const json answer = json::parse(*text);
    SCOPED_TRACE(line.text + "\n -> " + *text);
    if (line.id == 0) {
      EXPECT_TRUE(answer["id"].is_null());
    } else {
      EXPECT_EQ(answer["id"], line.id);
    }
    switch (line.answer) {
      case Answer::kResult:
        EXPECT_EQ(answer["result"]["tools"].size(), 2u);
        break;
      case Answer::kToolResult:
        EXPECT_EQ(answer["result"]["isError"], false);
        break;
      case Answer::kToolError:
        EXPECT_EQ(answer["result"]["isError"], true);
        break;
      case Answer::kParseError:
        EXPECT_EQ(answer["error"]["code"], -32700);
        break;
      case Answer::kMethodNotFound:
        EXPECT_EQ(answer["error"]["code"], -32601);
        break;
      case Answer::kInvalidParams:
        EXPECT_EQ(answer["error"]["code"], -32602);
        break;
      case Answer::kNone:
        break;
    }
  }
  writer.join();
  EXPECT_EQ(server.finish(), 0);
  EXPECT_EQ(server.rest_of_output(), "") << "answers beyond the requests";
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace nuvrel::mcp
