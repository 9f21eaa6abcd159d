#include "core/ocr/doubled_letters.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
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

TEST(DoubledLetters, ALetterTheStretchedReadReadsTwiceIsReadTwice) {
  struct Case {
    const char* what;
    std::string_view first;      // the line's reading
    std::string_view stretched;  // the same line read stretched
    const char* read;
  };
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
      {"the two a word apart: the stretched read found a letter lost", "have we very", "have we every",
       "have we very"},
      {"a letter the stretched read reads once more, not beside its like", "abcd", "abcad", "abcd"},
      {"the same characters", "coffe", "coffe", "coffe"},
      {"fewer characters", "coffee", "cofee", "coffee"},
  };
  for (const Case& c : cases) {
    GreedyPath path = path_of(c.first, 40);
    put_in_doubled_letters(path, kBox, path_of(c.stretched, 48));
    EXPECT_EQ(text_of(path), c.read) << c.what;
  }
}

// The stretched read places each of the two over its own glyph, where the
// line's reading placed its one over either; a word gap after the first
// moves with the characters after it.
TEST(DoubledLetters, TheTwoArePlacedWhereTheStretchedReadReadThem) {
  GreedyPath path;
  path.steps = 40;
  path.chars = {read_at(1, "x"), read_at(5, "a"), read_at(30, "b")};
  path.gaps.push_back(GapCandidate{2, 20, 0.1f, 3, std::nullopt});  // between the a and the b
  GreedyPath stretched;
  stretched.steps = 80;
  stretched.chars = {read_at(2, "x"), read_at(19, "a"), read_at(29, "a"), read_at(60, "b")};
  ASSERT_EQ(put_in_doubled_letters(path, kBox, stretched), 1u);
  ASSERT_EQ(text_of(path), "xaab");
  // Steps of 10 and 5 columns: the stretched read's a's at columns 97.5
  // and 147.5.
  EXPECT_EQ(path.chars[1].step, 9u);
  EXPECT_EQ(path.chars[2].step, 14u);
  ASSERT_EQ(path.gaps.size(), 1u);
  EXPECT_EQ(path.gaps[0].before, 3u);
}

TEST(DoubledLetters, ALineIsCrowdedAtNineCharactersInTwentySteps) {
  EXPECT_TRUE(crowded(path_of("abcdefghi", 20)));
  EXPECT_FALSE(crowded(path_of("abcdefgh", 20)));
  EXPECT_FALSE(crowded(path_of("abcd efgh", 20))) << "spaces aside";
  EXPECT_FALSE(crowded(GreedyPath{}));
}

}  // namespace
}  // namespace nuvrel::ocr
