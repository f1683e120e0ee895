/*
 * Checks broken_to_fit against a table of lines, widths and exact results. Each row runs through
 * one loop, and its name is attached to a failure.
 */
#include "dialogue/line_break.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LineBreak, BreaksAtASpaceToFitNeverInsideAWord) {
  struct Case {
    const char* name;
    std::string line;
    // Counted in columns, one a letter even where UTF-8 takes two bytes: "да нет" fits 6. Zero
    // means no limit.
    std::size_t width;
    // A break replaces the space: at width 7 the 8 columns of "aa bb cc" become "aa bb\ncc".
    std::string want;
  };
  const std::vector<Case> cases = {
      {"no width breaks nothing", "aa bb cc", 0, "aa bb cc"},
      {"it fits", "aa bb cc", 8, "aa bb cc"},
      {"one column short", "aa bb cc", 7, "aa bb\ncc"},
      {"filled in turn", "aa bb cc dd", 5, "aa bb\ncc dd"},
      {"a word to a line", "aa bb cc", 2, "aa\nbb\ncc"},
      {"a word wider than the line stays whole", "a bbbb c", 3, "a\nbbbb\nc"},
      {"a first word wider than the line", "bbbb a", 3, "bbbb\na"},
      {"one word", "abcdef", 3, "abcdef"},
      {"empty", "", 5, ""},
      {"two spaces, one kept", "aa  bb", 6, "aa  bb"},
      {"a comma without a space is inside a word", "a,b c", 3, "a,b\nc"},
      {"Cyrillic counts a column a letter", "да нет да", 6, "да нет\nда"},
      {"a Cyrillic line that fits", "да нет", 6, "да нет"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(broken_to_fit(c.line, c.width), c.want);
  }
}

}  // namespace
