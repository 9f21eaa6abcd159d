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

#include "core/detect/detection.h"
#include "core/tests/stand_in_engine.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::StartsWith;

// Exercises detection from the cutting of a text into windows, through the model run over batches
// of them, to the merging of rule, term and model results. Most tests are tables of cases: inputs
// are built with known word or token counts, passed to one call, and the result is compared with
// windows or entities worked out by hand. The fixture's tests share one engine, while the pure
// window and merge tests need none and the failure test loads its own. Offsets are byte positions
// in the whole document, with the end exclusive. Results are asserted to have succeeded before
// they are dereferenced.
const fs::path& kModels = stand_in::kModelFolder;
using stand_in::sigmoid;

// `n` filler words, with `entities` put in place of the fillers at their
// word index. The fillers are "w0", "w1", ... (several tokens each), or one
// word of one token when `filler` is given.
std::string text_of_words(size_t n, const std::vector<std::pair<size_t, std::string>>& entities = {},
                          const char* filler = nullptr) {
  // Each index from 0 to n - 1 gives one space-separated word, so the word count stays n as long
  // as the entities themselves hold no space. That is why callers place "Alice" and "Smith" at two
  // neighbouring indexes instead of passing "Alice Smith" at one. An entity index of n or more has
  // no effect, and n = 0 gives an empty text.
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    std::string word = filler ? filler : "w" + std::to_string(i);
    for (const auto& [at, entity] : entities) {
      // There is no early exit, so if two entities name the same index the later one in the list
      // wins.
      if (at == i) word = entity;
    }
    text += word;
  }
  return text;
}

// (text, category) of each entity, in order.
std::vector<std::pair<std::string, CategoryKey>> summary(const std::vector<Entity>& entities) {
  std::vector<std::pair<std::string, CategoryKey>> out;
  for (const Entity& e : entities) out.emplace_back(e.text, e.category);
  return out;
}

// The two limits make each window start 270 words after the one before it, and no further window
// is opened once the last word is covered.
TEST(DetectionWindowsTest, WindowsHoldAtMost300WordsAndOverlapBy30) {
  struct Case {
    size_t words;
    std::vector<std::pair<size_t, size_t>> windows;  // first and last word of each
  };
  // The sizes sit on both sides of each limit. Word 301 opens a second window at word 270. With
  // 570 words the second window ends exactly at the last word, 270 + 299 = 569, so there is no
  // third; word 571 forces one starting at 540, which holds only 31 words.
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
      // The spaces on both sides make the search match a whole word: without them "w27" would also
      // be found inside "w270".
      const std::string first_word = " w" + std::to_string(first) + " ";
      const std::string last_word = " w" + std::to_string(last);
      // The space put in front of the text shifts it by one, so the position of the matched space
      // in the padded string equals the position of the word's first letter in the text itself.
      const size_t start = (" " + text + " ").find(first_word);
      // Subtracting one undoes the same shift. For the text "w0" the match is at 0 and last_word
      // has 3 characters, so the end is 0 - 1 + 3 = 2; the unsigned wrap in the middle cancels
      // out.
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
  // The window runs from the first word to the last, without the white space around them. The
  // no-break space takes two bytes and the plain space one, so "a" is at byte 3, and the two
  // closing spaces are left out of the end.
  EXPECT_THAT(detection_windows(text), ElementsAre(Pair(3, text.size() - 2)));
  EXPECT_TRUE(detection_windows(" \t\u3000\n").empty());
}

// A word of one token, so that 300 of them and the prompt of every label fit
// one model input, and windows follow the word counts alone. The stand-in
// scores it as an organization below the threshold (logit -1).
constexpr const char* kOneToken = "Globex";

// The engine is reached through a static function and shared by the tests, so a test must not rely
// on being the first to use it.
class DetectionTest : public ::testing::Test {
 protected:
  static const GlinerEngine& engine() { return stand_in::engine(); }

  static DetectOptions all_categories() {
    DetectOptions options;
    options.categories.assign(kAllCategories.begin(), kAllCategories.end());
    return options;
  }

  // All categories, with progress noting the number of windows in `total`.
  static DetectOptions counting_windows(size_t& total) {
    DetectOptions options = all_categories();
    // The lambda keeps a reference, so `total` must outlive the detection call. It is written only
    // when progress is reported: a run without the model leaves the caller's value as it was.
    options.progress = [&total](size_t, size_t windows) {
      total = windows;
      return true;
    };
    return options;
  }
};

TEST_F(DetectionTest, ModelEntitiesCarryDocumentOffsetsAndCategories) {
  // "Dear " takes 5 bytes and "Alice Smith" 11, which gives the range 5 to 16. The no-break space
  // checks that a word separator other than a plain space is kept in the entity's text as it
  // stands in the document.
  const std::string text = "Dear Alice Smith, Acme\u00a0Inc has hired Bob.";
  auto found = detect_entities(engine(), text, all_categories());
  ASSERT_TRUE(found) << error_text(found.error());
  ASSERT_THAT(summary(*found), ElementsAre(Pair("Alice Smith", CategoryKey::name),
                                           Pair("Acme\u00a0Inc", CategoryKey::organization),
                                           Pair("Bob", CategoryKey::name)));
  const Entity& alice = (*found)[0];
  EXPECT_EQ(alice.start, 5u);
  EXPECT_EQ(alice.end, 16u);
  EXPECT_EQ(alice.label, "person");
  EXPECT_EQ(alice.source, EntitySource::Ml);
  // The widened span scores one more than the logit 3 of "Alice" alone, so this also shows that
  // the confidence belongs to the whole span.
  EXPECT_FLOAT_EQ(alice.confidence, sigmoid(4));
  EXPECT_EQ((*found)[1].label, "organization");
}

TEST_F(DetectionTest, CategoriesChooseTheModelLabels) {
  const std::string text = "Alice works at Acme";
  DetectOptions options;
  // The category is given twice to check that a duplicate does no harm: "Acme" is still reported
  // once. "Alice" must be missing, because no label for names is asked for.
  options.categories = {CategoryKey::organization, CategoryKey::organization};
  auto found = detect_entities(engine(), text, options);
  ASSERT_TRUE(found) << error_text(found.error());
  EXPECT_THAT(summary(*found), ElementsAre(Pair("Acme", CategoryKey::organization)));
}

TEST_F(DetectionTest, ProgressCountsWindowsAndCanStopTheModel) {
  // Nine windows: batches of windows 0-3, 4-7 and 8. "Bob" lies only in
  // window 4, "Acme" only in window 8.
  const std::string text = text_of_words(2191, {{0, "Alice"}, {1300, "Bob"}, {2190, "Acme"}}, kOneToken);
  struct Case {
    size_t stop_after;  // the call answering false; 0 never stops
    std::vector<std::pair<size_t, size_t>> calls;
    std::vector<std::string> found;
  };
  // Progress is reported after a batch is finished, so stopping at the first call still returns
  // "Alice" from windows 0 to 3. Stopping is a success with the entities found so far, not an
  // error.
  const Case cases[] = {
      {0, {{4, 9}, {8, 9}, {9, 9}}, {"Alice", "Bob", "Acme"}},
      {1, {{4, 9}}, {"Alice"}},
      {2, {{4, 9}, {8, 9}}, {"Alice", "Bob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_after);
    std::vector<std::pair<size_t, size_t>> calls;
    DetectOptions options = all_categories();
    options.progress = [&](size_t done, size_t total) {
      calls.emplace_back(done, total);
      // The call is recorded before the comparison, so the size is at least 1 here and a
      // `stop_after` of 0 can never match.
      return calls.size() != c.stop_after;
    };
    auto found = detect_entities(engine(), text, options);
    ASSERT_TRUE(found) << error_text(found.error());
    EXPECT_EQ(calls, c.calls);
    std::vector<std::string> texts;
    for (const Entity& e : *found) texts.push_back(e.text);
    EXPECT_EQ(texts, c.found);
  }
}

TEST_F(DetectionTest, EntityInTheLastWindowOfALongTextIsFound) {
  const std::string text = text_of_words(20000, {{19997, "Alice"}, {19998, "Smith"}}, kOneToken);
  size_t windows = 0;
  auto found = detect_entities(engine(), text, counting_windows(windows));
  ASSERT_TRUE(found) << error_text(found.error());
  // The first window takes 300 words and the other 19700 need 73 steps of 270, since 72 steps
  // cover only 19440. The last window therefore starts at word 19710 and holds the name.
  EXPECT_EQ(windows, 74u);
  ASSERT_THAT(summary(*found), ElementsAre(Pair("Alice Smith", CategoryKey::name)));
  EXPECT_EQ((*found)[0].start, text.find("Alice"));
}

TEST_F(DetectionTest, EntityInTwoWindowsIsReportedOnce) {
  // By the word rule alone, words 270 to 299 lie in two windows, so both words of the name are
  // seen twice, and the two equal findings must become one.
  const std::string text = text_of_words(400, {{280, "Alice"}, {281, "Smith"}});
  auto found = detect_entities(engine(), text, all_categories());
  ASSERT_TRUE(found) << error_text(found.error());
  ASSERT_THAT(summary(*found), ElementsAre(Pair("Alice Smith", CategoryKey::name)));
}

// The tokens the words of text[start, end) take in one model input.
size_t tokens_of(const GlinerEngine& engine, std::string_view text, std::pair<size_t, size_t> window) {
  // The words are split from the cut-out part, not from the whole text, so a window that begins or
  // ends inside a long word is counted as the model would receive it.
  const std::string_view part = text.substr(window.first, window.second - window.first);
  auto counts = engine.token_counts(part, engine.split_words(part));
  // A function that returns a value cannot use ASSERT, so a failure is recorded here and the sum
  // goes on over an empty list, giving 0.
  EXPECT_TRUE(counts) << error_text(counts.error());
  size_t sum = 0;
  for (size_t c : counts.value_or(std::vector<size_t>{})) sum += c;
  return sum;
}

std::string repeated(std::string_view piece, size_t bytes) {
  // Whole pieces are appended until the size is reached, so characters of several bytes stay
  // intact and the result can be longer than `bytes`: a 9-byte piece asked for 30000 bytes gives
  // 30006. The piece must not be empty, or the loop would not end.
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

TEST_F(DetectionTest, ModelWindowsFitOneModelInputAndCoverEveryCharacter) {
  const auto labels = labels_for_categories({kAllCategories.begin(), kAllCategories.end()});
  auto budget = engine().text_token_budget(labels);
  ASSERT_TRUE(budget) << error_text(budget.error());
  // Without this and the one-token check below it, the first case could not expect the plain word
  // windows, because the token limit would cut them further.
  ASSERT_GE(*budget, 300u);  // 300 one-token words fit beside the prompt
  ASSERT_EQ(tokens_of(engine(), kOneToken, {0, std::string_view(kOneToken).size()}), 1u);

  std::string letters;  // one model word of 100,000 letters
  // A linear congruential generator with a fixed seed gives the same letters on every run. The
  // letter is taken from bit 16 upwards because the low bits of such a generator repeat after
  // short periods. The first state is 3429651764, which shifted gives 52332, and 52332 % 26 = 20
  // is "u".
  for (uint32_t state = 7; letters.size() < 100000;) {
    state = state * 1103515245u + 12345u;
    letters += static_cast<char>('a' + (state >> 16) % 26);
  }
  struct Case {
    const char* what;
    std::string text;
    bool as_the_word_rule;  // the windows of 300 white-space words, unchanged
  };
  // No text begins or ends with white space, and the only white space inside is the space and the
  // line feed. The coverage checks below depend on both, so a new case has to keep to them.
  const Case cases[] = {
      {"one-token words", text_of_words(571, {}, kOneToken), true},
      {"words of several tokens", text_of_words(2000), false},
      {"words joined by punctuation", repeated("a.", 64 * 1024), false},
      {"numbers joined by commas", repeated("12345,67890,", 64 * 1024) + "\n" + repeated("1,", 4096), false},
      {"one word longer than an input", "Bob " + letters + " \u00e9" + letters + " Alice", false},
      {"characters of several bytes", repeated("\u00e9\u4e2d\U0001F600", 30000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto windows = model_windows(engine(), c.text, labels);
    ASSERT_TRUE(windows) << error_text(windows.error());
    // The other cases are not compared, since the token limit may cut their windows in places the
    // word rule does not.
    if (c.as_the_word_rule) EXPECT_EQ(*windows, detection_windows(c.text));
    ASSERT_FALSE(windows->empty());
    size_t covered = 0;  // every byte before this lies in some window
    for (size_t i = 0; i < windows->size(); ++i) {
      const auto [start, end] = (*windows)[i];
      ASSERT_LT(start, end);
      ASSERT_LE(tokens_of(engine(), c.text, {start, end}), *budget) << "window " << i;
      // Windows follow each other with no gap but white space.
      for (size_t at = covered; at < start; ++at) ASSERT_TRUE(c.text[at] == ' ' || c.text[at] == '\n') << at;
      // Starts must strictly increase, so the windows make progress even where a single word is
      // spread over many of them.
      if (i > 0) EXPECT_GT(start, (*windows)[i - 1].first);
      // Windows may overlap, so the covered end is kept as a maximum; when the next start lies
      // before it, the gap check has nothing to look at.
      covered = std::max(covered, end);
    }
    EXPECT_EQ(covered, c.text.size());
  }
}

TEST_F(DetectionTest, RunsWithoutWhiteSpaceGoToTheModelInWindowsOfOneInput) {
  // 64 KB of words joined by full stops, with names inside and at the end.
  std::string text = repeated("a.", 32 * 1024) + "Alice Smith." + repeated("a.", 32 * 1024) + "Bob";
  const auto labels = labels_for_categories({kAllCategories.begin(), kAllCategories.end()});
  const size_t budget = engine().text_token_budget(labels).value();
  const size_t tokens = tokens_of(engine(), text, {0, text.size()});
  size_t total = 0;
  auto found = detect_entities(engine(), text, counting_windows(total));
  ASSERT_TRUE(found) << error_text(found.error());
  // No window holds more than `budget` tokens, so their number is at least the tokens divided by
  // the budget, rounded up: 1001 tokens with a budget of 500 would need (1001 + 499) / 500 = 3.
  EXPECT_GE(total, (tokens + budget - 1) / budget);
  EXPECT_THAT(summary(*found), ElementsAre(Pair("Alice Smith", CategoryKey::name), Pair("Bob", CategoryKey::name)));
}

TEST_F(DetectionTest, APromptThatLeavesNoRoomIsAnInputError) {
  std::vector<std::string> labels;
  // The labels share the model input with the text, so enough of them use up the whole input
  // before any text is added.
  for (int i = 0; i < 200; ++i) labels.push_back("label number " + std::to_string(i));
  auto windows = model_windows(engine(), "Alice met Bob.", labels);
  ASSERT_FALSE(windows);
  EXPECT_THAT(error_text(windows.error()), StartsWith("the prompt of 200 labels takes "));
}

TEST_F(DetectionTest, NoWordsOrNoLabelsMeansNoModelRun) {
  struct Case {
    std::string text;
    std::vector<CategoryKey> categories;
    size_t terms_found;
  };
  // The first two texts have no word for the model; the last two have words but no category with a
  // model label. The term is still found with an empty category list, so terms do not depend on
  // the chosen categories.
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
    // The assignment both notes the call and answers true, so if the model did run it would go on
    // normally and the check on `told` would report it.
    options.progress = [&](size_t, size_t) { return told = true; };
    auto found = detect_entities(engine(), c.text, options);
    ASSERT_TRUE(found) << error_text(found.error());
    EXPECT_FALSE(told);
    EXPECT_EQ(found->size(), c.terms_found);
  }
}

TEST_F(DetectionTest, RuleAndModelEntitiesAreMergedIntoOneList) {
  const std::string text = "Write to Alice at alice.smith@example.com today.";
  auto found = detect_entities(engine(), text, all_categories());
  ASSERT_TRUE(found) << error_text(found.error());
  // The list is in text order, not by source: the model's "Alice" comes before the email address
  // although rule results enter the merge first.
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].text, "Alice");
  EXPECT_EQ((*found)[0].source, EntitySource::Ml);
  EXPECT_EQ((*found)[1].text, "alice.smith@example.com");
  EXPECT_EQ((*found)[1].category, CategoryKey::email);
  EXPECT_EQ((*found)[1].source, EntitySource::Rule);
}

TEST_F(DetectionTest, TermsMatchLiterallyCaseInsensitiveWithBoundariesBesideAlphanumerics) {
  struct Case {
    std::string term;
    std::string text;
    std::vector<std::string> found;
  };
  // A boundary is asked for only at an end of the term that is a letter or digit, and the
  // underscore does not count as one, so "ab_" matches "ab". The one-letter term finds nothing
  // even where it stands as a whole word, and a term of white space alone is empty after trimming.
  // "aa" fails in "aaaa" because each position touches another letter.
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
    options.categories = {CategoryKey::custom};
    options.terms = {c.term};
    auto found = detect_entities(engine(), c.text, options);
    ASSERT_TRUE(found) << error_text(found.error());
    std::vector<std::string> texts;
    for (const Entity& e : *found) {
      texts.push_back(e.text);
      // The entity carries the document's own spelling, not the term's, and its byte offsets must
      // cut out exactly that text even where letters take several bytes.
      EXPECT_EQ(e.text, c.text.substr(e.start, e.end - e.start));
      EXPECT_EQ(e.label, "term");
      EXPECT_EQ(e.category, CategoryKey::custom);
      EXPECT_EQ(e.confidence, 1.0f);
      EXPECT_EQ(e.source, EntitySource::Rule);
    }
    EXPECT_EQ(texts, c.found);
  }
}

TEST_F(DetectionTest, ManyTermsAreAllSearchedAndMergedAsOneCategory) {
  DetectOptions options;
  options.categories = {CategoryKey::custom};
  // The first term is not valid UTF-8. It must neither fail the call nor keep the terms after it
  // from being searched.
  options.terms = {"\xff\xfe", "blue", "blue sky", "sky"};
  const std::string text = "The blue sky.";
  auto found = detect_entities(engine(), text, options);
  ASSERT_TRUE(found) << error_text(found.error());
  // "blue" and "blue sky" start together: the longer sorts first and takes
  // in the other; "sky" overlaps it too.
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].text, "blue sky");
}

TEST(MergeEntitiesTest, OverlapsOfOneCategoryFoldIntoTheFirst) {
  // Each character stands at its own offset, so a merged text shows its range directly: 0 to 9
  // reads "012345678".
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
  // Entities are taken by start, and one folds in when it starts before the current end. In the
  // first case the model entity 0 to 5 comes first and the rule entity starts at 3, so the end
  // becomes 9, the confidence the higher 0.9, and the source and label those of the rule. Touching
  // ranges fail the test, as 4 is not before 4. In the chain, 5 to 9 overlaps only because the end
  // has already grown from 4 to 6.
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
    ASSERT_EQ(merged.size(), c.merged.size());
    for (size_t i = 0; i < merged.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(merged[i].start, c.merged[i].start);
      EXPECT_EQ(merged[i].end, c.merged[i].end);
      // The text has to be cut again from the document after a fold, since a widened range can be
      // longer than that of every entity that went into it.
      EXPECT_EQ(merged[i].text, text.substr(c.merged[i].start, c.merged[i].end - c.merged[i].start));
      // Exact comparison works because the confidence is carried over from one of the entities,
      // not calculated.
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
  // Removed before the assertion, so a failed load leaves no folder behind. From here on the
  // engine has to work without its files.
  fs::remove_all(folder);
  ASSERT_TRUE(engine) << error_text(engine.error());

  DetectOptions options;
  options.categories = {CategoryKey::name};
  auto found = detect_entities(*engine, "Alice met Bob.", options);
  ASSERT_FALSE(found);
  // The failed run must come back as an error, not as an empty list that would look like a text
  // without entities.
  EXPECT_THAT(error_text(found.error()), StartsWith("GLiNER inference: "));

  // The same engine is used again with no category that needs the model. Success here proves that
  // the model was not run, since a run would fail as above.
  options.categories = {CategoryKey::custom};
  options.terms = {"Bob"};
  auto terms_only = detect_entities(*engine, "Alice met Bob.", options);
  ASSERT_TRUE(terms_only) << error_text(terms_only.error());
  EXPECT_EQ(terms_only->size(), 1u);
}

}  // namespace
}  // namespace nuvrel
