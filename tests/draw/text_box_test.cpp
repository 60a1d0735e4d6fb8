// Wrapping text into lines of the built-in font for the compatibility mode's dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "draw/text_box.h"

namespace {

// The lines, each in brackets, so that spaces kept or dropped at the ends show.
std::string wrapped(const char* text, int32_t columns, int32_t maxLines = 16) {
  // The wrapping writes into this array, so maxLines must not exceed 16.
  TextLine lines[16];
  const int32_t count = wrapText8(text, static_cast<int32_t>(std::strlen(text)), columns, lines, maxLines);
  std::string out;
  // A line is a start and a length within the original text, so the text must outlive the lines.
  for (int32_t i = 0; i < count; ++i) out += "[" + std::string(text + lines[i].start, lines[i].length) + "]";
  return out;
}

// In "one two three" with 9 columns, the first nine characters end in the 't' of "three". The
// break goes back to the space at index 7, which is dropped, and the next line starts at 8. A
// space or line end just after a full line is used up in the same way, so it adds no empty line.
TEST(WrapText8, Lines) {
  struct Case {
    const char* name;
    const char* text;
    int32_t columns;
    int32_t maxLines;
    const char* lines;
  } cases[] = {
      {"fits", "Hello", 10, 16, "[Hello]"},
      {"exactly fits", "Hello", 5, 16, "[Hello]"},
      {"breaks after the last space that fits", "one two three", 9, 16, "[one two][three]"},
      {"a space right after a full line ends it", "abcd efgh", 4, 16, "[abcd][efgh]"},
      {"a word longer than a line is cut", "abcdefghij", 4, 16, "[abcd][efgh][ij]"},
      {"line ends are kept, empty lines too", "a\n\nb", 10, 16, "[a][][b]"},
      {"a line end right after a full line", "abcd\nef", 4, 16, "[abcd][ef]"},
      {"a trailing line end adds no line", "ab\n", 10, 16, "[ab]"},
      {"lines beyond the limit are dropped", "a b c d", 1, 2, "[a][b]"},
      {"no columns, no lines", "abc", 0, 16, ""},
      {"empty text", "", 10, 16, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wrapped(c.text, c.columns, c.maxLines), c.lines);
  }
}

}  // namespace
