// Detection over windows with the development stand-in model (see
// tools/make_span_model.py): "Alice" is a person (logit 3), "Bob" a person
// (2), "Acme" an organization (2.5); a following "Smith" widens the span.
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/detection.h"
#include "core/tests/stand_in_engine.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::StartsWith;

const fs::path& kModels = stand_in::kModelFolder;
using stand_in::sigmoid;

// `n` filler words, with `entities` put in place of the fillers at their
// word index.
std::string text_of_words(size_t n, const std::vector<std::pair<size_t, std::string>>& entities = {}) {
  // Words are joined by single spaces with none at either end, so n = 0 gives an empty string and
  // n = 3 gives "w0 w1 w2". The tests rely on this to turn word indexes into byte offsets.
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    std::string word = "w" + std::to_string(i);
    // Each entity should be one word, because it takes exactly one index. A two-word name is
    // therefore passed as two entries at neighbouring indexes, which keeps the total at n words.
    // An index of n or more is ignored, and of two entries with the same index the later one wins.
    for (const auto& [at, entity] : entities) {
      if (at == i) word = entity;
    }
    text += word;
  }
  return text;
}

// (text, category) of each entity, in order.
std::vector<std::pair<std::string, CategoryKey>> summary(const std::vector<Entity>& entities) {
  // Reduces the entities to what most tests compare. Order is kept and nothing is removed, so a
  // duplicate or a wrongly sorted entity still fails the comparison.
  std::vector<std::pair<std::string, CategoryKey>> out;
  for (const Entity& e : entities) out.emplace_back(e.text, e.category);
  return out;
}

// Window starts are 270 words apart, which is 300 minus the overlap of 30. The cases sit on both
// sides of each limit: 300 words fit one window and 301 need a second. 570 words end exactly with
// the second window (270 + 300), and 571 need a third that starts at word 540 and holds 31 words.
TEST(DetectionWindowsTest, WindowsHoldAtMost300WordsAndOverlapBy30) {
  struct Case {
    size_t words;
    std::vector<std::pair<size_t, size_t>> windows;  // first and last word of each
  };
  const Case cases[] = {
      {0, {}},
      {1, {{0, 0}}},
      {300, {{0, 299}}},
      {301, {{0, 299}, {270, 300}}},
      {570, {{0, 299}, {270, 569}}},
      {571, {{0, 299}, {270, 569}, {540, 570}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string text = text_of_words(c.words);
    std::vector<std::pair<size_t, size_t>> expected;
    for (const auto& [first, last] : c.windows) {
      // The spaces around the number keep "w1" from matching inside "w10". The text is searched
      // with one space put in front, so the position of the space before a word equals the offset
      // of that word in the unpadded text, and no correction is needed for the start.
      const std::string first_word = " w" + std::to_string(first) + " ";
      const std::string last_word = " w" + std::to_string(last);
      const size_t start = (" " + text + " ").find(first_word);
      // The end is one past the last byte of the word, again in the unpadded text. For the
      // one-word text "w0" the match is at 0 and last_word has 3 bytes, so the end is 0 - 1 + 3 =
      // 2. The subtraction wraps around in size_t and the addition brings it back.
      const size_t end = (" " + text + " ").find(last_word + " ") - 1 + last_word.size();
      expected.emplace_back(start, end);
    }
    EXPECT_EQ(detection_windows(text), expected);
  }
}

TEST(DetectionWindowsTest, WordsAreCutAtUnicodeWhiteSpaceOnly) {
  // No-break space, ideographic space, line separator and a tab separate
  // words; a zero-width space (not white space) does not.
  const std::string text = "\u00a0 a\u00a0b\u3000c\u2028d\te\u200bf  ";
  // The range starts at the first word and stops after the last one. In front stand a no-break
  // space of two bytes and a plain space, hence byte 3, and the two trailing spaces are left out
  // of the end.
  EXPECT_THAT(detection_windows(text), ElementsAre(Pair(3, text.size() - 2)));
  // Text with no word gives no window at all, not one empty window.
  EXPECT_TRUE(detection_windows(" \t\u3000\n").empty());
}

class DetectionTest : public ::testing::Test {
 protected:
  static const GlinerEngine& engine() { return stand_in::engine(); }

  // Asks for every category, so both the model labels and the rules take part. Tests that need a
  // narrower search fill in their own DetectOptions.
  static DetectOptions all_categories() {
    DetectOptions options;
    options.categories.assign(kAllCategories.begin(), kAllCategories.end());
    return options;
  }
};

// Offsets count bytes of the whole document: "Dear " takes 5, and the eleven bytes of the two-word
// name end at 16. The no-break space inside the organization separates words for the model, yet
// stays in the entity text as it stands in the document.
TEST_F(DetectionTest, ModelEntitiesCarryDocumentOffsetsAndCategories) {
  const std::string text = "Dear Alice Smith, Acme\u00a0Inc has hired Bob.";
  auto found = detect_entities(engine(), text, all_categories());
  ASSERT_TRUE(found) << error_text(found.error());
  // The size and order are asserted before any element is indexed below, so a missing entity ends
  // the test instead of reading past the vector.
  ASSERT_THAT(summary(*found), ElementsAre(Pair("Alice Smith", CategoryKey::name),
                                           Pair("Acme\u00a0Inc", CategoryKey::organization),
                                           Pair("Bob", CategoryKey::name)));
  const Entity& alice = (*found)[0];
  EXPECT_EQ(alice.start, 5u);
  EXPECT_EQ(alice.end, 16u);
  EXPECT_EQ(alice.label, "person");
  EXPECT_EQ(alice.source, EntitySource::Ml);
  // The widened span is expected at logit 4, one above the 3 of the first name alone, so this also
  // shows that the longer span was the one chosen.
  EXPECT_FLOAT_EQ(alice.confidence, sigmoid(4));
  EXPECT_EQ((*found)[1].label, "organization");
}

// With only the organization category wanted, the person in the text must not be reported. The
// category is listed twice to show that a repeat does not yield the entity twice.
TEST_F(DetectionTest, CategoriesChooseTheModelLabels) {
  const std::string text = "Alice works at Acme";
  DetectOptions options;
  options.categories = {CategoryKey::organization, CategoryKey::organization};
  auto found = detect_entities(engine(), text, options);
  ASSERT_TRUE(found) << error_text(found.error());
  EXPECT_THAT(summary(*found), ElementsAre(Pair("Acme", CategoryKey::organization)));
}

// 2191 is one word more than eight windows can hold: the eighth covers words 1890 to 2189, so the
// last word needs a ninth. Word 1300 lies after the end of window 3 (1109) and before the start of
// window 5 (1350), which places it in window 4 alone and thus in the second batch.
TEST_F(DetectionTest, ProgressCountsWindowsAndCanStopTheModel) {
  // Nine windows: batches of windows 0-3, 4-7 and 8. "Bob" lies only in
  // window 4, "Acme" only in window 8.
  const std::string text = text_of_words(2191, {{0, "Alice"}, {1300, "Bob"}, {2190, "Acme"}});
  struct Case {
    size_t stop_after;  // the call answering false; 0 never stops
    std::vector<std::pair<size_t, size_t>> calls;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {0, {{4, 9}, {8, 9}, {9, 9}}, {"Alice", "Bob", "Acme"}},
      {1, {{4, 9}}, {"Alice"}},
      {2, {{4, 9}, {8, 9}}, {"Alice", "Bob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_after);
    std::vector<std::pair<size_t, size_t>> calls;
    DetectOptions options = all_categories();
    // Progress is reported after a batch, with the number of windows done so far and the total.
    // The call is recorded before the answer is computed, so the count is at least 1 at the
    // comparison and a stop_after of 0 never matches.
    options.progress = [&](size_t done, size_t total) {
      calls.emplace_back(done, total);
      return calls.size() != c.stop_after;
    };
    auto found = detect_entities(engine(), text, options);
    // Stopping is not an error. The call still succeeds and returns what the finished batches
    // found, so stopping after the first batch yields only the entity in window 0.
    ASSERT_TRUE(found) << error_text(found.error());
    EXPECT_EQ(calls, c.calls);
    std::vector<std::string> texts;
    for (const Entity& e : *found) texts.push_back(e.text);
    EXPECT_EQ(texts, c.found);
  }
}

// 73 windows reach only word 19739 (72 * 270 + 299), so 20000 words need 74. The last one starts
// at word 19710, and the name at 19997 and 19998 lies in no other window.
TEST_F(DetectionTest, EntityInTheLastWindowOfALongTextIsFound) {
  const std::string text = text_of_words(20000, {{19997, "Alice"}, {19998, "Smith"}});
  size_t windows = 0;
  DetectOptions options = all_categories();
  options.progress = [&](size_t, size_t total) {
    windows = total;
    return true;
  };
  auto found = detect_entities(engine(), text, options);
  ASSERT_TRUE(found) << error_text(found.error());
  EXPECT_EQ(windows, 74u);
  ASSERT_THAT(summary(*found), ElementsAre(Pair("Alice Smith", CategoryKey::name)));
  // The start must be an offset into the whole document. An offset relative to the last window
  // would be far too small here.
  EXPECT_EQ((*found)[0].start, text.find("Alice"));
}

// 400 words make the windows 0 to 299 and 270 to 399. Both hold words 280 and 281 completely, so
// the model reports the same range twice and the merge has to fold the two into one.
TEST_F(DetectionTest, EntityInTwoWindowsIsReportedOnce) {
  const std::string text = text_of_words(400, {{280, "Alice"}, {281, "Smith"}});
  auto found = detect_entities(engine(), text, all_categories());
  ASSERT_TRUE(found) << error_text(found.error());
  ASSERT_THAT(summary(*found), ElementsAre(Pair("Alice Smith", CategoryKey::name)));
}

// The first two cases have no words, and the last two have no category that maps to a model label.
// Terms are searched all the same, even when the category list is empty and does not name the
// custom category.
TEST_F(DetectionTest, NoWordsOrNoLabelsMeansNoModelRun) {
  struct Case {
    std::string text;
    std::vector<CategoryKey> categories;
    size_t terms_found;
  };
  const Case cases[] = {
      {"", {kAllCategories.begin(), kAllCategories.end()}, 0},
      {" \n\t\u3000 ", {kAllCategories.begin(), kAllCategories.end()}, 0},
      {"Alice met Acme about Zorblat.", {CategoryKey::custom}, 1},
      {"Alice met Acme about Zorblat.", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DetectOptions options;
    options.categories = c.categories;
    options.terms = {"zorblat"};
    bool told = false;
    // The assignment is also the return value, so the callback answers true and would not stop a
    // run. A progress call is the sign that the model ran, hence the check that it was not told
    // anything.
    options.progress = [&](size_t, size_t) { return told = true; };
    auto found = detect_entities(engine(), c.text, options);
    ASSERT_TRUE(found) << error_text(found.error());
    EXPECT_FALSE(told);
    EXPECT_EQ(found->size(), c.terms_found);
  }
}

// The two entities come from different sources and are listed by position, 9 and 18. They do not
// overlap and have different categories, so the merge leaves both as they are.
TEST_F(DetectionTest, RuleAndModelEntitiesAreMergedIntoOneList) {
  const std::string text = "Write to Alice at alice.smith@example.com today.";
  auto found = detect_entities(engine(), text, all_categories());
  ASSERT_TRUE(found) << error_text(found.error());
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].text, "Alice");
  EXPECT_EQ((*found)[0].source, EntitySource::Ml);
  EXPECT_EQ((*found)[1].text, "alice.smith@example.com");
  EXPECT_EQ((*found)[1].category, CategoryKey::email);
  EXPECT_EQ((*found)[1].source, EntitySource::Rule);
}

// A boundary is required only at an end of the term that is a letter or digit. An underscore
// beside such an end blocks the match, as in "ab_", while a hyphen does not, as in "x-ab". A term
// trimmed to a single character or to nothing finds no match. In "a-a-a a-a" the first match uses
// up bytes 0 to 2, so the search goes on behind it and finds the next one at 6.
TEST_F(DetectionTest, TermsMatchLiterallyCaseInsensitiveWithBoundariesBesideAlphanumerics) {
  struct Case {
    std::string term;
    std::string text;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      // Trimmed, then whole words only.
      {"  ab \u3000", "AB cabin Ab ab_ x-ab", {"AB", "Ab", "ab"}},
      {" a ", "a a a", {}},
      {"\u00a0\u00a0", "\u00a0\u00a0\u00a0", {}},
      // Ends in a full stop: a boundary in front only.
      {"Acme Inc.", "acme inc.x xacme inc. ACME INC.", {"acme inc.", "ACME INC."}},
      // Begins with an underscore: a boundary behind only.
      {"_key", "a_key _keys _KEY.", {"_key", "_KEY"}},
      // Digits and a hyphen: boundaries on both sides.
      {"555-0123", "1555-0123 555-01234 (555-0123)", {"555-0123"}},
      // Metacharacters are literal.
      {"a+b (c)?", "aab c a+b (c)? ab", {"a+b (c)?"}},
      {"1.5", "105 1.5", {"1.5"}},
      {"[x]\\d", "[x]\\d x1", {"[x]\\d"}},
      // Unicode letters: case folded, and alphanumeric for boundaries.
      {"élan", "ÉLAN xélan élans Élan", {"ÉLAN", "Élan"}},
      {"ǅx", "ǆX", {"ǆX"}},
      // Non-overlapping, left to right.
      {"aa", "aaaa", {}},
      {"a-a", "a-a-a a-a", {"a-a", "a-a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term + " in " + c.text);
    DetectOptions options;
    // The custom category has no model label, so the results come from the term search alone.
    options.categories = {CategoryKey::custom};
    options.terms = {c.term};
    auto found = detect_entities(engine(), c.text, options);
    ASSERT_TRUE(found) << error_text(found.error());
    std::vector<std::string> texts;
    for (const Entity& e : *found) {
      texts.push_back(e.text);
      // The entity carries the spelling of the document, not that of the term, and its offsets are
      // byte offsets that cut out exactly this text.
      EXPECT_EQ(e.text, c.text.substr(e.start, e.end - e.start));
      EXPECT_EQ(e.label, "term");
      EXPECT_EQ(e.category, CategoryKey::custom);
      EXPECT_EQ(e.confidence, 1.0f);
      EXPECT_EQ(e.source, EntitySource::Rule);
    }
    EXPECT_EQ(texts, c.found);
  }
}

// The first term is not valid UTF-8. It must neither fail the call nor keep the terms after it
// from being searched.
TEST_F(DetectionTest, ManyTermsAreAllSearchedAndMergedAsOneCategory) {
  DetectOptions options;
  options.categories = {CategoryKey::custom};
  options.terms = {"\xff\xfe", "blue", "blue sky", "sky"};
  const std::string text = "The blue sky.";
  auto found = detect_entities(engine(), text, options);
  ASSERT_TRUE(found) << error_text(found.error());
  // "blue" and "blue sky" start together: the longer sorts first and takes
  // in the other; "sky" overlaps it too.
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].text, "blue sky");
}

// Entities are ordered by start, the longer first on a tie, and one that starts before the end of
// an earlier entity of its category is folded into it. The result spans both ranges and has the
// higher confidence, and it takes the source and label of a rule if either was one. In the first
// case 0-5 and 3-9 become 0-9 with 0.9 from the rule.
TEST(MergeEntitiesTest, OverlapsOfOneCategoryFoldIntoTheFirst) {
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz";
  auto make = [&](size_t start, size_t end, CategoryKey category, float confidence, EntitySource source,
                  const char* label) { return Entity::make(text, start, end, label, category, confidence, source); };
  const auto name = CategoryKey::name, org = CategoryKey::organization, phone = CategoryKey::phone;
  const auto ml = EntitySource::Ml, rule = EntitySource::Rule;
  struct Want {
    size_t start, end;
    float confidence;
    EntitySource source;
    std::string label;
  };
  struct Case {
    const char* what;
    std::vector<Entity> found;  // in working-list order: rules, terms, model
    std::vector<Want> merged;
  };
  // In the chain, 5-9 lies outside the first entity's own range 0-4 but starts before the end 6
  // that 3-6 has widened it to. Touching ranges stay apart because a start of 4 is not before an
  // end of 4. With another category in between, 4-10 must be compared with the last entity of its
  // own category and not with the last one in the list.
  const std::vector<Case> cases = {
      {"a rule widens and takes over a model entity",
       {make(3, 9, phone, 0.9f, rule, "phone"), make(0, 5, phone, 0.6f, ml, "phone number")},
       {{0, 9, 0.9f, rule, "phone"}}},
      {"the rule sorts first on equal ranges and takes the higher confidence",
       {make(10, 20, phone, 0.70f, rule, "phone"), make(10, 20, phone, 0.95f, ml, "phone number")},
       {{10, 20, 0.95f, rule, "phone"}}},
      {"touching entities stay apart",
       {make(0, 4, name, 0.5f, ml, "person"), make(4, 8, name, 0.5f, ml, "person")},
       {{0, 4, 0.5f, ml, "person"}, {4, 8, 0.5f, ml, "person"}}},
      {"other categories over the same range stay",
       {make(0, 6, name, 0.5f, ml, "person"), make(0, 6, org, 0.7f, ml, "organization")},
       {{0, 6, 0.5f, ml, "person"}, {0, 6, 0.7f, ml, "organization"}}},
      {"a model entity never takes over a rule's",
       {make(0, 4, phone, 0.5f, rule, "phone"), make(2, 8, phone, 0.9f, ml, "phone number")},
       {{0, 8, 0.9f, rule, "phone"}}},
      {"the longer of equal starts comes first; a contained one only folds in",
       {make(5, 7, name, 0.9f, ml, "person"), make(5, 12, name, 0.4f, ml, "person")},
       {{5, 12, 0.9f, ml, "person"}}},
      {"a chain folds into its first entity, compared with the widened end",
       {make(0, 4, name, 0.5f, ml, "person"), make(3, 6, name, 0.5f, ml, "person"),
        make(5, 9, name, 0.5f, ml, "person"), make(20, 22, name, 0.5f, ml, "person")},
       {{0, 9, 0.5f, ml, "person"}, {20, 22, 0.5f, ml, "person"}}},
      {"another category between does not break the fold",
       {make(0, 6, name, 0.5f, ml, "person"), make(2, 3, org, 0.5f, ml, "organization"),
        make(4, 10, name, 0.5f, ml, "person")},
       {{0, 10, 0.5f, ml, "person"}, {2, 3, 0.5f, ml, "organization"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto merged = merge_entities(c.found, text);
    // Stops here on a wrong count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(merged.size(), c.merged.size());
    for (size_t i = 0; i < merged.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(merged[i].start, c.merged[i].start);
      EXPECT_EQ(merged[i].end, c.merged[i].end);
      // A widened entity needs its text cut anew from the document, which is why merge_entities is
      // given the text as well.
      EXPECT_EQ(merged[i].text, text.substr(c.merged[i].start, c.merged[i].end - c.merged[i].start));
      // Exact comparison of floats is fine here: the expected confidence is one of the inputs
      // carried over, not the result of arithmetic.
      EXPECT_EQ(merged[i].confidence, c.merged[i].confidence);
      EXPECT_EQ(merged[i].source, c.merged[i].source);
      EXPECT_EQ(merged[i].label, c.merged[i].label);
    }
  }
}

TEST(DetectionFailureTest, AFailedModelRunFailsTheCallAndOtherwiseNothingRuns) {
  // A folder whose model is not a span model: it loads, but cannot run.
  const fs::path folder = fs::temp_directory_path() / ("nuvrel-wrong-model-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::copy_file(kModels / "tokenizer.json", folder / "tokenizer.json", fs::copy_options::overwrite_existing);
  fs::copy_file(kModels / "PP-OCRv6_det_small.onnx", folder / "model_quint8.onnx",
                fs::copy_options::overwrite_existing);
  auto engine = load_gliner_engine(folder);
  // Removed before the assertion, which leaves the test on failure and would otherwise leave the
  // folder behind.
  fs::remove_all(folder);
  ASSERT_TRUE(engine) << error_text(engine.error());

  DetectOptions options;
  options.categories = {CategoryKey::name};
  auto found = detect_entities(*engine, "Alice met Bob.", options);
  // The failure of the model is handed to the caller and is not turned into an empty result, which
  // would look like a document without entities.
  ASSERT_FALSE(found);
  EXPECT_THAT(error_text(found.error()), StartsWith("GLiNER inference: "));

  // The same unusable engine now succeeds: with no model label wanted it is never run, and the
  // term search alone finds the one match.
  options.categories = {CategoryKey::custom};
  options.terms = {"Bob"};
  auto terms_only = detect_entities(*engine, "Alice met Bob.", options);
  ASSERT_TRUE(terms_only) << error_text(terms_only.error());
  EXPECT_EQ(terms_only->size(), 1u);
}

}  // namespace
}  // namespace nuvrel
