// The tool handler: its pure helpers directly, and the argument checks
// through the real server.
#include "mcp/tool_calls.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mcp/tests/server_process.h"

namespace nuvrel::mcp {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

TEST(DefaultRedactedPath, SplitsAtTheLastDotAndKeepsTheFolder) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"/docs/report.final.pdf", "/docs/report.final (redacted).pdf"},
      {"/docs/notes", "/docs/notes (redacted)"},
      {"/docs/scan.PNG", "/docs/scan (redacted).PNG"},
      {"/docs/.bashrc", "/docs/.bashrc (redacted)"},
      {"/docs/.env.txt", "/docs/.env (redacted).txt"},
      {"/docs/trailing.", "/docs/trailing (redacted)."},
      {"/docs/..txt", "/docs/. (redacted).txt"},
      {"/in.folder/notes", "/in.folder/notes (redacted)"},
      {"relative.md", "relative (redacted).md"},
  };
  for (const Case& c : cases) EXPECT_EQ(default_redacted_path(c.input).native(), c.expected) << c.input;
}

TEST(ConfidenceJson, ShortestTextThatReadsBackAsTheSameFloat) {
  struct Case {
    float value;
    const char* expected;
  };
  const Case cases[] = {
      {0.97f, "0.97"},
      {1.0f, "1.0"},
      {0.3f, "0.3"},
      {0.0f, "0.0"},
      {0.85000002f, "0.85"},
      {0.30000001f + 1e-7f, "0.3000001"},
      {1e-5f, "1e-5"},
      {1.5e-7f, "1.5e-7"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    const std::string text = confidence_json(c.value);
    EXPECT_EQ(text, c.expected) << c.value;
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtof(text.c_str(), nullptr), c.value) << text;
    }
  }
}

TEST(EntityToJson, WritesThePrettyFormExactly) {
  const std::vector<Entity> entities = {
      {0, 10, "Jane \"J\" D", "person", CategoryKey::name, 0.97f, EntitySource::Ml},
      {20, 31, "x@y.example\n\xC3\xA9", "email", CategoryKey::email, 1.0f, EntitySource::Rule},
  };
  EXPECT_EQ(entity_to_json(entities).value(),
            "[\n"
            "  {\n"
            "    \"start\": 0,\n"
            "    \"end\": 10,\n"
            "    \"text\": \"Jane \\\"J\\\" D\",\n"
            "    \"label\": \"person\",\n"
            "    \"category\": \"name\",\n"
            "    \"confidence\": 0.97,\n"
            "    \"source\": \"ml\"\n"
            "  },\n"
            "  {\n"
            "    \"start\": 20,\n"
            "    \"end\": 31,\n"
            "    \"text\": \"x@y.example\\n\xC3\xA9\",\n"
            "    \"label\": \"email\",\n"
            "    \"category\": \"email\",\n"
            "    \"confidence\": 1.0,\n"
            "    \"source\": \"rule\"\n"
            "  }\n"
            "]");
  EXPECT_EQ(entity_to_json({}).value(), "[]");
  // And it is JSON that reads back to the same entities.
  const json back = json::parse(entity_to_json(entities).value());
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1]["text"], "x@y.example\n\xC3\xA9");
}

TEST(EntityToJson, TextThatIsNotUtf8IsTheWritersError) {
  const std::vector<Entity> entities = {{0, 1, "\xFF", "person", CategoryKey::name, 0.5f, EntitySource::Ml}};
  const auto text = entity_to_json(entities);
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().find("invalid UTF-8"), std::string::npos) << text.error();
}

TEST(KeepAboveThreshold, KeepsEqualAndAboveInOrder) {
  auto entity = [](float confidence) { return Entity{0, 1, "a", "person", CategoryKey::name, confidence}; };
  const std::vector<Entity> entities = {entity(0.5f), entity(0.3f), entity(std::nextafter(0.3f, 0.0f)),
                                        entity(0.9f)};
  auto confidences = [](const std::vector<Entity>& list) {
    std::vector<float> out;
    for (const Entity& e : list) out.push_back(e.confidence);
    return out;
  };
  EXPECT_EQ(confidences(keep_above_threshold(entities, 0.3f)), (std::vector<float>{0.5f, 0.3f, 0.9f}));
  EXPECT_EQ(keep_above_threshold(entities, -1.0f).size(), 4u);
  EXPECT_TRUE(keep_above_threshold(entities, 1.5f).empty());
}

TEST(ParseCategoryKey, AcceptsExactlyTheElevenKeys) {
  EXPECT_EQ(parse_category_key("gov_id").value(), CategoryKey::gov_id);
  EXPECT_EQ(parse_category_key("custom").value(), CategoryKey::custom);
  EXPECT_EQ(parse_category_key("Name").error(), "unknown category: Name");
  EXPECT_EQ(parse_category_key(" name").error(), "unknown category:  name");
  EXPECT_EQ(parse_category_key(5).error(), "unknown category: ");
  EXPECT_EQ(parse_category_key(nullptr).error(), "unknown category: ");
}

// A scratch folder for one test, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "nuvrel-mcp-test-XXXXXX").native();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path write(const std::string& name, const std::string& bytes) const {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  fs::path path_;
};

// Sends one tools/call and returns its result member.
json call_tool(testing::ServerProcess& server, const std::string& tool, const json& arguments) {
  static int next_id = 1;
  const int id = next_id++;
  json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}}}};
  if (!arguments.is_discarded()) request["params"]["arguments"] = arguments;
  server.write(request.dump() + "\n");
  const auto line = server.read_line(std::chrono::seconds(120));
  if (!line) return json("no answer");
  const json answer = json::parse(*line);
  EXPECT_EQ(answer["id"], id);
  return answer["result"];
}

// Argument faults are answered at once, in the order the handler checks
// them, before any model is looked for.
TEST(ToolArguments, FaultsAreAnsweredInCheckOrder) {
  ScratchFolder scratch;
  const std::string file = scratch.write("memo.txt", "Nothing here.").native();
  const std::string folder = scratch.path().native();
  const std::string missing = (scratch.path() / "missing.txt").native();
  struct Case {
    const char* tool;
    json arguments;  // discarded: no "arguments" member at all
    std::string text;
  };
  const Case cases[] = {
      {"detect_pii", json(json::value_t::discarded), "missing required argument: path"},
      {"detect_pii", json::object(), "missing required argument: path"},
      {"redact_document", json(nullptr), "missing required argument: path"},
      {"detect_pii", json::array({file}), "missing required argument: path"},
      {"detect_pii", {{"path", 5}}, "missing required argument: path"},
      {"detect_pii", {{"path", nullptr}, {"categories", {"Name"}}}, "missing required argument: path"},
      {"detect_pii", {{"path", folder}}, "file not found: " + folder},
      {"redact_document", {{"path", missing}, {"categories", {"Name"}}}, "file not found: " + missing},
      {"detect_pii", {{"path", ""}}, "file not found: "},
      {"detect_pii", {{"path", file + std::string(1, '\0') + "x"}}, "file not found: " + file + std::string(1, '\0') + "x"},
      {"detect_pii", {{"path", file}, {"categories", {"name", "Name"}}}, "unknown category: Name"},
      {"redact_document", {{"path", file}, {"categories", {"name", 5}}}, "unknown category: "},
      {"detect_pii", {{"path", file}, {"categories", {"ip", "address", "medical", "ssn"}}, {"threshold", "x"}},
       "unknown category: ssn"},
  };
  // No model folder can be reached from these: a load would show on
  // standard error, and the answers prove none was needed.
  testing::ServerProcess server({{"NUVREL_MODEL_DIR", scratch.path().native()}});
  for (const Case& c : cases) {
    const json result = call_tool(server, c.tool, c.arguments);
    EXPECT_EQ(result["isError"], true) << c.arguments.dump();
    EXPECT_EQ(result["content"][0]["text"], c.text) << c.arguments.dump();
  }
  EXPECT_EQ(server.finish(), 0);
  EXPECT_EQ(server.error_output(), "");
}

}  // namespace
}  // namespace nuvrel::mcp
