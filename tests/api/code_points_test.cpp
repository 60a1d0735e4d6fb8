// The code-point string format: UTF-8 to code points with the decoder's lenient rules (no overlong or
// range checks), and the four little-endian bytes of each code point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/code_points.h"

// Runs byte strings through utf8ToCodePoints and single values through encodeCodePoint and
// decodeCodePoint, each against a table of expected results. The count carries both outcomes: zero
// or more is how many code points were written, -1 means the bytes were refused. An end cut off
// inside a sequence is no refusal: A then C3 gives 1, but C3 then 41 gives -1.
TEST(Utf8ToCodePoints, Cases) {
  struct Case {
    const char* name;
    std::string bytes;
    int64_t count;
    std::vector<uint32_t> points;
  } cases[] = {
      {"empty", "", 0, {}},
      {"ascii", "AB", 2, {0x41, 0x42}},
      {"nul is a code point", std::string("A\0B", 3), 3, {0x41, 0, 0x42}},
      {"two bytes", "\xC3\xA9", 1, {0xE9}},
      {"three bytes", "\xE2\x82\xAC", 1, {0x20AC}},
      {"four bytes", "\xF0\x9F\x98\x80", 1, {0x1F600}},
      {"five bytes", "\xF8\x88\x80\x80\x80", 1, {0x200000}},
      {"six bytes give 31 bits", "\xFD\xBF\xBF\xBF\xBF\xBF", 1, {0x7FFFFFFF}},
      {"overlong zero", "\xC0\x80", 1, {0}},
      {"surrogate passes", "\xED\xA0\x80", 1, {0xD800}},
      {"unfinished end dropped", "A\xC3", 1, {0x41}},
      {"lone lead byte", "\xC3", 0, {}},
      {"lead then ascii", "\xC3\x41", -1, {}},
      {"stray continuation", "\x80", -1, {}},
      {"0xFE", "\xFE", -1, {}},
      {"0xFF", "A\xFF", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A code point takes at least one byte, so a slot per byte is enough; the extra one gives the
    // empty string a real buffer too.
    std::vector<uint32_t> out(c.bytes.size() + 1, 0xDEADBEEF);
    int64_t n = utf8ToCodePoints(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), out.data());
    EXPECT_EQ(n, c.count);
    // At -1 there is no range to compare: begin() + n would lie before the buffer.
    if (n >= 0) {
      EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + n), c.points);
    }
  }
}

TEST(CodePointString, FourBytesLeastSignificantFirst) {
  struct Case {
    const char* name;
    uint32_t codePoint;
    unsigned char bytes[4];
  } cases[] = {
      {"ascii", 0x41, {0x41, 0, 0, 0}},
      {"two bytes of value", 0x20AC, {0xAC, 0x20, 0, 0}},
      {"beyond the basic plane", 0x1F600, {0x00, 0xF6, 0x01, 0}},
      {"31 bits", 0x7FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"top bit", 0x80000001, {0x01, 0, 0, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nonzero filler, so that a zero byte the encoder fails to write shows up.
    unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    encodeCodePoint(c.codePoint, out);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), std::vector<unsigned char>(c.bytes, c.bytes + 4));
    // Decodes the table's bytes rather than out, so matching mistakes in the two functions cannot
    // cancel out.
    EXPECT_EQ(decodeCodePoint(c.bytes), c.codePoint);
  }
}
