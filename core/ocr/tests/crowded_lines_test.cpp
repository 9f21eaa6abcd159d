#include "core/ocr/crowded_lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::ocr {
namespace {

constexpr float kBoxWidth = 400;

PathChar read_at(size_t step, std::string_view text) { return PathChar{step, text, std::nullopt, {}}; }

// `text` read one character every other step of a path `steps` long over
// a box kBoxWidth wide; the characters view the literal.
GreedyPath path_of(std::string_view text, size_t steps) {
  GreedyPath path;
  path.steps = steps;
  for (size_t i = 0; i < text.size(); ++i) path.chars.push_back(read_at(2 * i + 1, text.substr(i, 1)));
  return path;
}

std::string text_of(const GreedyPath& path) {
  std::string s;
  for (const PathChar& c : path.chars) s += c.text;
  return s;
}

const TextBox kBox{0, 0, kBoxWidth, 40};

struct Case {
  const char* what;
  std::string_view first;      // the line's reading
  std::string_view stretched;  // the same line read stretched
  const char* read;
};

void expect_reads(std::span<const Case> cases) {
  for (const Case& c : cases) {
    GreedyPath path = path_of(c.first, 40);
    put_in_lost_letters(path, kBox, path_of(c.stretched, 48));
    EXPECT_EQ(text_of(path), c.read) << c.what;
  }
}

TEST(CrowdedLines, ALetterTheStretchedReadReadsTwiceIsReadTwice) {
  const Case cases[] = {
      {"in the middle of a word", "leter", "letter", "letter"},
      {"at the end of a word", "coffe, tea", "coffee, tea", "coffee, tea"},
      {"at the end of the line", "Tallin", "Tallinn", "Tallinn"},
      {"a digit", "Account 0044 122", "Account 0044 1122", "Account 0044 1122"},
      {"two in a line", "Hil, Tallin", "Hill, Tallinn", "Hill, Tallinn"},
      {"the line's own spaces kept", "Hil Street", "HillStreet", "Hill Street"},
      {"the stretched read differing far from it", "leter to the notice", "letter to the natice",
       "letter to the notice"},
      {"the stretched read differing beside it: unsure there", "leter", "lettar", "leter"},
      {"a mark", "a.b and", "a..b and", "a.b and"},
      {"a letter the line reads twice already", "coffe", "cofffe", "coffe"},
      {"the same characters", "coffe", "coffe", "coffe"},
      {"fewer characters", "coffee", "cofee", "coffee"},
  };
  expect_reads(cases);
}

TEST(CrowdedLines, ALetterOrDigitTheStretchedReadFindsIsPutInBesideItsKind) {
  const Case cases[] = {
      {"a letter in a word", "fle", "file", "file"},
      {"a letter in a word beside an n", "kndly reply", "kindly reply", "kindly reply"},
      {"a letter between letters", "abcd", "abcad", "abcad"},
      {"a digit at the start of a group", "4898 405 7353", "4898 0405 7353", "4898 0405 7353"},
      {"a digit like the one beside it", "Visa 800 look", "Visa 8000 look", "Visa 8000 look"},
      {"an o beside a digit: it may be a zero", "ferrari7@x", "ferrari7o@x", "ferrari7o@x"},
      {"a letter after the path's own word gap", "have we very", "have we every", "have we every"},
      {"a like letter across a word gap the path reads", "Mail i.ruiz", "Mail li.ruiz", "Mail li.ruiz"},
      {"a digit beside letters", "should last", "should 1last", "should last"},
      {"a zero beside an o", "thirty opened", "thirty 0opened", "thirty opened"},
      {"a stroke beside a stroke", "rep1y the", "rep1ly the", "rep1y the"},
      {"a stroke beside an I", "IBAN: DE", "I1BAN: DE", "IBAN: DE"},
      {"a stroke beside an m", "payment", "payiment", "payment"},
      {"an r beside an m", "statement", "staterment", "statement"},
      {"a letter like the one beside it", "address hould", "addresss hould", "address hould"},
      {"a letter alone between spaces", "a b c", "a x b c", "a b c"},
      {"at the start of the line", "ile", "file", "ile"},
  };
  expect_reads(cases);
}

// Where the path read no space between two words the stretched read
// parts, one of them lost its first letter like the other's last: the
// word gap the path left out stays before the letter put in.
TEST(CrowdedLines, AWordGapTheStretchedReadReadsStaysBeforeTheLetterPutIn) {
  GreedyPath path = path_of("Maili.ruiz", 40);
  path.gaps.push_back(GapCandidate{4, 20, 0.1f, 3, std::nullopt});  // between "Mail" and "i.ruiz"
  ASSERT_EQ(put_in_lost_letters(path, kBox, path_of("Mail li.ruiz", 48)), 1u);
  EXPECT_EQ(text_of(path), "Mailli.ruiz");
  ASSERT_EQ(path.gaps.size(), 1u);
  EXPECT_EQ(path.gaps[0].before, 4u);
}

// The stretched read places each of the two over its own glyph, where the
// line's reading placed its one over either; a word gap after the first
// moves with the characters after it.
TEST(CrowdedLines, TheTwoArePlacedWhereTheStretchedReadReadThem) {
  GreedyPath path;
  path.steps = 40;
  path.chars = {read_at(1, "x"), read_at(5, "a"), read_at(30, "b")};
  path.gaps.push_back(GapCandidate{2, 20, 0.1f, 3, std::nullopt});  // between the a and the b
  GreedyPath stretched;
  stretched.steps = 80;
  stretched.chars = {read_at(2, "x"), read_at(19, "a"), read_at(29, "a"), read_at(60, "b")};
  ASSERT_EQ(put_in_lost_letters(path, kBox, stretched), 1u);
  ASSERT_EQ(text_of(path), "xaab");
  // Steps of 10 and 5 columns: the stretched read's a's at columns 97.5
  // and 147.5.
  EXPECT_EQ(path.chars[1].step, 9u);
  EXPECT_EQ(path.chars[2].step, 14u);
  ASSERT_EQ(path.gaps.size(), 1u);
  EXPECT_EQ(path.gaps[0].before, 3u);
}

TEST(CrowdedLines, ALineIsCrowdedAtNineCharactersInTwentySteps) {
  EXPECT_TRUE(crowded(path_of("abcdefghi", 20)));
  EXPECT_FALSE(crowded(path_of("abcdefgh", 20)));
  EXPECT_FALSE(crowded(path_of("abcd efgh", 20))) << "spaces aside";
  EXPECT_FALSE(crowded(GreedyPath{}));
}

}  // namespace
}  // namespace nuvrel::ocr
