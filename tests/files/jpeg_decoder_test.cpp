// The JPEG decoder: exact integer steps, hand-made files whose every pixel is known, the rules for
// segments and broken data, and real encoder output against a reference decoder.
#include "files/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "tests/files/jpeg_fixtures.h"

using namespace jpegtest;

namespace {

struct SurfaceDeleter {
  void operator()(Surface* s) const { freeSurface(s); }
};
using SurfacePtr = std::unique_ptr<Surface, SurfaceDeleter>;

SurfacePtr decode(const std::string& bytes) {
  return SurfacePtr(decodeJpegBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// decodeJpeg's result: 0 only when the end-of-image marker was found where the scan's last used
// byte ends, which needs the bytes the scan fetched ahead to be handed back exactly.
int decodeResult(const std::string& bytes) {
  JpegDecoder* d = new JpegDecoder();
  d->file = JpegReader{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0};
  int result = decodeJpeg(d);
  freeSurface(d->output);
  delete d;
  return result;
}

ColorWord wordOf(int y, int cr, int cb) {
  uint8_t rgb[3];
  yccToRgb(y, cr, cb, rgb);
  return 0xFF000000u | static_cast<ColorWord>(rgb[2]) << 16 | static_cast<ColorWord>(rgb[1]) << 8 | rgb[0];
}

// Levels of one MCU of a flat-block picture: luma blocks by vertical index * 2 + horizontal index.
struct FlatMcu {
  int y[4] = {128, 128, 128, 128};
  int cb = 128;
  int cr = 128;
};

// Entropy-coded data for flat MCUs; `after` is called with the writer after each MCU.
std::string flatScanData(int h, int v, const std::vector<FlatMcu>& mcus,
                         const std::function<void(BitWriter&, size_t)>& after = nullptr) {
  BitWriter w;
  int predictor[3] = {0, 0, 0};
  auto block = [&](int component, int level) {
    int dc = dcForLevel(level);
    putBlock(w, dc - predictor[component]);
    predictor[component] = dc;
  };
  for (size_t i = 0; i < mcus.size(); ++i) {
    for (int by = 0; by < v; ++by)
      for (int bx = 0; bx < h; ++bx) block(0, mcus[i].y[by * 2 + bx]);
    block(1, mcus[i].cb);
    block(2, mcus[i].cr);
    if (after) after(w, i);
  }
  w.flush();
  return w.bytes;
}

// The picture a flat-block file must give: each pixel from its MCU, luma block and chroma.
std::vector<ColorWord> expectedFlat(int width, int height, int h, int v, const std::vector<FlatMcu>& mcus,
                                    size_t decodedMcus) {
  int mcuW = 8 * h, mcuH = 8 * v;
  int columns = (width + mcuW - 1) / mcuW;
  std::vector<ColorWord> words(static_cast<size_t>(width) * height, 0xFF000000u);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      size_t index = static_cast<size_t>(y / mcuH) * columns + x / mcuW;
      if (index >= decodedMcus) continue;
      const FlatMcu& m = mcus[index];
      int block = (y % mcuH / 8) * 2 + (x % mcuW / 8);
      words[static_cast<size_t>(y) * width + x] = wordOf(m.y[block], m.cr, m.cb);
    }
  return words;
}

std::vector<ColorWord> pixelsOf(const Surface* s) {
  return std::vector<ColorWord>(s->pixels, s->pixels + static_cast<size_t>(s->width) * s->height);
}

std::vector<FlatMcu> distinctMcus(size_t count) {
  std::vector<FlatMcu> mcus(count);
  for (size_t i = 0; i < count; ++i) {
    for (int b = 0; b < 4; ++b) mcus[i].y[b] = 40 + static_cast<int>(i) * 24 + b * 5;
    mcus[i].cb = 90 + static_cast<int>(i) * 11;
    mcus[i].cr = 170 - static_cast<int>(i) * 13;
  }
  return mcus;
}

TEST(JpegSteps, StandardDcTableDecodesItsCodes) {
  const uint8_t counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t values[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // 00 010 1110 111111110, then the end of the data (zero bits): 0, 1, 6, 11, 0.
  const uint8_t data[] = {0x17, 0x7F, 0x80};
  JpegDecoder* d = new JpegDecoder();
  defineHuffmanTable(d, 0, counts, values);
  d->file = JpegReader{data, sizeof data, 0};
  startScanBits(d);
  for (int expected : {0, 1, 6, 11, 0}) EXPECT_EQ(decodeHuffman(d, 0), expected);
  EXPECT_EQ(d->error, 0);
  delete d;
}

TEST(JpegSteps, HuffmanFailures) {
  const uint8_t counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t values[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int slot;
  } cases[] = {
      {"sixteen one bits match no code", {0xFF, 0x00, 0xFF, 0x00}, 0},
      {"an undefined slot matches nothing", {0x00, 0x00}, 1},
      {"a marker inside the code", {0xFF, 0x00, 0xFF, 0xD0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JpegDecoder* d = new JpegDecoder();
    defineHuffmanTable(d, 0, counts, values);
    d->file = JpegReader{c.data.data(), c.data.size(), 0};
    startScanBits(d);
    EXPECT_EQ(decodeHuffman(d, c.slot), 0);
    EXPECT_EQ(d->error, 4);
    delete d;
  }
}

// The lookup table must find what the bit-by-bit rule finds (the shortest length l whose first
// l bits are below that length's limit), for proper tables and for the over-full or sparse ones a
// damaged file can declare.
TEST(JpegSteps, LookupAgreesWithTheBitByBitRule) {
  std::mt19937 rng(1216);
  std::vector<std::array<uint8_t, 16>> tables = {
      {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},      // the standard luma DC table
      {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125},    // the standard luma AC table
      {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},      // over-full at the first length
      {1, 3, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},      // over-full further down
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1},      // long codes only
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 200, 0, 0, 0, 0},    // codes around the lookup's width
  };
  for (int i = 0; i < 20; ++i) {
    std::array<uint8_t, 16> counts{};
    for (auto& c : counts) c = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 12 : 0);
    tables.push_back(counts);
  }
  for (const auto& counts : tables) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(counts.begin(), counts.end())));
    uint8_t values[kMaxHuffmanValues];
    for (int i = 0; i < kMaxHuffmanValues; ++i) values[i] = static_cast<uint8_t>(i * 37 + 11);
    // The rule, from the counts alone.
    int32_t limit[17] = {}, firstIndex[17] = {};
    for (int l = 1, code = 0, total = 0; l <= 16; ++l) {
      firstIndex[l] = total - code;
      code += counts[l - 1];
      total += counts[l - 1];
      limit[l] = code;
      code *= 2;
    }
    for (int trial = 0; trial < 3000; ++trial) {
      const uint32_t pattern = trial < 256 ? static_cast<uint32_t>(trial) << 8 : rng() & 0xFFFF;
      if ((pattern >> 8) == 0xFF || (pattern & 0xFF) == 0xFF) continue;
      int expectedLength = 0, expectedSymbol = 0;
      for (int l = 1; l <= 16 && expectedLength == 0; ++l) {
        const int32_t c = static_cast<int32_t>(pattern >> (16 - l));
        if (c < limit[l]) {
          expectedLength = l;
          expectedSymbol = values[firstIndex[l] + c];
        }
      }
      const uint8_t data[10] = {static_cast<uint8_t>(pattern >> 8), static_cast<uint8_t>(pattern)};
      JpegDecoder* d = new JpegDecoder();
      defineHuffmanTable(d, 0, counts.data(), values);
      d->file = JpegReader{data, sizeof data, 0};
      startScanBits(d);
      const int symbol = decodeHuffman(d, 0);
      if (expectedLength == 0) {
        EXPECT_EQ(d->error, 4) << "pattern " << pattern;
      } else {
        EXPECT_EQ(d->error, 0) << "pattern " << pattern;
        EXPECT_EQ(symbol, expectedSymbol) << "pattern " << pattern;
        EXPECT_EQ(static_cast<int>(8 * d->file.position) - d->bitCount, expectedLength) << "pattern " << pattern;
      }
      delete d;
    }
  }
}

TEST(JpegSteps, InverseTransformExactSamples) {
  // One non-zero coefficient each; the expected rows (or columns) follow from the transform's
  // constants by hand: 334 (not 335) in the middle even outputs, -70 (not -71) for the third input.
  struct Case {
    const char* name;
    int index;
    int value;
    bool alongColumns;  // samples vary down the block, constant along each row
    int samples[8];
  } cases[] = {
      {"DC 80", 0, 80, true, {138, 138, 138, 138, 138, 138, 138, 138}},
      {"DC -1", 0, -1, true, {127, 127, 127, 127, 127, 127, 127, 127}},
      {"DC -1024", 0, -1024, true, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"vertical frequency 6", 48, 740, true, {178, 7, 248, 77, 77, 248, 7, 178}},
      {"horizontal frequency 6", 6, 740, false, {178, 7, 248, 77, 77, 248, 7, 178}},
      {"vertical frequency 3", 24, 1170, true, {255, 88, 0, 13, 242, 255, 167, 0}},
      {"horizontal frequency 3", 3, 1170, false, {255, 88, 0, 13, 242, 255, 167, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t block[64] = {};
    block[c.index] = c.value;
    idct8x8(block);
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col) EXPECT_EQ(block[r * 8 + col], c.samples[c.alongColumns ? r : col]);
  }
}

TEST(JpegSteps, ColourConversion) {
  struct Case {
    int y, cb, cr;
    uint8_t rgb[3];
  } cases[] = {
      {100, 128, 128, {100, 100, 100}},
      {100, 50, 200, {200, 76, 0}},
      {255, 0, 0, {75, 255, 28}},
      {0, 255, 255, {178, 0, 225}},
  };
  for (const Case& c : cases) {
    uint8_t rgb[3];
    yccToRgb(c.y, c.cr, c.cb, rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), std::vector<uint8_t>(c.rgb, c.rgb + 3))
        << "Y " << c.y << " Cb " << c.cb << " Cr " << c.cr;
  }
}

TEST(JpegFlatPictures, EveryPixelComesFromItsMcuAndBlock) {
  // Sizes that cut the last MCU of a row and the last MCU row, for each luma sampling.
  struct Case {
    int width, height, h, v;
  } cases[] = {{17, 9, 2, 2}, {8, 8, 1, 1}, {13, 21, 1, 1}, {33, 7, 2, 1}, {9, 17, 1, 2}, {1, 1, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " sampling " +
                 std::to_string(c.h) + "x" + std::to_string(c.v));
    int columns = (c.width + 8 * c.h - 1) / (8 * c.h);
    int rows = (c.height + 8 * c.v - 1) / (8 * c.v);
    std::vector<FlatMcu> mcus = distinctMcus(static_cast<size_t>(columns) * rows);
    SurfacePtr s = decode(header(c.width, c.height, c.h, c.v) + flatScanData(c.h, c.v, mcus) + kEoi);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, c.width);
    EXPECT_EQ(s->height, c.height);
    EXPECT_EQ(s->stride, c.width);
    EXPECT_EQ(s->rows, c.height);
    EXPECT_EQ(pixelsOf(s.get()), expectedFlat(c.width, c.height, c.h, c.v, mcus, mcus.size()));
  }
}

TEST(JpegFlatPictures, SeventeenByNineHasTwoMcusNineRowsHigh) {
  std::vector<FlatMcu> mcus = distinctMcus(2);
  SurfacePtr s = decode(header(17, 9, 2, 2) + flatScanData(2, 2, mcus) + kEoi);
  ASSERT_TRUE(s);
  // Column 16 is the second MCU's only column; row 8 comes from the lower luma blocks.
  EXPECT_EQ(s->pixels[16], wordOf(mcus[1].y[0], mcus[1].cr, mcus[1].cb));
  EXPECT_EQ(s->pixels[8 * 17 + 16], wordOf(mcus[1].y[2], mcus[1].cr, mcus[1].cb));
  EXPECT_EQ(s->pixels[8 * 17 + 15], wordOf(mcus[0].y[3], mcus[0].cr, mcus[0].cb));
}

TEST(JpegFlatPictures, MarkerInsideTheScanKeepsTheMcusBeforeIt) {
  struct Case {
    const char* name;
    size_t mcusBeforeMarker;
  } cases[] = {{"restart marker after the first MCU", 1}, {"after the third", 3}, {"before any MCU", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FlatMcu> mcus = distinctMcus(6);
    std::string data;
    if (c.mcusBeforeMarker == 0) data = "\xFF\xD0" + flatScanData(1, 1, mcus);
    else
      data = flatScanData(1, 1, mcus, [&](BitWriter& w, size_t i) {
        if (i + 1 == c.mcusBeforeMarker) {
          w.flush();
          w.bytes += "\xFF\xD0";
        }
      });
    SurfacePtr s = decode(header(24, 16, 1, 1) + data + kEoi);
    ASSERT_TRUE(s);
    EXPECT_EQ(pixelsOf(s.get()), expectedFlat(24, 16, 1, 1, mcus, c.mcusBeforeMarker));
  }
}

TEST(JpegFlatPictures, DataEndingInsideTheScanReadsZeroBits) {
  // With the byte-code tables a zero byte is "no DC change" or "end of block", so every MCU after
  // the end of the data repeats the levels of the last one decoded.
  std::vector<FlatMcu> mcus(4);
  mcus[0].y[0] = 20;  // DC steps of 864: category 10, so the data is not byte-aligned
  mcus[0].cb = 60;
  std::vector<FlatMcu> repeated(4, mcus[0]);
  BitWriter w;
  putBlock(w, dcForLevel(20));
  putBlock(w, dcForLevel(60));
  putBlock(w, 0);
  std::string data = w.bytes;  // the bits still pending in w are lost, and read as zeros
  SurfacePtr s = decode(header(32, 8) + data);
  ASSERT_TRUE(s);
  EXPECT_EQ(pixelsOf(s.get()), expectedFlat(32, 8, 1, 1, repeated, 4));
}

TEST(JpegFlatPictures, ByteFfAtTheVeryEndIsData) {
  // DC difference 255 is category 8 with the value bits 0xFF, stuffed as FF 00 in the full file.
  // Cut right after that FF, the byte after it reads as 0: the pair stands for the data byte FF.
  BitWriter w;
  putBlock(w, 255);
  putBlock(w, 0);
  putBlock(w, 0);
  ASSERT_EQ(w.bytes.substr(0, 3), std::string("\x08\xFF\x00", 3));
  SurfacePtr full = decode(header(8, 8) + w.bytes + kEoi);
  SurfacePtr cut = decode(header(8, 8) + w.bytes.substr(0, 2));
  ASSERT_TRUE(full);
  ASSERT_TRUE(cut);
  EXPECT_EQ(pixelsOf(cut.get()), pixelsOf(full.get()));
  EXPECT_EQ(full->pixels[0], wordOf((255 >> 3) + 128, 128, 128));
  EXPECT_EQ(decodeResult(header(8, 8) + w.bytes + kEoi), 0);
  EXPECT_EQ(decodeResult(header(8, 8) + w.bytes.substr(0, 2)), 4);
}

TEST(JpegFlatPictures, MarkerLoopGoesOnRightAfterTheScansLastByte) {
  // Three blocks of 16 bits end the scan on a byte boundary. The bytes after it are read as
  // markers again: FF 00 is "marker 0", a segment of length 10 that is skipped, then the end.
  std::string scan = std::string(6, '\0');
  std::string after = std::string("\xFF\x00\x00\x0A", 4) + std::string(8, '\x11') + kEoi;
  EXPECT_EQ(decodeResult(header(8, 8) + scan + after), 0);
  EXPECT_EQ(decodeResult(header(8, 8) + scan + "\x55" + after), 4);
}

TEST(JpegFlatPictures, DcPredictorsRunPerComponentAcrossMcus) {
  std::vector<FlatMcu> mcus = distinctMcus(3);
  mcus[2].y[0] = 255;
  mcus[2].cr = 0;
  SurfacePtr s = decode(header(24, 8) + flatScanData(1, 1, mcus) + kEoi);
  ASSERT_TRUE(s);
  EXPECT_EQ(pixelsOf(s.get()), expectedFlat(24, 8, 1, 1, mcus, 3));
}

std::string flatFile(int width, int height) {
  std::vector<FlatMcu> mcus = distinctMcus(static_cast<size_t>((width + 7) / 8) * ((height + 7) / 8));
  return header(width, height) + flatScanData(1, 1, mcus) + kEoi;
}

TEST(JpegSegments, WhichFilesGiveAPicture) {
  const std::string tables = dqt(0) + dhtByteCodes(0, 0) + dhtByteCodes(1, 0);
  const std::string data = flatScanData(1, 1, distinctMcus(1));
  auto withFrame = [&](const std::string& frame) { return kSoi + tables + frame + sos() + data + kEoi; };
  auto withScan = [&](const std::string& scan) { return kSoi + tables + sof(8, 8) + scan + data + kEoi; };
  std::string twoQuantTables = segment(0xDB, std::string(1, 0) + std::string(64, 1) + std::string(1, 1) + std::string(64, 1));
  std::string fourHuffmanTables = segment(0xC4, byteCodeTableBody(0, 0) + byteCodeTableBody(0, 1) +
                                                    byteCodeTableBody(1, 0) + byteCodeTableBody(1, 1));
  std::string greyFrame = segment(0xC0, std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9));
  auto frameBody = [](int id2, int sampling2, int quant2) {
    return segment(0xC0, std::string("\x08\x00\x08\x00\x08\x03\x01\x11\x00", 9) +
                             std::string{static_cast<char>(id2), static_cast<char>(sampling2), static_cast<char>(quant2)} +
                             std::string("\x03\x11\x00", 3));
  };
  auto scanWithSelector = [](int selector) {
    return segment(0xDA, std::string("\x03\x01", 2) + std::string(1, static_cast<char>(selector)) +
                             std::string("\x02\x00\x03\x00\x00\x3F\x00", 7));
  };
  struct Case {
    const char* name;
    std::string file;
    bool picture;
  } cases[] = {
      {"a plain file", flatFile(8, 8), true},
      {"application and comment segments are skipped", kSoi + segment(0xE0, "JFIF\0\1\2") + segment(0xFE, "made here") +
                                                          segment(0xE1, std::string(300, 'x')) + flatFile(8, 8).substr(2), true},
      {"restart interval segment is skipped", kSoi + segment(0xDD, word16(4)) + flatFile(8, 8).substr(2), true},
      {"no end-of-image marker", flatFile(8, 8).substr(0, flatFile(8, 8).size() - 2), true},
      {"first marker not start of image", "\xFF\xD9" + flatFile(8, 8).substr(2), false},
      {"byte before a marker not FF", kSoi + std::string(1, '\0') + flatFile(8, 8).substr(2), false},
      {"fill byte before a marker", kSoi + "\xFF" + flatFile(8, 8).substr(2), false},
      {"empty", "", false},
      {"start of image only", kSoi, false},
      {"two quantisation tables in one segment", kSoi + twoQuantTables + withFrame(sof(8, 8)).substr(2), false},
      {"four Huffman tables in one segment", kSoi + dqt(0) + fourHuffmanTables + sof(8, 8) + sos() + data + kEoi, false},
      {"quantisation precision 16 bits", kSoi + dqt(0x10) + withFrame(sof(8, 8)).substr(2), false},
      {"quantisation table number 2", kSoi + dqt(2) + withFrame(sof(8, 8)).substr(2), false},
      {"Huffman table number 2", kSoi + dhtByteCodes(0, 2) + withFrame(sof(8, 8)).substr(2), false},
      {"Huffman table class 2", kSoi + dhtByteCodes(2, 0) + withFrame(sof(8, 8)).substr(2), false},
      {"12-bit samples", withFrame(sof(8, 8, 1, 1, 12)), false},
      {"zero width", withFrame(sof(0, 8)), false},
      {"zero height", withFrame(sof(8, 0)), false},
      {"grey-scale", withFrame(greyFrame), false},
      {"luma sampling 3x1", withFrame(sof(8, 8, 3, 1)), false},
      {"luma sampling 1x0", withFrame(sof(8, 8, 1, 0)), false},
      {"chroma sampling 2x2", withFrame(frameBody(2, 0x22, 0)), false},
      {"component identifier 4", withFrame(frameBody(4, 0x11, 0)), false},
      {"frame quantisation table 2", withFrame(frameBody(2, 0x11, 2)), false},
      {"frame quantisation table 1", withFrame(frameBody(2, 0x11, 1)), true},
      {"frame without luma", withFrame(segment(0xC0, std::string("\x08\x00\x08\x00\x08\x03\x02\x11\x00\x03\x11\x00\x02\x11\x00", 15))), false},
      {"frame length one too long", withFrame(segment(0xC0, sof(8, 8).substr(4) + std::string(1, '\0'))), false},
      {"scan before any frame header", kSoi + tables + sos() + data + kEoi, false},
      {"scan DC selector 2", withScan(scanWithSelector(0x20)), false},
      {"scan AC selector 2", withScan(scanWithSelector(0x02)), false},
      {"scan selector 1 (undefined tables)", withScan(scanWithSelector(0x11)), true},
      {"scan length one too long", withScan(segment(0xDA, sos().substr(4) + std::string(1, '\0'))), false},
      {"progressive frame header is skipped", kSoi + tables + segment(0xC2, sof(8, 8).substr(4)) + sos() + data + kEoi, false},
      {"segment length 0", kSoi + "\xFF\xE0" + word16(0) + "abc", false},
      {"segment length 1", kSoi + "\xFF\xE0" + word16(1) + "abc", false},
      {"segment length read at the end", kSoi + "\xFF\xE0", false},
      {"segment length past the end", kSoi + "\xFF\xE0" + word16(60000) + "abc", false},
      {"65535 x 65535 frame", withFrame(sof(65535, 65535)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr s = decode(c.file);
    EXPECT_EQ(s != nullptr, c.picture);
    if (s && c.picture) {
      for (size_t i = 0; i < static_cast<size_t>(s->width) * s->height; ++i) ASSERT_EQ(s->pixels[i] >> 24, 0xFFu);
    }
  }
}

// The decoder keeps the first failure's cause, so a test (or a reader in a debugger) can see why
// a file stopped where it did; the code is kJpegFailed whatever the cause.
TEST(JpegSegments, FailuresKeepTheFirstCause) {
  const std::string tables = dqt(0) + dhtByteCodes(0, 0) + dhtByteCodes(1, 0);
  const std::string data = flatScanData(1, 1, distinctMcus(2));
  auto withFrame = [&](const std::string& frame) { return kSoi + tables + frame + sos() + data + kEoi; };
  struct Case {
    const char* name;
    std::string file;
    const char* message;  // nullptr: no failure
  } cases[] = {
      {"a plain file", flatFile(8, 8), nullptr},
      {"first marker not start of image", "\xFF\xD9" + flatFile(8, 8).substr(2), "jpeg: invalid jpeg file"},
      {"byte before a marker not FF", kSoi + std::string(1, '\0') + flatFile(8, 8).substr(2), "jpeg: invalid maker"},
      {"12-bit samples", withFrame(sof(8, 8, 1, 1, 12)), "jpeg: only 8-bit precision is supported"},
      {"grey-scale", withFrame(segment(0xC0, std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9))),
       "jpeg: component count must be 3"},
      {"luma sampling 3x1", withFrame(sof(8, 8, 3, 1)), "jpeg: sampling method not supported"},
      {"two quantisation tables in one segment",
       kSoi + segment(0xDB, std::string(1, 0) + std::string(64, 1) + std::string(1, 1) + std::string(64, 1)) +
           withFrame(sof(8, 8)).substr(2),
       "jpeg: extra byte in quantization table"},
      {"a restart marker inside the scan", kSoi + tables + sof(16, 8) + sos() + data.substr(0, 3) + "\xFF\xD0" + kEoi,
       "jpeg: invalid 0xFF in data stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JpegDecoder* d = new JpegDecoder();
    d->file = JpegReader{reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), 0};
    const int result = decodeJpeg(d);
    if (c.message) {
      EXPECT_EQ(result, kJpegFailed);
      EXPECT_EQ(d->error, kJpegFailed);
      EXPECT_STREQ(d->errorMessage, c.message);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(d->errorMessage, nullptr);
    }
    freeSurface(d->output);
    delete d;
  }
}

TEST(JpegSegments, LaterTablesReplaceEarlierOnes) {
  // Quantiser 2 doubles every DC value; the byte-code DC table replaces the standard one in slot 0.
  std::vector<FlatMcu> mcus = distinctMcus(1);
  for (int& y : mcus[0].y) y = 140;  // DC 96, doubled 192: level 152
  mcus[0].cb = mcus[0].cr = 128;
  std::string standardDc = segment(0xC4, std::string("\x00\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00", 17) +
                                                   std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B", 12));
  std::string file = kSoi + dqt(0, 7) + dqt(0, 2) + sof(8, 8) + standardDc + dhtByteCodes(1, 0) + dhtByteCodes(0, 0) +
                     sos() + flatScanData(1, 1, mcus) + kEoi;
  SurfacePtr s = decode(file);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->pixels[0], wordOf(152, 128, 128));
}

TEST(JpegSegments, HostileDataStaysInsideTheDecoder) {
  // Each decodes to some picture; under the sanitizers nothing may read or write outside a table,
  // slot or block, and no arithmetic may overflow.
  BitWriter runs;
  runs.put(0, 8);
  for (int i = 0; i < 5; ++i) runs.put(0xF1, 8), runs.put(1, 1);  // runs carrying k past 63
  runs.flush();
  BitWriter hugeDc;
  for (int block = 0; block < 6; ++block) {
    hugeDc.put(200, 8);  // category 200: 200 value bits
    for (int i = 0; i < 25; ++i) hugeDc.put(block % 2 ? 0xFF : 0x00, 8);
    hugeDc.put(0x0F, 8), hugeDc.put(0x7FFF, 15);  // largest AC value
    hugeDc.put(0, 8);
  }
  hugeDc.flush();
  std::string overfullTable(1, '\0');
  overfullTable += std::string(16, static_cast<char>(255));
  for (int i = 0; i < 16 * 255; ++i) overfullTable += static_cast<char>(i);
  std::string hugeQuant = kSoi + dqt(0, 255) + sof(8, 8) + dhtByteCodes(0, 0) + dhtByteCodes(1, 0) + sos();
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"AC runs past the last coefficient", header(8, 8) + runs.bytes + kEoi},
      {"DC categories far above 16", hugeQuant + hugeDc.bytes + kEoi},
      {"Huffman counts far above the code space", kSoi + dqt(0) + sof(8, 8) + segment(0xC4, overfullTable) +
                                                      dhtByteCodes(1, 0) + sos() + std::string(40, '\x55') + kEoi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr s = decode(c.file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pixels[0] >> 24, 0xFFu);
  }
}

// Real encoder output.
class JpegEncoded : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTool("cjpeg") || !haveTool("djpeg")) GTEST_SKIP() << "cjpeg and djpeg are needed";
  }
  // Encodes the test photograph with cjpeg's options; empty when cjpeg fails.
  std::string encode(int width, int height, const std::string& options) {
    std::string ppm = dir.file("in.ppm");
    std::string jpg = dir.file("out.jpg");
    writePpm(ppm, makePicture(width, height));
    if (run("cjpeg " + options + " -outfile " + jpg + " " + ppm) != 0) return {};
    return readFile(jpg);
  }
  RgbPicture reference(const std::string& jpeg) {
    std::string jpg = dir.write("ref.jpg", jpeg);
    std::string ppm = dir.file("ref.ppm");
    if (run("djpeg -nosmooth -dct int -ppm -outfile " + ppm + " " + jpg) != 0) return {};
    return readPpm(ppm);
  }
  TempDir dir;
};

double psnr(const Surface* s, const RgbPicture& reference) {
  double squared = 0;
  size_t count = static_cast<size_t>(s->width) * s->height;
  for (size_t i = 0; i < count; ++i)
    for (int channel = 0; channel < 3; ++channel) {
      double diff = static_cast<double>(s->pixels[i] >> (8 * channel) & 255) - reference.rgb[i * 3 + channel];
      squared += diff * diff;
    }
  double mse = squared / (count * 3.0);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Measured against djpeg (integer transform, no fancy upsampling, so chroma is replicated as here)
// for the cases below: 42.9 to 49.9 dB. The gap is rounding: this transform and the colour
// conversion floor where the reference rounds, about one level in most samples. Two coefficients
// swapped in the zigzag order, or chroma sampled at the wrong column, measured 8.6 to 17.3 dB.
constexpr double kMinPsnr = 40.0;

TEST_F(JpegEncoded, MatchesTheReferenceDecoder) {
  struct Case {
    int width, height;
    const char* options;
  } cases[] = {
      {97, 61, "-sample 2x2,1x1,1x1"}, {97, 61, "-sample 2x1,1x1,1x1"}, {97, 61, "-sample 1x1,1x1,1x1"},
      {97, 61, "-sample 1x2,1x1,1x1"}, {16, 16, "-sample 2x2,1x1,1x1"}, {17, 9, "-sample 2x2,1x1,1x1"},
      {1, 1, "-sample 2x2,1x1,1x1"},   {250, 3, "-sample 2x1,1x1,1x1"}, {64, 48, "-sample 1x1,1x1,1x1 -quality 100"},
  };
  for (const Case& c : cases) {
    std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.options;
    SCOPED_TRACE(name);
    std::string jpeg = encode(c.width, c.height, std::string("-quality 90 ") + c.options);
    ASSERT_FALSE(jpeg.empty());
    RgbPicture ref = reference(jpeg);
    ASSERT_EQ(ref.width, c.width);
    SurfacePtr s = decode(jpeg);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->width, c.width);
    ASSERT_EQ(s->height, c.height);
    for (size_t i = 0; i < static_cast<size_t>(c.width) * c.height; ++i) ASSERT_EQ(s->pixels[i] >> 24, 0xFFu);
    EXPECT_EQ(decodeResult(jpeg), 0);
    double quality = psnr(s.get(), ref);
    RecordProperty("psnr " + name, std::to_string(quality));
    EXPECT_GE(quality, kMinPsnr);
  }
}

TEST_F(JpegEncoded, UnsupportedKindsGiveNoPicture) {
  for (const char* options : {"-grayscale", "-progressive"}) {
    SCOPED_TRACE(options);
    std::string jpeg = encode(40, 24, options);
    ASSERT_FALSE(jpeg.empty());
    EXPECT_FALSE(decode(jpeg));
  }
}

TEST_F(JpegEncoded, RestartMarkerEndsThePictureAfterTheFirstMcuRow) {
  // 4:2:0, restart every MCU row: the first 16 rows decode exactly as without restarts, the rest
  // stays opaque black.
  std::string plain = encode(40, 40, "-sample 2x2,1x1,1x1");
  std::string restarts = encode(40, 40, "-sample 2x2,1x1,1x1 -restart 1");
  SurfacePtr whole = decode(plain);
  SurfacePtr cut = decode(restarts);
  ASSERT_TRUE(whole);
  ASSERT_TRUE(cut);
  std::vector<ColorWord> expected = pixelsOf(whole.get());
  std::fill(expected.begin() + 16 * 40, expected.end(), 0xFF000000u);
  EXPECT_EQ(pixelsOf(cut.get()), expected);
}

TEST_F(JpegEncoded, CommentsFromAnotherToolAreSkipped) {
  if (!haveTool("wrjpgcom")) GTEST_SKIP() << "wrjpgcom is needed";
  std::string jpeg = encode(30, 20, "-sample 2x2,1x1,1x1");
  std::string in = dir.write("plain.jpg", jpeg);
  std::string out = dir.file("commented.jpg");
  ASSERT_EQ(run("wrjpgcom -comment 'a picture' " + in + " > " + out), 0);
  SurfacePtr a = decode(jpeg);
  SurfacePtr b = decode(readFile(out));
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(pixelsOf(b.get()), pixelsOf(a.get()));
}

TEST_F(JpegEncoded, EveryPrefixFailsOrDecodesPartly) {
  std::string jpeg = encode(37, 29, "-sample 2x2,1x1,1x1");
  ASSERT_FALSE(jpeg.empty());
  size_t scanStart = jpeg.find("\xFF\xDA");
  ASSERT_NE(scanStart, std::string::npos);
  size_t scanDataStart = scanStart + 2 + 12;
  for (size_t length = 0; length <= jpeg.size(); ++length) {
    // Copied so that a read past the prefix is a read past the block, which ASan reports.
    std::unique_ptr<uint8_t[]> prefix(new uint8_t[length + 1]);
    std::memcpy(prefix.get(), jpeg.data(), length);
    SurfacePtr s(decodeJpegBytes(prefix.get(), length));
    ASSERT_EQ(s != nullptr, length >= scanDataStart) << "prefix of " << length << " bytes";
    if (s) {
      ASSERT_EQ(s->width, 37);
      ASSERT_EQ(s->height, 29);
    }
  }
}

TEST_F(JpegEncoded, CorruptedBytesNeverCrash) {
  std::string jpeg = encode(37, 29, "-sample 2x1,1x1,1x1");
  ASSERT_FALSE(jpeg.empty());
  uint32_t seed = 99;
  for (int trial = 0; trial < 3000; ++trial) {
    std::string damaged = jpeg;
    for (int flips = 0; flips < 1 + trial % 4; ++flips) {
      seed = seed * 1664525u + 1013904223u;
      size_t at = (seed >> 8) % damaged.size();
      damaged[at] = static_cast<char>(trial % 3 == 0 ? 0xFF : (seed >> 24));
    }
    SurfacePtr s = decode(damaged);
    if (s) {
      ASSERT_GT(s->width, 0);
      ASSERT_GT(s->height, 0);
    }
  }
}

}  // namespace
