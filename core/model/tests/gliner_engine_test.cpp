// The span engine against the development stand-in model, whose logits are a
// fixed function of its input (tools/make_span_model.py): a word starting
// with "Alice" (3), "Bob" (2), "Jordan" (1) is a person, "Acme" (2.5) and
// "Globex" (-1) an organization, "diabetes" (2) medical, "mailbox" (1.5) an
// e-mail; each following "Smith", "Jones", "Jordan", "Corp" or "Inc" widens
// the span by one word and adds 1; the label "name" adds 0.5 over "person".
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/model/gliner_engine.h"
#include "core/tests/stand_in_engine.h"
#include "core/tokenizer/tokenizer.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const fs::path& kModels = stand_in::kModelFolder;
using stand_in::sigmoid;

// A span as a test states it: the covered text, the label, the logit.
struct Expected {
  std::string text;
  std::string label;
  float logit;
};

void expect_spans(const std::string& input, const std::vector<SpanPrediction>& got,
                  const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size()) << input;
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_LE(got[i].end, input.size());
    EXPECT_EQ(input.substr(got[i].start, got[i].end - got[i].start), want[i].text);
    EXPECT_EQ(got[i].label, want[i].label);
    EXPECT_FLOAT_EQ(got[i].probability, sigmoid(want[i].logit));
  }
}

class GlinerEngineTest : public ::testing::Test {
 protected:
  static const GlinerEngine& engine() { return stand_in::engine(); }
};

TEST_F(GlinerEngineTest, StandInSpansAreDecodedExactly) {
  const std::string person = "person", organization = "organization", name = "name";
  const std::string condition = "medical condition or medication";
  const std::string record = "medical record or insurance id number";
  struct Case {
    std::string text;
    std::vector<std::string> labels;
    std::vector<Expected> spans;
  };
  std::string twelve = "Alice";
  for (int i = 0; i < 13; ++i) twelve += " Smith";
  const Case cases[] = {
      {"Alice Smith met Bob.", {person, organization}, {{"Alice Smith", person, 4}, {"Bob", person, 2}}},
      // The widest span wins; the span of "Jordan" alone overlaps it.
      {"Alice Jordan", {person}, {{"Alice Jordan", person, 4}}},
      // Below the threshold alone, above it with one more word.
      {"Globex is here", {organization}, {}},
      {"Globex Corp is here", {organization}, {{"Globex Corp", organization, 0}}},
      {"Acme Inc hired Alice", {person, organization}, {{"Acme Inc", organization, 3.5f}, {"Alice", person, 3}}},
      // A label the model gives no class finds nothing.
      {"Alice", {organization}, {}},
      // One label per span: the higher logit, else the earlier label.
      {"Alice", {person, name}, {{"Alice", name, 3.5f}}},
      {"Alice", {name, person}, {{"Alice", name, 3.5f}}},
      {"diabetes", {condition, record}, {{"diabetes", condition, 2}}},
      {"diabetes", {record, condition}, {{"diabetes", record, 2}}},
      // A repeated label is given to the model once.
      {"Bob", {person, person}, {{"Bob", person, 2}}},
      // Byte offsets after multi-byte characters.
      {"Zoë, “Alice Smith”!", {person}, {{"Alice Smith", person, 4}}},
      // Hyphen-joined words are one word; an apostrophe cuts.
      {"Alice-Smith and Alice's", {person}, {{"Alice-Smith", person, 3}, {"Alice", person, 3}}},
      // Spans hold at most twelve words.
      {twelve, {person}, {{twelve.substr(0, 5 + 11 * 6), person, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = engine().infer({c.text}, c.labels);
    ASSERT_TRUE(result) << error_text(result.error());
    ASSERT_EQ(result->size(), 1u);
    expect_spans(c.text, (*result)[0], c.spans);
  }
}

TEST_F(GlinerEngineTest, EachTextOfABatchGetsItsOwnSpans) {
  const std::vector<std::string> texts = {"Alice", "", " \t ", "Some words then Bob Jones", "Acme"};
  auto result = engine().infer(texts, {"organization", "person"});
  ASSERT_TRUE(result) << error_text(result.error());
  ASSERT_EQ(result->size(), texts.size());
  expect_spans(texts[0], (*result)[0], {{"Alice", "person", 3}});
  expect_spans(texts[1], (*result)[1], {});
  expect_spans(texts[2], (*result)[2], {});
  expect_spans(texts[3], (*result)[3], {{"Bob Jones", "person", 3}});
  expect_spans(texts[4], (*result)[4], {{"Acme", "organization", 2.5f}});
}

TEST_F(GlinerEngineTest, InputThatCannotBeBuiltIsAnError) {
  auto no_text = engine().infer({}, {"person"});
  ASSERT_FALSE(no_text);
  EXPECT_EQ(error_text(no_text.error()), "no input text");
  auto no_label = engine().infer({"Alice"}, {});
  ASSERT_FALSE(no_label);
  EXPECT_EQ(error_text(no_label.error()), "no label");
}

TEST_F(GlinerEngineTest, TensorsFollowTheModelInterface) {
  auto tokenizer = Tokenizer::from_file(kModels / "tokenizer.json");
  ASSERT_TRUE(tokenizer) << error_text(tokenizer.error());
  auto id = [&](const char* token) { return static_cast<int64_t>(tokenizer->token_to_id(token).value_or(-1)); };

  auto batch = engine().prepare({"Alice Smith", "Bob"}, {"person"});
  ASSERT_TRUE(batch) << error_text(batch.error());
  ASSERT_EQ(batch->tensors.size(), 6u);
  const auto& t = batch->tensors;
  EXPECT_EQ(t[0].name, "input_ids");
  EXPECT_EQ(t[1].name, "attention_mask");
  EXPECT_EQ(t[2].name, "words_mask");
  EXPECT_EQ(t[3].name, "text_lengths");
  EXPECT_EQ(t[4].name, "span_idx");
  EXPECT_EQ(t[5].name, "span_mask");
  EXPECT_EQ(t[5].type, TensorType::kBool);

  const int64_t cls = id("[CLS]"), sep = id("[SEP]"), ent = id("<<ENT>>"), psep = id("<<SEP>>");
  EXPECT_THAT(t[0].shape, ElementsAre(2, 7));
  EXPECT_THAT(t[0].ints, ElementsAreArray({cls, ent, id("\u2581person"), psep, id("\u2581Alice"), id("\u2581Smith"), sep,
                                          cls, ent, id("\u2581person"), psep, id("\u2581Bob"), sep, int64_t{0}}));
  EXPECT_THAT(t[1].ints, ElementsAre(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0));
  EXPECT_THAT(t[2].ints, ElementsAre(0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 1, 0, 0));
  EXPECT_THAT(t[3].shape, ElementsAre(2, 1));
  EXPECT_THAT(t[3].ints, ElementsAre(2, 1));

  // Word i, width k at position 12 i + k; spans past a row's words are
  // masked and point at word 0.
  EXPECT_THAT(t[4].shape, ElementsAre(2, 24, 2));
  EXPECT_THAT(t[5].shape, ElementsAre(2, 24));
  std::vector<int64_t> idx;
  std::vector<uint8_t> mask;
  for (int64_t words : {2, 1}) {
    for (int64_t i = 0; i < 2; ++i) {
      for (int64_t k = 0; k < 12; ++k) {
        const bool inside = i + k < words;
        idx.push_back(inside ? i : 0);
        idx.push_back(inside ? i + k : 0);
        mask.push_back(inside);
      }
    }
  }
  EXPECT_EQ(t[4].ints, idx);
  EXPECT_EQ(t[5].bools, mask);
}

// Counts the real tokens of each row of a batch.
std::vector<int64_t> row_lengths(const SpanBatch& batch) {
  const Tensor& attention = batch.tensors.at(1);
  const int64_t width = attention.shape.at(1);
  std::vector<int64_t> lengths;
  for (int64_t r = 0; r < attention.shape.at(0); ++r) {
    int64_t n = 0;
    for (int64_t i = 0; i < width; ++i) n += attention.ints[r * width + i];
    lengths.push_back(n);
  }
  return lengths;
}

TEST_F(GlinerEngineTest, LongInputIsSplitAtWordsAndEveryWordIsSeen) {
  // Single-word entities past the start, so that no cut can fall inside one.
  std::string text = "Alice Smith";
  for (int i = 0; i < 700; ++i) text += (i == 350 ? " Bob" : " and");
  text += " Acme";
  const std::vector<std::string> labels = {"person", "organization"};

  auto batch = engine().prepare({text}, labels);
  ASSERT_TRUE(batch) << error_text(batch.error());
  ASSERT_GE(batch->rows.size(), 2u);
  for (int64_t n : row_lengths(*batch)) EXPECT_LE(n, 512);
  size_t next_word = 0;
  for (const SpanBatch::Row& row : batch->rows) {
    EXPECT_EQ(row.first_word, next_word);
    EXPECT_GT(row.word_count, 0u);
    next_word += row.word_count;
  }
  EXPECT_EQ(next_word, batch->words[0].size());

  auto result = engine().infer({text}, labels);
  ASSERT_TRUE(result) << error_text(result.error());
  expect_spans(text, (*result)[0],
               {{"Alice Smith", "person", 4}, {"Bob", "person", 2}, {"Acme", "organization", 2.5f}});
}

TEST_F(GlinerEngineTest, WordLongerThanTheModelInputKeepsItsFirstTokens) {
  std::string digits;
  for (int i = 0; i < 400; ++i) digits += "0123456789";
  const std::string text = "Bob " + digits + " Alice";
  auto batch = engine().prepare({text}, {"person"});
  ASSERT_TRUE(batch) << error_text(batch.error());
  ASSERT_EQ(batch->rows.size(), 3u);
  for (int64_t n : row_lengths(*batch)) EXPECT_LE(n, 512);
  EXPECT_EQ(row_lengths(*batch)[1], 512);

  auto result = engine().infer({text}, {"person"});
  ASSERT_TRUE(result) << error_text(result.error());
  expect_spans(text, (*result)[0], {{"Bob", "person", 2}, {"Alice", "person", 3}});
}

// A word far longer than a model input (a file that is one word) is cut
// before it is tokenized, which bounds the memory that tokenizing takes;
// the model still sees exactly the first tokens of the whole word.
TEST_F(GlinerEngineTest, AnOverLongWordIsCutBeforeTokenizingWithoutChangingItsFirstTokens) {
  std::string word;
  uint32_t state = 12345;
  while (word.size() < 100000) {
    state = state * 1103515245u + 12345u;
    word += static_cast<char>('a' + (state >> 16) % 26);
  }
  auto batch = engine().prepare({"Bob " + word + " Alice"}, {"person"});
  ASSERT_TRUE(batch) << error_text(batch.error());
  ASSERT_EQ(batch->rows.size(), 3u);
  ASSERT_EQ(row_lengths(*batch)[1], 512);
  EXPECT_EQ(batch->words[0][1], (std::pair<size_t, size_t>{4, 4 + word.size()}));

  auto tokenizer = Tokenizer::from_file(kModels / "tokenizer.json");
  ASSERT_TRUE(tokenizer) << error_text(tokenizer.error());
  auto whole = tokenizer->encode_words({"<<ENT>>", "person", "<<SEP>>", word}, true);
  ASSERT_TRUE(whole) << error_text(whole.error());
  ASSERT_GT(whole->ids.size(), 512u);
  std::vector<int64_t> expected(whole->ids.begin(), whole->ids.begin() + 511);
  expected.push_back(static_cast<int64_t>(whole->ids.back()));
  const Tensor& ids = batch->tensors.at(0);
  const auto width = static_cast<size_t>(ids.shape.at(1));
  const std::vector<int64_t> row(ids.ints.begin() + width, ids.ints.begin() + width + 512);
  EXPECT_EQ(row, expected);
}

TEST(WordSplitterTest, CutsWordsAsThePatternSays) {
  auto splitter = WordSplitter::create();
  ASSERT_TRUE(splitter) << error_text(splitter.error());
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"Jean-Luc's e-mail: jl_x@ex.com!", {"Jean-Luc", "'", "s", "e-mail", ":", "jl_x", "@", "ex", ".", "com", "!"}},
      {"a--b -c d-", {"a", "-", "-", "b", "-", "c", "d", "-"}},
      {"naïve café 123", {"naïve", "café", "123"}},
      {"e\u0301cole 日本語テキスト", {"e\u0301cole", "日本語テキスト"}},
      {"tab\tnew\nline\u00a0nbsp\u3000ideo", {"tab", "new", "line", "nbsp", "ideo"}},
      {"😀!", {"😀", "!"}},
      {"", {}},
      {" \t\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> words;
    for (const auto& [start, end] : splitter->split(c.text)) words.push_back(c.text.substr(start, end - start));
    EXPECT_EQ(words, c.words);
  }
}

// A model folder of its own, made of the stand-in's files or of others.
class ModelFolder {
 public:
  ModelFolder() : path_(fs::temp_directory_path() / ("nuvrel-models-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(counter_++))) {
    fs::create_directories(path_);
  }
  ~ModelFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void copy(const char* name) const { fs::copy_file(kModels / name, path_ / name); }
  void link(const char* name) const { fs::create_symlink(kModels / name, path_ / name); }
  void write(const char* name, const std::string& bytes) const { std::ofstream(path_ / name) << bytes; }
  void folder(const char* name) const { fs::create_directory(path_ / name); }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

TEST(LoadGlinerEngineTest, FilesAreCheckedInOrderThenLoaded) {
  struct Case {
    const char* what;
    void (*make)(const ModelFolder&);
    const char* missing;  // the file named by "model file missing: ", or null
    const char* prefix;   // the start of any other error, or null for success
  };
  const Case cases[] = {
      {"no tokenizer", [](const ModelFolder& f) { f.copy("model_quint8.onnx"); }, "tokenizer.json", nullptr},
      {"tokenizer is a folder",
       [](const ModelFolder& f) {
         f.folder("tokenizer.json");
         f.copy("model_quint8.onnx");
       },
       "tokenizer.json", nullptr},
      {"nothing at all", [](const ModelFolder&) {}, "tokenizer.json", nullptr},
      {"no model", [](const ModelFolder& f) { f.copy("tokenizer.json"); }, "model_quint8.onnx", nullptr},
      {"broken link to the model",
       [](const ModelFolder& f) {
         f.copy("tokenizer.json");
         fs::create_symlink(f.path() / "gone.onnx", f.path() / "model_quint8.onnx");
       },
       "model_quint8.onnx", nullptr},
      {"tokenizer not tokenizer JSON",
       [](const ModelFolder& f) {
         f.write("tokenizer.json", "{\"model\": 42}");
         f.copy("model_quint8.onnx");
       },
       nullptr, "GLiNER load: "},
      {"model not a model",
       [](const ModelFolder& f) {
         f.copy("tokenizer.json");
         f.write("model_quint8.onnx", "not an ONNX model");
       },
       nullptr, "GLiNER load: "},
      {"links to the real files",
       [](const ModelFolder& f) {
         f.link("tokenizer.json");
         f.link("model_quint8.onnx");
       },
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFolder folder;
    c.make(folder);
    auto engine = load_gliner_engine(folder.path());
    if (c.missing) {
      ASSERT_FALSE(engine);
      EXPECT_EQ(error_text(engine.error()), "model file missing: " + (folder.path() / c.missing).string());
    } else if (c.prefix) {
      ASSERT_FALSE(engine);
      EXPECT_THAT(error_text(engine.error()), StartsWith(c.prefix));
      EXPECT_GT(error_text(engine.error()).size(), std::string(c.prefix).size());
    } else {
      ASSERT_TRUE(engine) << error_text(engine.error());
      EXPECT_FLOAT_EQ(engine->params().threshold, 0.3f);
      EXPECT_EQ(engine->params().max_span_words, 12u);
      EXPECT_EQ(engine->params().max_tokens, 512u);
    }
  }
}

}  // namespace
}  // namespace nuvrel
