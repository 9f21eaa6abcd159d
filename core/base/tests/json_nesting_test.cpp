/*
 * Runs the scan over a table of texts, limits and expected columns, then over one very long text
 * under the default limit.
 */
#include "core/base/json_nesting.h"

#include <string>

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

TEST(JsonNesting, FindsTheFirstBracketPastTheLimit) {
  struct Case {
    std::string name;
    std::string text;
    size_t max_depth;
    std::optional<size_t> column;
  };
  // Columns count bytes from 1. In the objects and arrays case, the brackets at 1, 6 and 7 use up
  // the limit of 3, so the one at 12 is reported.
  const Case cases[] = {
      {"at the limit", std::string(3, '[') + std::string(3, ']'), 3, std::nullopt},
      {"one past", std::string(4, '['), 3, 4},
      {"objects and arrays alike", R"({"a":[{"b":[1]}]})", 3, 12},
      {"siblings do not add up", "[[1],[2],[3],[4]]", 2, std::nullopt},
      {"brackets in a text", R"(["[[[[", "{{{{"])", 1, std::nullopt},
      {"an escaped quote keeps the text open", R"(["\"[[[["])", 1, std::nullopt},
      {"an escaped backslash closes it", R"(["\\", [[]])", 2, 9},
      {"closers first do not go below zero", "]]]][[", 1, 6},
      {"not JSON at all", "{{{", 2, 3},
      {"empty", "", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(excess_json_nesting(c.text, c.max_depth), c.column) << c.name;
  }
  // The scan does not recurse and stops at the 129th bracket.
  EXPECT_EQ(excess_json_nesting(std::string(300000, '[')), kMaxJsonNesting + 1);
}

}  // namespace
}  // namespace nuvrel
