// The tool handler: its pure helpers directly, and the argument checks
// through the real server.
#include "mcp/tool_calls.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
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
  // Only the file name is split. The suffix goes in front of its last dot, so report.final.pdf
  // keeps `final` in the stem, and a dot in a folder name is ignored. A leading dot alone starts
  // no extension (.bashrc gets the suffix at its end), while in ..txt the second dot does, leaving
  // the stem `.`. A trailing dot counts as an empty extension and stays behind the suffix.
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
  // 0.85000002f is the same float as 0.85f, so the two-digit text is enough. Floats near 0.3 lie
  // about 3e-8 apart, so the value 1e-7 above needs seven digits. Whole numbers keep `.0`,
  // exponents have no padding zero, and NaN and infinity become null because JSON has no numbers
  // for them.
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
  // The offsets are carried through, not checked against the text: the second range, 20 to 31, is
  // 11 bytes long, while its text is 14 with the line feed and the two-byte character. The quotes
  // and the line feed must come out escaped, the non-ASCII character as it is.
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
  // The byte FF occurs nowhere in UTF-8, so no JSON string can hold it; the failure comes back as
  // the error value, not as an exception.
  const std::vector<Entity> entities = {{0, 1, "\xFF", "person", CategoryKey::name, 0.5f, EntitySource::Ml}};
  const auto text = entity_to_json(entities);
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().find("invalid UTF-8"), std::string::npos) << text.error();
}

TEST(KeepAboveThreshold, KeepsEqualAndAboveInOrder) {
  auto entity = [](float confidence) { return Entity{0, 1, "a", "person", CategoryKey::name, confidence}; };
  // nextafter gives the largest float below 0.3f, so the third entity misses the threshold by the
  // smallest step there is.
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
  // Keys are matched letter for letter, with no folding of case and no trimming; of the two spaces
  // in the second message one is the message's own and one comes from the input.
  EXPECT_EQ(parse_category_key("Name").error(), "unknown category: Name");
  EXPECT_EQ(parse_category_key(" name").error(), "unknown category:  name");
  // A value that is not a text has no name to report, so the message ends after its colon and
  // space.
  EXPECT_EQ(parse_category_key(5).error(), "unknown category: ");
  EXPECT_EQ(parse_category_key(nullptr).error(), "unknown category: ");
}

// A scratch folder for one test, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp writes the final name over the X's, so it needs this writable copy, and `path_`
    // takes the name before the local string goes away.
    std::string pattern = (fs::temp_directory_path() / "nuvrel-mcp-test-XXXXXX").native();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ec;
    // Links are removed as links, so the models that tests link into a scratch folder survive. The
    // error_code overload matters because an exception leaving a destructor would end the test
    // program.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path write(const std::string& name, const std::string& bytes) const {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before a server is asked to read it.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  fs::path path_;
};

// Sends one tools/call and returns its result member.
json call_tool(testing::ServerProcess& server, const std::string& tool, const json& arguments) {
  // Counted across the servers of the test program, so an answer left over from another call shows
  // up as a wrong id.
  static int next_id = 1;
  const int id = next_id++;
  json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}}}};
  // A discarded value stands for a request with no `arguments` member, which is not the same
  // request as one with `arguments` null.
  if (!arguments.is_discarded()) request["params"]["arguments"] = arguments;
  server.write(request.dump() + "\n");
  const auto line = server.read_line(std::chrono::seconds(120));
  // A text instead of an object: a caller that asks it for `isError` gets an exception, and the
  // test fails rather than hangs.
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
  // The order is path, then file, then categories. A null path hides the bad category beside it, a
  // missing file does the same, and in the last case ip, address and medical pass, ssn is reported
  // and the text threshold draws no complaint. Arguments that are an array have no `path`, and a
  // folder does not count as a file. The path with a NUL in it would name the existing memo.txt if
  // it were cut there, so the whole of it must be looked up and quoted.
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


// ---------------------------------------------------------------------------
// Calls that load the models: the development span model of the checkout.

const fs::path kSourceDir = NUVREL_SOURCE_DIR;
const fs::path kDevModels = kSourceDir / "spike" / "models" / "nuvrel";
// Handed to the copied servers through ORT_DYLIB_PATH, because a copy in a made-up checkout cannot
// find this one by itself.
const fs::path kOnnxRuntime = kSourceDir / "spike" / "onnxruntime" / "libonnxruntime.so.1";

// Compared with the whole of standard error, so a second load, or any other output there, fails
// the test.
std::string loaded_line(const fs::path& folder) {
  return "[nuvrel-mcp] models loaded from " + folder.native() + "\n";
}

// `text` with every character inside an entity masked, spaces and line
// feeds left as they are.
std::string masked(const std::string& text, const std::vector<json>& entities) {
  // One flag per byte, so overlapping entities merely set a flag twice. Offsets are half-open byte
  // ranges into `text` and must lie inside it, as the index is not checked.
  std::vector<bool> covered(text.size());
  for (const json& e : entities) {
    for (size_t i = e["start"]; i < e["end"]; ++i) covered[i] = true;
  }
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // In UTF-8 the bytes after a character's first have 10 as their top bits. For C3 A9, C3 & C0
    // is C0 and starts a character, while A9 & C0 is 80 and does not, so the pair gets one mask
    // instead of two.
    const bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (!covered[i] || text[i] == ' ' || text[i] == '\n') {
      out += text[i];
    } else if (starts_char) {
      // The mask is three bytes in UTF-8, so masked text grows: Bob takes 3 bytes before and 9
      // after.
      out += "\xE2\x96\x88";
    }
  }
  return out;
}

std::string text_of(const json& result) { return result["content"][0]["text"].get<std::string>(); }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder with only the span model's two files: loading it skips OCR.
fs::path span_model_folder(const ScratchFolder& scratch, const std::string& name) {
  const fs::path folder = scratch.path() / name;
  fs::create_directories(folder);
  // create_symlink throws when the link exists, so a name can be used once per scratch folder.
  for (const char* file : {"model_quint8.onnx", "tokenizer.json"}) fs::create_symlink(kDevModels / file, folder / file);
  return folder;
}

// A copy of the server inside a made-up development checkout at `top`
// (CMakeLists.txt beside a core folder), so the development fallbacks see
// that checkout and nothing of the real one.
fs::path server_in_checkout(const fs::path& top) {
  fs::create_directories(top / "core");
  std::ofstream(top / "CMakeLists.txt") << "# test checkout\n";
  const fs::path program = top / "bin" / "nuvrel-mcp";
  fs::create_directories(program.parent_path());
  // A copy, not a link: the search for a checkout starts from the running program, and a link
  // would lead back to the real one.
  fs::copy_file(testing::server_program(), program);
  return program;
}

const char* kNotes = "Alice Smith wrote to Bob Jones of Acme Corp about diabetes.\n";

TEST(ModelFolderResolution, CandidatesAreTriedInOrderAndAcceptedByExistence) {
  // kLoadedFrom wants a good answer and the expected folder on standard error. kMissing means no
  // candidate existed; kLoadFails means one did and was chosen, but the models could not be loaded
  // from it.
  enum class Expect { kLoadedFrom, kMissing, kLoadFails };
  struct Case {
    const char* name;
    // Each builds its layout under the scratch folder and answers the
    // environment and the folder the models must be loaded from.
    std::function<testing::EnvChanges(const ScratchFolder&, fs::path& expected)> arrange;
    Expect expect;
  };
  const Case cases[] = {
      {"model variable first",
       [](const ScratchFolder& s, fs::path& expected) {
         // A second loadable folder waits in the per-user place, so the reported path shows which
         // of the two won.
         expected = span_model_folder(s, "env-models");
         fs::create_directories(s.path() / "data/com.marlowick.nuvrel/models");
         fs::create_symlink(span_model_folder(s, "user-models"), s.path() / "data/com.marlowick.nuvrel/models/nuvrel");
         return testing::EnvChanges{{"NUVREL_MODEL_DIR", expected.native()}};
       },
       Expect::kLoadedFrom},
      {"a model variable naming no folder is passed over",
       [](const ScratchFolder& s, fs::path& expected) {
         fs::create_directories(s.path() / "data/com.marlowick.nuvrel/models");
         // The link's own path is expected, not its target: the server reports the folder as it
         // was named, without resolving it.
         expected = s.path() / "data/com.marlowick.nuvrel/models/nuvrel";
         fs::create_symlink(span_model_folder(s, "user-models"), expected);
         return testing::EnvChanges{{"NUVREL_MODEL_DIR", (s.path() / "nowhere").native()}};
       },
       Expect::kLoadedFrom},
      {"an existing folder is taken even without model files",
       [](const ScratchFolder& s, fs::path&) {
         // The empty folder passes the existence check and ends the search. The loadable folder
         // behind it must not rescue the call.
         fs::create_directories(s.path() / "empty");
         fs::create_directories(s.path() / "data/com.marlowick.nuvrel/models");
         fs::create_symlink(span_model_folder(s, "user-models"), s.path() / "data/com.marlowick.nuvrel/models/nuvrel");
         return testing::EnvChanges{{"NUVREL_MODEL_DIR", (s.path() / "empty").native()}};
       },
       Expect::kLoadFails},
      {"home folder when the data variable is unset",
       [](const ScratchFolder& s, fs::path& expected) {
         // With XDG_DATA_HOME removed, the local data folder falls back to .local/share under
         // HOME.
         fs::create_directories(s.path() / "home/.local/share/com.marlowick.nuvrel/models");
         expected = s.path() / "home/.local/share/com.marlowick.nuvrel/models/nuvrel";
         fs::create_symlink(span_model_folder(s, "user-models"), expected);
         return testing::EnvChanges{{"XDG_DATA_HOME", std::nullopt}};
       },
       Expect::kLoadedFrom},
      {"development folder of the checkout last",
       [](const ScratchFolder& s, fs::path& expected) {
         fs::create_directories(s.path() / "checkout/spike/models");
         expected = s.path() / "checkout/spike/models/nuvrel";
         fs::create_symlink(span_model_folder(s, "dev-models"), expected);
         // No changes: the model variable stays unset and the data folder is never created, which
         // leaves the checkout as the one candidate.
         return testing::EnvChanges{};
       },
       Expect::kLoadedFrom},
      {"the walk ends at the first checkout",
       [](const ScratchFolder& s, fs::path&) {
         // The server's checkout lies inside another that has models.
         fs::create_directories(s.path() / "core");
         // This makes the scratch folder itself a checkout, one level above the server's. A walk
         // that went on past the inner one would find these models and the call would succeed.
         std::ofstream(s.path() / "CMakeLists.txt") << "# outer checkout\n";
         fs::create_directories(s.path() / "spike/models");
         fs::create_symlink(span_model_folder(s, "outer-models"), s.path() / "spike/models/nuvrel");
         return testing::EnvChanges{};
       },
       Expect::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    const fs::path program = server_in_checkout(scratch.path() / "checkout");
    fs::create_directories(scratch.path() / "home");
    fs::path expected;
    // The defaults, which a case's own changes override below. They cut the server off from the
    // real user's folders, and name the runtime library because the made-up checkout has none.
    testing::EnvChanges env = {{"NUVREL_MODEL_DIR", std::nullopt},
                               {"XDG_DATA_HOME", (scratch.path() / "data").native()},
                               {"HOME", (scratch.path() / "home").native()},
                               {"ORT_DYLIB_PATH", kOnnxRuntime.native()}};
    for (auto& [name, value] : c.arrange(scratch, expected)) env[name] = value;
    const fs::path notes = scratch.write("notes.txt", kNotes);

    testing::ServerProcess server(env, program.native());
    const json result = call_tool(server, "detect_pii", {{"path", notes.native()}});
    // finish() reads standard error to its end, so the output compared below is complete.
    server.finish();
    switch (c.expect) {
      case Expect::kLoadedFrom:
        EXPECT_EQ(result["isError"], false) << text_of(result);
        EXPECT_EQ(server.error_output(), loaded_line(expected));
        break;
      case Expect::kMissing:
        EXPECT_EQ(result["isError"], true);
        EXPECT_EQ(text_of(result), kModelsMissing);
        EXPECT_EQ(server.error_output(), "");
        break;
      case Expect::kLoadFails:
        EXPECT_EQ(result["isError"], true);
        EXPECT_NE(text_of(result), kModelsMissing);
        EXPECT_EQ(server.error_output(), "");
        break;
    }
  }
}

// The models installed while the server runs are used by the next call, and
// the load is reported once.
TEST(ModelFolderResolution, AFailedLoadIsTriedAgainAndASuccessfulOneKept) {
  ScratchFolder scratch;
  const fs::path program = server_in_checkout(scratch.path() / "checkout");
  const fs::path notes = scratch.write("notes.txt", kNotes);
  testing::ServerProcess server({{"NUVREL_MODEL_DIR", std::nullopt},
                                 {"XDG_DATA_HOME", (scratch.path() / "data").native()},
                                 {"ORT_DYLIB_PATH", kOnnxRuntime.native()}},
                                program.native());
  json result = call_tool(server, "detect_pii", {{"path", notes.native()}});
  EXPECT_EQ(text_of(result), kModelsMissing);

  const fs::path user_models = scratch.path() / "data/com.marlowick.nuvrel/models/nuvrel";
  fs::create_directories(user_models.parent_path());
  // The folder now exists but is empty, so the search succeeds and the load fails; neither this
  // failure nor the one before may be remembered.
  fs::create_directory(user_models);
  result = call_tool(server, "detect_pii", {{"path", notes.native()}});
  EXPECT_EQ(result["isError"], true) << "a folder without the model files";
  EXPECT_NE(text_of(result), kModelsMissing);

  for (const char* file : {"model_quint8.onnx", "tokenizer.json"}) {
    fs::create_symlink(kDevModels / file, user_models / file);
  }
  // The first call loads the models and the second, through the other tool, uses the same engines.
  for (int i = 0; i < 2; ++i) {
    result = call_tool(server, i == 0 ? "detect_pii" : "redact_document", {{"path", notes.native()}});
    EXPECT_EQ(result["isError"], false) << text_of(result);
  }
  // Models removed after the load are not needed again.
  fs::remove_all(user_models);
  result = call_tool(server, "detect_pii", {{"path", notes.native()}});
  EXPECT_EQ(result["isError"], false) << text_of(result);
  server.finish();
  // One line for the whole run: the failed attempts wrote nothing and the later calls loaded
  // nothing.
  EXPECT_EQ(server.error_output(), loaded_line(user_models));
}

// A runtime variable that is already set is the user's choice, even when it
// names nothing; unset, the server's own checkout is where the runtime is
// looked for, and not above it.
TEST(OnnxRuntimeLocation, TheVariableIsLeftAsFoundAndTheWalkStopsAtTheCheckout) {
  ScratchFolder scratch;
  const fs::path folder = span_model_folder(scratch, "models");
  const fs::path notes = scratch.write("notes.txt", kNotes);
  {
    // This is the built server, not a copy in a made-up checkout, so a server that replaced the
    // bad path by the development library could answer; the error must name the path it was given.
    testing::ServerProcess server({{"NUVREL_MODEL_DIR", folder.native()}, {"ORT_DYLIB_PATH", "/nonexistent/libort.so"}});
    const json result = call_tool(server, "detect_pii", {{"path", notes.native()}});
    EXPECT_EQ(result["isError"], true);
    EXPECT_NE(text_of(result).find("/nonexistent/libort.so"), std::string::npos) << text_of(result);
  }
  {
    // The scratch top is a checkout holding the runtime; the server's own
    // checkout inside it has none.
    fs::create_directories(scratch.path() / "core");
    std::ofstream(scratch.path() / "CMakeLists.txt") << "# outer checkout\n";
    fs::create_directories(scratch.path() / "spike/onnxruntime");
    fs::create_symlink(kOnnxRuntime, scratch.path() / "spike/onnxruntime/libonnxruntime.so.1");
    // This checkout lies below the outer one and has no runtime, so reaching the outer library
    // would take a walk past the nearest checkout.
    const fs::path inner = server_in_checkout(scratch.path() / "inner");
    testing::ServerProcess server({{"NUVREL_MODEL_DIR", folder.native()}, {"ORT_DYLIB_PATH", std::nullopt}},
                                  inner.native());
    const json result = call_tool(server, "detect_pii", {{"path", notes.native()}});
    EXPECT_EQ(result["isError"], true) << text_of(result);
  }
  {
    fs::create_directories(scratch.path() / "inner/spike/onnxruntime");
    fs::create_symlink(kOnnxRuntime, scratch.path() / "inner/spike/onnxruntime/libonnxruntime.so.1");
    testing::ServerProcess server({{"NUVREL_MODEL_DIR", folder.native()}, {"ORT_DYLIB_PATH", std::nullopt}},
                                  (scratch.path() / "inner/bin/nuvrel-mcp").native());
    const json result = call_tool(server, "detect_pii", {{"path", notes.native()}});
    EXPECT_EQ(result["isError"], false) << text_of(result);
  }
}

// One server for the calls below: the models load once per test process.
// The span model alone: OCR is not needed for text files.
class ToolCalls : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. The pointers let the folder and the server live as
  // long as the suite, not as long as the whole program.
  static void SetUpTestSuite() {
    models_ = new ScratchFolder();
    server_ = new testing::ServerProcess({{"NUVREL_MODEL_DIR", span_model_folder(*models_, "models").native()}});
  }
  static void TearDownTestSuite() {
    // Must come first: it closes the input and reads both outputs to their end, which the checks
    // below rely on.
    server_->finish();
    // Every line of standard output was the answer to a call.
    EXPECT_EQ(server_->rest_of_output(), "");
    // Loaded once, on the first call, however many calls followed.
    EXPECT_EQ(server_->error_output(), loaded_line(models_->path() / "models"));
    delete server_;
    delete models_;
  }
  json call(const std::string& tool, const json& arguments) { return call_tool(*server_, tool, arguments); }
  std::vector<json> entities(const json& arguments) {
    const json result = call("detect_pii", arguments);
    // An EXPECT, as ASSERT cannot be used in a function that returns a value. After a failure the
    // parse below normally throws on the error text.
    EXPECT_EQ(result["isError"], false) << text_of(result);
    return json::parse(text_of(result)).get<std::vector<json>>();
  }

  // Made anew for each test, as googletest builds a fixture object per test; the static folder and
  // server are shared by the suite.
  ScratchFolder scratch_;
  static ScratchFolder* models_;
  static testing::ServerProcess* server_;
};
ScratchFolder* ToolCalls::models_ = nullptr;
testing::ServerProcess* ToolCalls::server_ = nullptr;

const char* kPersonAndEmail = "Write to Alice Smith@example.com today.\n";

TEST_F(ToolCalls, DetectAnswersEntitiesOfTheRequestedCategoriesAndThreshold) {
  const std::string notes = scratch_.write("notes.txt", kNotes).native();
  const auto all = entities({{"path", notes}});
  ASSERT_FALSE(all.empty());
  for (const json& e : all) {
    const size_t start = e["start"], end = e["end"];
    EXPECT_EQ(std::string(kNotes).substr(start, end - start), e["text"]);
  }
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const json& e) {
    return e["text"] == "Alice Smith" && e["category"] == "name" && e["source"] == "ml";
  }));

  struct Case {
    const char* name;
    json extra;
    std::function<bool(const json&)> keep;  // which of `all` must be answered
  };
  // `keep` picks from the default answer, so a filter may select entities but not change or
  // reorder them. 0.95f as a double is slightly below 0.95, so a confidence printed as 0.95 is
  // expected to stay. An empty category list means none, while a value that is not an array means
  // all.
  const Case cases[] = {
      {"categories not an array means all", {{"categories", "organization"}}, [](const json&) { return true; }},
      {"threshold not a number means 0.3", {{"threshold", "0.9"}}, [](const json&) { return true; }},
      {"one category", {{"categories", {"organization"}}}, [](const json& e) { return e["category"] == "organization"; }},
      {"duplicates change nothing", {{"categories", {"name", "name"}}}, [](const json& e) { return e["category"] == "name"; }},
      {"no category", {{"categories", json::array()}}, [](const json&) { return false; }},
      {"above every confidence", {{"threshold", 1.5}}, [](const json&) { return false; }},
      {"integer threshold", {{"threshold", 1}}, [](const json& e) { return e["confidence"] >= 1.0; }},
      {"a threshold between", {{"threshold", 0.95}}, [](const json& e) { return e["confidence"] >= 0.95f; }},
  };
  for (const Case& c : cases) {
    json arguments = c.extra;
    arguments["path"] = notes;
    std::vector<json> expected;
    std::copy_if(all.begin(), all.end(), std::back_inserter(expected), c.keep);
    EXPECT_EQ(entities(arguments), expected) << c.name;
  }
  // A negative threshold keeps what the default drops, if anything.
  EXPECT_GE(entities({{"path", notes}, {"threshold", -1}}).size(), all.size());
  // The exact text for an empty answer.
  EXPECT_EQ(text_of(call("detect_pii", {{"path", notes}, {"categories", json::array()}})), "[]");
}

TEST_F(ToolCalls, RedactWritesTheCopyAndSummarises) {
  const fs::path notes = scratch_.write("Notes.final.txt", kNotes);
  const auto found = entities({{"path", notes.native()}});

  // Default destination beside the input.
  json result = call("redact_document", {{"path", notes.native()}, {"output_path", 7}});
  // The `output_path` of 7 is not a text and counts as not given. The name splits at its last dot,
  // so `final` stays in front of the suffix.
  const fs::path beside = scratch_.path() / "Notes.final (redacted).txt";
  ASSERT_EQ(result["isError"], false) << text_of(result);
  EXPECT_EQ(text_of(result), fmt::format("Redacted {} of {} detected entities into {}", found.size(), found.size(),
                                         beside.native()));
  EXPECT_EQ(read_file(beside), masked(kNotes, found));
  EXPECT_EQ(read_file(notes), kNotes);

  // No category: a copy is still written, with nothing redacted.
  const fs::path same = scratch_.path() / "out" / "same.txt";
  fs::create_directories(same.parent_path());
  result = call("redact_document", {{"path", notes.native()}, {"output_path", same.native()}, {"categories", json::array()}});
  EXPECT_EQ(text_of(result), "Redacted 0 of 0 detected entities into " + same.native());
  EXPECT_EQ(read_file(same), kNotes);
}

TEST_F(ToolCalls, OverlappingEntitiesAreRedactedAsOneSpan) {
  const fs::path file = scratch_.write("contact.txt", kPersonAndEmail);
  const auto found = entities({{"path", file.native()}});
  ASSERT_EQ(found.size(), 2u) << json(found).dump();
  EXPECT_LT(found[1]["start"], found[0]["end"]) << "the two overlap";
  const fs::path out = scratch_.path() / "contact-out.txt";
  const json result = call("redact_document", {{"path", file.native()}, {"output_path", out.native()}});
  // The first number counts merged spans and the second counts entities, so two that overlap give
  // 1 of 2.
  EXPECT_EQ(text_of(result), "Redacted 1 of 2 detected entities into " + out.native());
}

// A PDF with a form field and an attachment: the copy's two warnings follow
// the summary, one line each.
TEST_F(ToolCalls, RedactAppendsEachWarningOnALineOfItsOwn) {
  const fs::path pdf = scratch_.path() / "form.pdf";
  // The paths stand in single quotes for the shell, so they may hold spaces but no single quote.
  const std::string make = "/usr/bin/python3 '" + (kSourceDir / "tools" / "make_mcp_documents.py").native() +
                           "' pdf-extras '" + pdf.native() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  const size_t found = entities({{"path", pdf.native()}}).size();
  ASSERT_GT(found, 0u);
  const fs::path out = scratch_.path() / "form-out.pdf";
  const json result = call("redact_document", {{"path", pdf.native()}, {"output_path", out.native()}});
  EXPECT_EQ(result["isError"], false);
  // The whole text is compared, so the order of the warnings counts and no line feed may follow
  // the last.
  EXPECT_EQ(text_of(result),
            fmt::format("Redacted {} of {} detected entities into {}\n"
                        "Warning: document has attachments; they are NOT copied to the redacted file\n"
                        "Warning: document has form fields; affected pages are flattened",
                        found, found, out.native()));
}

// A Word document with personal data where the text extraction does not
// read: what the copy keeps unread follows the summary, a line for each kind.
TEST_F(ToolCalls, RedactNamesWhatAWordCopyKeepsUnread) {
  const fs::path docx = scratch_.path() / "hidden.docx";
  const std::string make = "/usr/bin/python3 '" + (kSourceDir / "tools" / "make_docx_fixtures.py").native() +
                           "' hidden '" + docx.native() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  // The warnings come whether or not anything was found to redact.
  const size_t found = entities({{"path", docx.native()}}).size();
  const fs::path out = scratch_.path() / "hidden-out.docx";
  const json result = call("redact_document", {{"path", docx.native()}, {"output_path", out.native()}});
  EXPECT_EQ(result["isError"], false);
  EXPECT_EQ(text_of(result),
            fmt::format("Redacted {} of {} detected entities into {}\n"
                        "Warning: hyperlink targets with \"@\" or digits copied unprocessed — review manually\n"
                        "Warning: field instructions with \"@\" or digits copied unprocessed — review manually\n"
                        "Warning: custom document properties (docProps/custom.xml) copied unprocessed — review manually\n"
                        "Warning: customXml parts copied unprocessed — review manually\n"
                        "Warning: pictures (word/media) copied unprocessed — review manually",
                        found, found, out.native()));
}

// The original is never modified: a destination that is the input, by its
// own path or through a link, is refused and the input left as it was.
TEST_F(ToolCalls, RedactRefusesToWriteOverTheInput) {
  const fs::path notes = scratch_.write("notes.txt", kNotes);
  const fs::path link = scratch_.path() / "link.txt";
  fs::create_symlink(notes, link);
  // The three name one file in different ways. Comparing the path texts would catch just the
  // first; the link and the extra `.` are caught when the files themselves are compared.
  for (const fs::path& destination : {notes, link, scratch_.path() / "." / "notes.txt"}) {
    const json result = call("redact_document", {{"path", notes.native()}, {"output_path", destination.native()}});
    EXPECT_EQ(result["isError"], true) << destination;
    EXPECT_EQ(text_of(result), "cannot write the redacted copy over its source document " + destination.native());
    EXPECT_EQ(read_file(notes), kNotes);
  }
  // Cut at the NUL, this path would be the input itself, so it is refused with a message of its
  // own, which does not repeat the path.
  const json result =
      call("redact_document", {{"path", notes.native()}, {"output_path", notes.native() + std::string(1, '\0') + ".x"}});
  EXPECT_EQ(result["isError"], true);
  EXPECT_EQ(text_of(result), "cannot write the redacted copy: the output path contains a NUL character");
  EXPECT_EQ(read_file(notes), kNotes);
}

// Failures after the load leave the engines in place, and standard output
// holds nothing but answers, one per request, whatever happens in between.
TEST_F(ToolCalls, FailuresKeepTheEnginesAndTheOutputClean) {
  const fs::path bad = scratch_.write("bad.txt", "caf\xE9 \xFF\n");
  const fs::path unknown = scratch_.write("notes.xyz", "Alice Smith\n");
  const fs::path notes = scratch_.write("notes.txt", kNotes);
  EXPECT_EQ(call("detect_pii", {{"path", bad.native()}})["isError"], true);
  EXPECT_EQ(call("detect_pii", {{"path", unknown.native()}})["isError"], true);
  // Written by hand because call_tool can send nothing but well-formed JSON. The answer must be
  // read here, or the next call would take it for its own.
  server_->write("{\"id\": oops}\n");
  const auto line = server_->read_line();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(json::parse(*line)["error"]["code"], -32700);
  // TearDownTestSuite later checks that a single load line was written, so the failures above
  // cannot have led to a second load.
  EXPECT_EQ(call("detect_pii", {{"path", notes.native()}})["isError"], false);
}

}  // namespace
}  // namespace nuvrel::mcp
