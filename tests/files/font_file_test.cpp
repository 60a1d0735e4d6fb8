// Font file loading: bit fields, header and index checks, record bounds, both coverage encodings,
// lookup, and files cut short at every length.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/font_file.h"
#include "support/font_bits.h"
#include "support/font_holder.h"

using fontbits::BitWriter;
using fontbits::TestGlyph;

namespace {

// Copies the levels row after row, width * height of them, so that a whole glyph compares as one
// vector. A glyph with zero width or height gives an empty vector. The font must still be alive,
// as its glyph is read through the pointer.
std::vector<int> coverageOf(const Glyph* glyph) {
  return std::vector<int>(glyph->coverage, glyph->coverage + glyph->width * glyph->height);
}

// Reads the same fields through both readers. They must agree on the bits and differ only in the
// top one: four bits from bit 4 are 0xB, which is 11 unsigned and 11 - 16 = -5 signed.
TEST(FontBits, FieldsAreReadLeastSignificantBitFirstAndZeroPastTheEnd) {
  // Fields may cross a byte boundary. Four bits from bit 6 take the top two of 0xB5 (0, then 1)
  // and the low two of 0x3C (both 0), which makes 2.
  const uint8_t bytes[] = {0xB5, 0x3C, 0xFF};
  struct Case {
    uint64_t position;
    int n;
    uint32_t unsignedValue;
    int32_t signedValue;
  } cases[] = {
      {0, 1, 1, -1},      {0, 4, 0x5, 5},      {4, 4, 0xB, -5},   {0, 3, 0x5, -3},
      {6, 4, 0x2, 2},     {0, 12, 0xCB5, -843}, {16, 8, 0xFF, -1},
      {20, 8, 0x0F, 15},  // the upper half lies beyond the three bytes and reads as 0
      {24, 8, 0, 0},      {1000, 5, 0, 0},     {0, 32, 0x00FF3CB5u, 0x00FF3CB5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bit " << c.position << ", " << c.n << " bits");
    uint64_t position = c.position;
    EXPECT_EQ(readBits(bytes, 3, &position, c.n), c.unsignedValue);
    // The position moves on by the full field width even when the bits lie past the end, so bit
    // 1000 plus 5 gives 1005.
    EXPECT_EQ(position, c.position + c.n);
    // The read above moved the position, so it is set back for the signed reader to see the same
    // bits.
    position = c.position;
    EXPECT_EQ(readSignedBits(bytes, 3, &position, c.n), c.signedValue);
    EXPECT_EQ(position, c.position + c.n);
  }
  uint64_t position = 0;
  EXPECT_EQ(readBits(bytes, 1, &position, 16), 0xB5u) << "size bounds the read, not the array";
}

TEST(FontFile, HeaderChecks) {
  std::vector<uint8_t> eleven;
  // With no glyphs the header is the whole file: 11 bytes. The cases below are built around this
  // smallest file that loads.
  fontbits::putHeader(&eleven, 0, 12, 0xFD);
  std::vector<uint8_t> ten(eleven.begin(), eleven.begin() + 10);
  std::vector<uint8_t> badMagic = eleven;
  badMagic[3] = 0xD3;
  // Two index entries of 5 bytes after the 11 header bytes need 21, so 20 is the largest size that
  // must still fail.
  std::vector<uint8_t> twoGlyphsTwentyBytes;
  fontbits::putHeader(&twoGlyphsTwentyBytes, 2, 0, 0);
  twoGlyphsTwentyBytes.resize(20, 0);
  std::vector<uint8_t> hugeCount;
  fontbits::putHeader(&hugeCount, 0xFFFFFFFFu, 0, 0);
  hugeCount.resize(4096, 0);
  // 0x33333333 * 5 wraps to 0xFFFFFFFF in 32 bits; with 11 added it would wrap to 10 and pass.
  std::vector<uint8_t> wrappingCount;
  // This count is one higher than the comment's: times 5 it is 0x100000004, which leaves 4 in 32
  // bits, and 11 more makes 15. That would fit the 64 bytes, so the size has to be worked out in a
  // wider type.
  fontbits::putHeader(&wrappingCount, 0x33333334u, 0, 0);
  wrappingCount.resize(64, 0);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
  } cases[] = {
      {"empty", {}, false},
      {"ten bytes", ten, false},
      {"eleven bytes, no glyphs", eleven, true},
      {"bad magic", badMagic, false},
      {"two glyphs need 21 bytes", twoGlyphsTwentyBytes, false},
      {"count far beyond the file", hugeCount, false},
      {"count whose index size wraps 32 bits", wrappingCount, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontHolder holder(c.bytes);
    EXPECT_EQ(holder.loaded, c.loads);
  }

  FontHolder empty(eleven);
  ASSERT_TRUE(empty.loaded);
  EXPECT_EQ(empty.font->ascent, 12);
  // Descent is stored with its sign reversed: the byte 0xFD is -3 and comes out as 3.
  EXPECT_EQ(empty.font->descent, 3);
  EXPECT_EQ(empty.font->glyphCount, 0u);
  EXPECT_EQ(empty.font->fileSize, 11u);
  // With no glyphs there is nothing to search, so the lookup has to return null without touching
  // an entry, at both ends of the 32-bit range as well.
  for (uint32_t codePoint : {0u, 0x41u, 0xFFFFFFFFu}) EXPECT_EQ(findGlyph(empty.font, codePoint), nullptr);
}

// The byte 0x80 matters most here: it is -128, and reversed for the descent it becomes 128, which
// no signed byte holds. The value must be widened before its sign is changed.
TEST(FontFile, MetricsAreSignedBytes) {
  struct Case {
    uint8_t a, b;
    int32_t ascent, descent;
  } cases[] = {{12, 0xFD, 12, 3}, {0x80, 0x80, -128, 128}, {0x7F, 0x05, 127, -5}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.a) << ", " << int(c.b));
    std::vector<uint8_t> bytes;
    fontbits::putHeader(&bytes, 0, c.a, c.b);
    FontHolder holder(bytes);
    ASSERT_TRUE(holder.loaded);
    EXPECT_EQ(holder.font->ascent, c.ascent);
    EXPECT_EQ(holder.font->descent, c.descent);
  }
}

TEST(FontFile, IndexEntryGivesCodePointAndRecordOffset) {
  std::vector<uint8_t> bytes;
  fontbits::putHeader(&bytes, 1, 0, 0);
  // An entry is 40 bits, lowest byte first: the low 21 are the code point and the upper 19 the
  // record's offset from the start of the file. These bytes make 0x02A00041, so the code point is
  // 0x41 and the offset 0x02A00041 >> 21 = 21.
  for (uint8_t b : {0x41, 0x00, 0xA0, 0x02, 0x00}) bytes.push_back(b);
  // Bytes 16 to 20 would read as encoding kind 3 if the offset were taken wrongly.
  bytes.resize(21, 0xFF);
  std::vector<uint8_t> record = fontbits::bitmapRecord(4, 1, 1, 0, 0, 2, {1});
  bytes.insert(bytes.end(), record.begin(), record.end());

  FontHolder holder(bytes);
  ASSERT_TRUE(holder.loaded);
  ASSERT_EQ(holder.font->glyphCount, 1u);
  const Glyph* glyph = findGlyph(holder.font, 0x41);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->codePoint, 0x41u);
  EXPECT_EQ(glyph->recordSize, record.size());
  EXPECT_EQ(std::vector<uint8_t>(glyph->record, glyph->record + glyph->recordSize), record);
  EXPECT_EQ(glyph->advance, 2);
  EXPECT_EQ(coverageOf(glyph), std::vector<int>{13});
}

TEST(FontFile, GlyphRecordsDecode) {
  BitWriter runs = fontbits::recordHeader(1, 3, 4, 4, 0, 0, 3);
  // Codes 0 to 13 are single levels. Code 15 starts a run of level 13 and code 14 a run of level
  // 0, each followed by three bits holding the length less 3. So 15 with 0 gives three pixels and
  // 14 with 7 gives ten: 1 + 3 + 10 + 2 fill the 16 pixels.
  runs.put(5, 4).put(15, 4).put(0, 3).put(14, 4).put(7, 3).put(12, 4).put(1, 4);
  BitWriter runPastEnd = fontbits::recordHeader(1, 2, 2, 2, 0, 0, 1);
  // The run asks for 7 + 3 = 10 pixels when only three of the four are left. Decoding must stop
  // there, or it would write beyond the coverage.
  runPastEnd.put(3, 4).put(15, 4).put(7, 3);
  // A width of 200 fits eight bits only if read as unsigned, while the same record's offsets and
  // advance are signed.
  std::vector<int> wide(200, 1);
  // Declares 3 x 2 pixels but carries no coverage bits: the missing bits read as 0.
  std::vector<uint8_t> noCoverage = fontbits::recordHeader(0, 4, 3, 2, 1, 1, 4).bytes;
  // Cut inside the width field: kind 0, field width 8, and only the low three width bits (101).
  std::vector<uint8_t> cutInWidth = {static_cast<uint8_t>(0 | 7 << 2 | 5 << 5)};

  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    int32_t width, height, xOffset, yOffset, advance;
    std::vector<int> coverage;
  } cases[] = {
      {"one bit per pixel", fontbits::bitmapRecord(4, 3, 2, -2, 5, 7, {1, 0, 1, 0, 1, 0}), 3, 2, -2, 5, 7,
       {13, 0, 13, 0, 13, 0}},
      {"levels and runs", runs.bytes, 4, 4, 0, 0, 3, {5, 13, 13, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 1}},
      {"a run stops at the last pixel", runPastEnd.bytes, 2, 2, 0, 0, 1, {3, 13, 13, 13}},
      {"every single level", fontbits::levelRecord(4, 7, 2, 0, 0, 7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}),
       7, 2, 0, 0, 7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"eight-bit fields", fontbits::bitmapRecord(8, 200, 1, -128, 127, -1, wide), 200, 1, -128, 127, -1,
       std::vector<int>(200, 13)},
      {"coverage missing from the record", noCoverage, 3, 2, 1, 1, 4, {0, 0, 0, 0, 0, 0}},
      {"record cut inside the width", cutInWidth, 5, 0, 0, 0, 0, {}},
      {"empty record", {}, 0, 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is the file's only one, so it ends where the file ends and a short record has no
    // later bytes to borrow.
    FontHolder holder(fontbits::fontFile(0, 0, {TestGlyph{0x61, c.record}}));
    ASSERT_TRUE(holder.loaded);
    const Glyph* glyph = findGlyph(holder.font, 0x61);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->flags & 1u, 1u);
    EXPECT_EQ(glyph->width, c.width);
    EXPECT_EQ(glyph->height, c.height);
    EXPECT_EQ(glyph->xOffset, c.xOffset);
    EXPECT_EQ(glyph->yOffset, c.yOffset);
    EXPECT_EQ(glyph->advance, c.advance);
    EXPECT_EQ(coverageOf(glyph), c.coverage);
  }
}

TEST(FontFile, BadRecordsFailTheWholeLoad) {
  std::vector<uint8_t> good = fontbits::bitmapRecord(2, 1, 1, 0, 0, 1, {1});
  std::vector<uint8_t> kind2 = fontbits::recordHeader(2, 2, 1, 1, 0, 0, 1).bytes;
  std::vector<uint8_t> kind3 = fontbits::recordHeader(3, 2, 1, 1, 0, 0, 1).bytes;

  // Takes the offsets as given, without checking them against where the records really lie, so
  // that a case can put them out of order or past the end.
  auto withOffsets = [&](uint32_t first, uint32_t second) {
    std::vector<uint8_t> bytes;
    fontbits::putHeader(&bytes, 2, 0, 0);
    fontbits::putIndexEntry(&bytes, 0x41, first);
    fontbits::putIndexEntry(&bytes, 0x42, second);
    bytes.insert(bytes.end(), good.begin(), good.end());
    bytes.insert(bytes.end(), good.begin(), good.end());
    return bytes;
  };
  // One glyph's index ends at 11 + 5 = 16, so 16 plus the record's size is the end of the file. An
  // offset there gives an empty record and loads; one byte further fails.
  auto singleAt = [&](uint32_t offset) {
    std::vector<uint8_t> bytes;
    fontbits::putHeader(&bytes, 1, 0, 0);
    fontbits::putIndexEntry(&bytes, 0x41, offset);
    bytes.insert(bytes.end(), good.begin(), good.end());
    return bytes;
  };
  // The 11 header bytes and two 5-byte entries come first.
  uint32_t firstRecord = 21;
  uint32_t fileSize = 21 + 2 * static_cast<uint32_t>(good.size());

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
  } cases[] = {
      {"two good glyphs", withOffsets(firstRecord, firstRecord + 1), true},
      {"kind 2 in the second glyph", fontbits::fontFile(0, 0, {{0x41, good}, {0x42, kind2}}), false},
      {"kind 3 in the first glyph", fontbits::fontFile(0, 0, {{0x41, kind3}, {0x42, good}}), false},
      {"record ends before it starts", withOffsets(firstRecord + 1, firstRecord), false},
      {"record ends beyond the file", withOffsets(firstRecord, fileSize + 1), false},
      {"only record starts beyond the file", singleAt(17 + static_cast<uint32_t>(good.size())), false},
      {"only record starts at the end of the file", singleAt(16 + static_cast<uint32_t>(good.size())), true},
      {"last record starts at the end of the file", withOffsets(firstRecord, fileSize), true},
      {"an empty first record", withOffsets(firstRecord, firstRecord), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontHolder holder(c.bytes);
    EXPECT_EQ(holder.loaded, c.loads);
  }
}

TEST(FontFile, LastRecordRunsToTheEndOfTheFile) {
  std::vector<uint8_t> first = fontbits::bitmapRecord(2, 1, 1, 0, 0, 1, {1});
  std::vector<uint8_t> last = fontbits::bitmapRecord(3, 2, 1, 0, 0, 3, {1, 1});
  std::vector<uint8_t> bytes = fontbits::fontFile(0, 0, {{0x41, first}, {0x42, last}});
  // No record length is stored: a record ends at the next glyph's offset, and the last one at the
  // end of the file. These three bytes therefore count as part of the last record.
  bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC});
  FontHolder holder(bytes);
  ASSERT_TRUE(holder.loaded);
  const Glyph* glyph = findGlyph(holder.font, 0x42);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->recordSize, last.size() + 3);
  EXPECT_EQ(glyph->record[glyph->recordSize - 1], 0xCC);
  // The extra bytes leave the picture alone, since decoding stops once 2 x 1 pixels are filled.
  EXPECT_EQ(coverageOf(glyph), (std::vector<int>{13, 13}));
  EXPECT_EQ(findGlyph(holder.font, 0x41)->recordSize, first.size());
  // Glyphs stay in file order, linked from first to last.
  ASSERT_NE(holder.font->firstGlyph, nullptr);
  EXPECT_EQ(holder.font->firstGlyph->codePoint, 0x41u);
  EXPECT_EQ(holder.font->firstGlyph->next, holder.font->lastGlyph);
  EXPECT_EQ(holder.font->lastGlyph->next, nullptr);
}

TEST(FontFile, LookupIsABinarySearchInFileOrder) {
  std::vector<uint8_t> record = fontbits::bitmapRecord(2, 1, 1, 0, 0, 1, {1});
  // Runs from the smallest to the largest code point that 21 bits can hold, so both ends of the
  // index are searched for.
  std::vector<uint32_t> ascending = {0x0, 0x20, 0x41, 0x42, 0x7A, 0x1F600, 0x1FFFFF};
  std::vector<TestGlyph> glyphs;
  for (uint32_t codePoint : ascending) glyphs.push_back({codePoint, record});
  FontHolder holder(fontbits::fontFile(0, 0, glyphs));
  ASSERT_TRUE(holder.loaded);
  for (uint32_t codePoint : ascending) {
    SCOPED_TRACE(codePoint);
    const Glyph* glyph = findGlyph(holder.font, codePoint);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->codePoint, codePoint);
  }
  // One value from each of two gaps and two above the last entry. The low 21 bits of 0x200000 are
  // 0 and those of 0xFFFFFFFF are 0x1FFFFF, both in the font, so a lookup that cut its argument to
  // 21 bits would wrongly find them.
  for (uint32_t codePoint : {0x1Fu, 0x43u, 0x200000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(codePoint);
    EXPECT_EQ(findGlyph(holder.font, codePoint), nullptr);
  }

  // The load does not check the order. The search meets 0x42 in the middle, then looks for 0x41 in
  // the lower half, where only 0x43 lies, and gives up.
  FontHolder descending(fontbits::fontFile(0, 0, {{0x43, record}, {0x42, record}, {0x41, record}}));
  ASSERT_TRUE(descending.loaded);
  EXPECT_NE(findGlyph(descending.font, 0x42), nullptr);
  EXPECT_EQ(findGlyph(descending.font, 0x41), nullptr) << "the search assumes ascending order";
}

TEST(FontFile, EveryPrefixFailsOrLoads) {
  BitWriter runs = fontbits::recordHeader(1, 4, 5, 3, -1, 2, 6);
  // A run length takes three bits, so later codes straddle these four-bit puts. 15 and the low
  // bits of 2 give a run of five; the leftover 0 bit and three bits of the 9 then make level 2.
  runs.put(15, 4).put(2, 4).put(9, 4).put(14, 4).put(1, 4).put(13, 4).put(3, 4);
  std::vector<uint8_t> bytes = fontbits::fontFile(
      10, 0xFE, {{0x20, {}},
                 {0x41, fontbits::bitmapRecord(4, 3, 2, -2, 5, 7, {1, 0, 1, 0, 1, 0})},
                 {0x42, runs.bytes},
                 {0x1F600, fontbits::levelRecord(5, 9, 9, 0, 0, 10, std::vector<int>(81, 7))}});
  size_t loadedCount = 0;
  for (size_t length = 0; length <= bytes.size(); ++length) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
    FontHolder holder(prefix);
    // Prefixes that end before the last record's offset fail. Those that cut only into the last
    // record may load, with the missing bits read as 0.
    if (!holder.loaded) continue;
    ++loadedCount;
    for (uint32_t i = 0; i < holder.font->glyphCount; ++i) {
      const Glyph* glyph = holder.font->glyphIndex[i].glyph;
      // A cut record must still give only valid levels, 0 to 13.
      for (int p = 0; p < glyph->width * glyph->height; ++p) EXPECT_LE(glyph->coverage[p], 13);
    }
  }
  EXPECT_GE(loadedCount, 1u) << "the whole file, at least, loads";
  FontHolder whole(bytes);
  ASSERT_TRUE(whole.loaded);
  EXPECT_EQ(whole.font->glyphCount, 4u);
}

TEST(FontFile, LoadsFromAFile) {
  std::vector<uint8_t> bytes =
      fontbits::fontFile(3, 4, {{0x41, fontbits::bitmapRecord(4, 3, 2, -2, 5, 7, {1, 0, 1, 0, 1, 0})}});
  std::string path = fontbits::writeTempFile(bytes);
  ASSERT_FALSE(path.empty());
  // The font is allocated and freed by hand here, because the load goes through a path and not
  // through FontHolder's bytes.
  LoadedFont* font = allocLoadedFont();
  EXPECT_TRUE(loadFontFile(path.c_str(), font));
  EXPECT_EQ(font->fileSize, bytes.size());
  EXPECT_EQ(std::vector<uint8_t>(font->fileBytes, font->fileBytes + font->fileSize), bytes);
  EXPECT_EQ(font->descent, -4);
  const Glyph* glyph = findGlyph(font, 0x41);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(coverageOf(glyph), (std::vector<int>{13, 0, 13, 0, 13, 0}));
  freeLoadedFont(font);
  std::remove(path.c_str());

  // A missing file and a directory, which may open for reading but yields no bytes. Both must
  // return false, and the caller still frees the font after a failed load.
  for (const char* name : {"/nonexistent/morvane.font", "/tmp"}) {
    SCOPED_TRACE(name);
    LoadedFont* failed = allocLoadedFont();
    EXPECT_FALSE(loadFontFile(name, failed));
    freeLoadedFont(failed);
  }
}

}  // namespace
