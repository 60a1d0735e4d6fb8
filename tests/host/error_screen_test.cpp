// The error screen's line breaking: what fits in the built-in font's columns, and where lines break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/error_screen.h"

TEST(ErrorScreen, WrapsAtSpacesCutsLongWordsAndKeepsLineBreaks) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* text;
    // The cases show the choice of break: "one two three four" in 10 columns breaks at the space
    // at index 7, which is dropped, while "a bcdefghijklmnop" has its only space at index 1 and is
    // cut at the full width instead.
    size_t columns;
    Lines lines;
  } cases[] = {
      {"fits", "main.lua:1: boom", 20, {"main.lua:1: boom"}},
      {"exactly the width", "abcdefghij", 10, {"abcdefghij"}},
      {"breaks at the last space that fits", "one two three four", 10, {"one two", "three four"}},
      {"a space too early is not used", "a bcdefghijklmnop", 10, {"a bcdefghi", "jklmnop"}},
      {"a long name is cut", "main.lua:1: /a/very/long/path/name.lua", 12,
       {"main.lua:1:", "/a/very/long", "/path/name.l", "ua"}},
      {"line breaks and tabs of a traceback", "stack traceback:\n\tmain.lua:2: in main chunk", 40,
       {"stack traceback:", "  main.lua:2: in main chunk"}},
      {"empty lines stay", "a\n\nb", 5, {"a", "", "b"}},
      {"no columns, no lines", "abc", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A tab counts as two spaces in the result, and a width of zero must give an empty list, not
    // one empty line.
    EXPECT_EQ(wrapErrorText(c.text, c.columns), c.lines);
  }
}
