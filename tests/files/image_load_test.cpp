// Image file loading: choosing the decoder by name or by leading bytes, PNG files of every colour
// type, depth and interlace into colour words, damaged and oversized files, and missing files.
#include "files/image_load.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <memory>

#include "files/jpeg_decoder.h"
#include "tests/files/jpeg_fixtures.h"

namespace {

// Lets SurfacePtr release through freeSurface, so a surface is freed even when a failed ASSERT
// leaves the test early. A unique_ptr does not call its deleter for null, so a failed load needs
// no special case.
struct SurfaceDeleter {
  void operator()(Surface* s) const { freeSurface(s); }
};
using SurfacePtr = std::unique_ptr<Surface, SurfaceDeleter>;

// Reads width * height consecutive words and ignores the stride, so the result is the picture only
// when stride equals width. The size_t cast makes the multiplication wide before it can overflow
// an int.
std::vector<ColorWord> pixelsOf(const Surface* s) {
  return std::vector<ColorWord>(s->pixels, s->pixels + static_cast<size_t>(s->width) * s->height);
}

// Red goes in the lowest byte and alpha in the highest: rgba(255, 0, 0, 128) is 0x800000FF.
// Nothing is masked, so each argument must be at most 255 or it spills into the next channel.
ColorWord rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | b << 16 | g << 8 | r; }

// The last extension decides, whatever its letter case: pic.jpg.png is not a JPEG name, while a
// bare .jpg is.
TEST(ImageNames, JpegExtensionDecidesTheDecoder) {
  struct Case {
    const char* name;
    bool jpeg;
  } cases[] = {{"pic.JPG", true},      {"pic.Jpeg", true},  {"dir/pic.jpeg", true}, {"pic.jpg", true},
               {".jpg", true},         {"pic.jpe", false},  {"pic.jpg.png", false}, {"pic", false},
               {"dir.old/pic", false}, {"pic.jpgx", false}, {"pic.", false},        {"", false}};
  for (const Case& c : cases) EXPECT_EQ(isJpegName(c.name), c.jpeg) << c.name;
}

// 16384 x 16384 is 268,435,456 pixels and still allowed; one more column is refused. A zero side
// is refused too. The sides are 64-bit so that a width of 2^31 is stored here without wrapping
// negative.
TEST(ImageSizes, LimitAdmitsPhotographsAndRefusesAbsurdHeaders) {
  struct Case {
    int64_t width, height;
    bool allowed;
  } cases[] = {{12000, 9000, true}, {16384, 16384, true}, {16385, 16384, false}, {65535, 65535, false},
               {1, 1, true},        {0, 10, false},       {10, 0, false},        {int64_t{1} << 31, 1, false}};
  for (const Case& c : cases) EXPECT_EQ(imageSizeAllowed(c.width, c.height), c.allowed) << c.width << " x " << c.height;
}

// A PNG written with libpng's full interface from samples (one value per channel, unpacked).
struct PngPicture {
  int width = 0;
  int height = 0;
  int colorType = 0;
  int depth = 8;
  bool interlaced = false;
  std::vector<uint32_t> samples;  // width * height * channels
  // Needed for palette pictures, where each sample is an index into it; expectedWords looks
  // entries up without a range check.
  std::vector<png_color> palette;
  // Alpha by palette index. It may be shorter than the palette, and entries past its end are
  // opaque.
  std::vector<uint8_t> transparency;
};

// Grey and palette pictures both fall to the default: one value per pixel, a level or an index.
int channelsOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// Turns one row of unpacked samples into the bytes PNG stores: 16-bit samples high byte first, and
// samples below 8 bits packed from the top of each byte down.
std::vector<uint8_t> packRow(const PngPicture& p, int y) {
  int channels = channelsOf(p.colorType);
  size_t valuesInRow = static_cast<size_t>(p.width) * channels;
  // Rounds up to whole bytes: 7 samples of 1 bit give (7 + 7) / 8 = 1 byte. The bytes start at
  // zero, which the OR below for small depths relies on.
  std::vector<uint8_t> row((valuesInRow * p.depth + 7) / 8);
  for (size_t i = 0; i < valuesInRow; ++i) {
    uint32_t v = p.samples[static_cast<size_t>(y) * valuesInRow + i];
    if (p.depth == 16) {
      row[2 * i] = static_cast<uint8_t>(v >> 8);
      row[2 * i + 1] = static_cast<uint8_t>(v);
    } else if (p.depth == 8) {
      row[i] = static_cast<uint8_t>(v);
    } else {
      size_t bit = i * p.depth;
      // With depth 2, sample 1 starts at bit 2 and is shifted left by 8 - 2 - 2 = 4, into bits 5
      // and 4. Depths 1, 2 and 4 divide 8, so no sample straddles two bytes, but a value too large
      // for the depth would overwrite its neighbour.
      row[bit / 8] |= static_cast<uint8_t>(v << (8 - p.depth - bit % 8));
    }
  }
  return row;
}

// Returns false when the file cannot be opened, when libpng reports an error or when closing
// fails. The row vectors are built before setjmp and left alone afterwards, so a jump back skips
// no destructor.
bool writePng(const std::string& name, const PngPicture& p) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < p.height; ++y) rows.push_back(packRow(p, y));
  std::vector<png_bytep> rowPointers;
  // Must iterate by reference: a pointer into a copied row would dangle. The rows must also stay
  // unchanged until png_write_image has run.
  for (auto& row : rows) rowPointers.push_back(row.data());
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error handler was given above, so libpng reports an error by jumping back to here with a
  // nonzero value. Both the write structure and the file have to be released on this path.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), p.depth, p.colorType,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
  // The null last argument means only palette alphas can be written this way. The 16-bit tests add
  // the transparent colour of a grey or RGB picture with withChunkBeforeData instead.
  if (!p.transparency.empty())
    png_set_tRNS(png, info, p.transparency.data(), static_cast<int>(p.transparency.size()), nullptr);
  png_write_info(png, info);
  // Takes whole rows even for Adam7, since libpng splits them into passes itself.
  png_write_image(png, rowPointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may only reach the disk here, so a failed close counts as a failed write.
  return std::fclose(file) == 0;
}

// Samples chosen so every channel differs from its neighbours. 16-bit samples are 0 or 65535
// here; the Png16Files tests below use values whose low byte matters.
PngPicture makePng(int colorType, int depth, bool interlaced, int width, int height) {
  PngPicture p{width, height, colorType, depth, interlaced, {}, {}, {}};
  int channels = channelsOf(colorType);
  uint32_t maxValue = (1u << depth) - 1;
  for (int i = 0; i < width * height; ++i)
    for (int c = 0; c < channels; ++c) {
      // The modulo keeps every sample within the depth. Pixel 6, channel 1 gives 42 + 3 + 1 = 46,
      // which stays 46 at 8 bits and becomes 46 % 16 = 14 at 4 bits.
      uint32_t v = static_cast<uint32_t>(i * 7 + c * 3 + i / 5) % (maxValue + 1);
      if (depth == 16) v = ((i + c) % 3 == 0) ? 0 : 65535;
      p.samples.push_back(v);
    }
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    // One entry for every possible index, so no sample can fall outside the palette. At 8 bits the
    // products exceed a byte and the cast keeps the low one: entry 255 has red 765 - 512 = 253.
    for (uint32_t i = 0; i <= maxValue; ++i)
      p.palette.push_back(png_color{static_cast<png_byte>(i * 3), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 5 + 1)});
    // Entry 0 is fully transparent and entry 1 half transparent; any further entries have no alpha
    // listed and so test the opaque default.
    p.transparency = {0, 128};
  }
  return p;
}

// Works out the colour words independently of the loader, from the same samples that were written,
// so a test compares two separate routes from samples to pixels.
std::vector<ColorWord> expectedWords(const PngPicture& p) {
  int channels = channelsOf(p.colorType);
  uint32_t maxValue = (1u << p.depth) - 1;
  // Stretches a sample to 0..255; a 4-bit 5 becomes 5 * 255 / 15 = 85. A palette sample is an
  // index and must not be scaled. For 16 bits this is not the same as taking the high byte: 0xFF00
  // gives 254, not 255, so Png16Files passes in samples already reduced to 8 bits.
  auto to8 = [&](uint32_t v) { return p.colorType == PNG_COLOR_TYPE_PALETTE ? v : v * 255 / maxValue; };
  std::vector<ColorWord> words;
  for (int i = 0; i < p.width * p.height; ++i) {
    const uint32_t* s = &p.samples[static_cast<size_t>(i) * channels];
    switch (p.colorType) {
      case PNG_COLOR_TYPE_GRAY: words.push_back(rgba(to8(s[0]), to8(s[0]), to8(s[0]), 255)); break;
      case PNG_COLOR_TYPE_GRAY_ALPHA: words.push_back(rgba(to8(s[0]), to8(s[0]), to8(s[0]), to8(s[1]))); break;
      case PNG_COLOR_TYPE_RGB: words.push_back(rgba(to8(s[0]), to8(s[1]), to8(s[2]), 255)); break;
      case PNG_COLOR_TYPE_RGB_ALPHA: words.push_back(rgba(to8(s[0]), to8(s[1]), to8(s[2]), to8(s[3]))); break;
      default: {
        const png_color& c = p.palette[s[0]];
        uint32_t alpha = s[0] < p.transparency.size() ? p.transparency[s[0]] : 255;
        words.push_back(rgba(c.red, c.green, c.blue, alpha));
      }
    }
  }
  return words;
}

TEST(PngFiles, EveryColourTypeDepthAndInterlace) {
  struct Case {
    const char* name;
    int colorType, depth;
    bool interlaced;
  } cases[] = {
      {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false},        {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false},
      {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false},        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false},
      {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false},      {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
      {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false}, {"RGB 8", PNG_COLOR_TYPE_RGB, 8, false},
      {"RGB 16", PNG_COLOR_TYPE_RGB, 16, false},        {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
      {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false}, {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false},
      {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, false},  {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false},
      {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false},  {"Adam7 grey 1", PNG_COLOR_TYPE_GRAY, 1, true},
      {"Adam7 palette 4", PNG_COLOR_TYPE_PALETTE, 4, true}, {"Adam7 RGB 8", PNG_COLOR_TYPE_RGB, 8, true},
      {"Adam7 RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, true}, {"Adam7 RGB 16", PNG_COLOR_TYPE_RGB, 16, true},
      {"Adam7 grey 16", PNG_COLOR_TYPE_GRAY, 16, true}, {"Adam7 grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true},
      {"Adam7 grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, true}, {"Adam7 RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A width of 7 leaves the last byte of a row partly filled at depths 1, 2 and 4 (7, 14 and 28
    // bits), so a decoder that miscounts row bytes or padding is caught.
    PngPicture p = makePng(c.colorType, c.depth, c.interlaced, c.interlaced ? 11 : 7, c.interlaced ? 10 : 3);
    std::string name = dir.file("picture.png");
    ASSERT_TRUE(writePng(name, p));
    SurfacePtr s(loadImageFile(name.c_str()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, p.width);
    EXPECT_EQ(s->height, p.height);
    // Also a precondition for the pixel comparison below, since pixelsOf reads the rows as if
    // there were no padding.
    EXPECT_EQ(s->stride, p.width);
    EXPECT_EQ(s->rows, p.height);
    EXPECT_EQ(pixelsOf(s.get()), expectedWords(p));
  }
}

// Colour must come through unmultiplied by alpha: the third pixel, 4, 5, 6 with alpha 0, is still
// expected as 0x00060504 and not as zero.
TEST(PngFiles, HalfTransparentRedKeepsItsAlpha) {
  PngPicture p{2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {255, 0, 0, 128, 1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 10}, {}, {}};
  TempDir dir;
  std::string name = dir.file("red.png");
  ASSERT_TRUE(writePng(name, p));
  SurfacePtr s(loadPngFile(name.c_str()));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->stride, 2);
  EXPECT_EQ(pixelsOf(s.get()), (std::vector<ColorWord>{0x800000FFu, 0xFF030201u, 0x00060504u, 0x0A090807u}));
}

// Goes through a temporary file because writePng writes only to a name. A failed write yields an
// empty string, which callers must check for.
std::string pngBytes(const PngPicture& p) {
  TempDir dir;
  std::string name = dir.file("p.png");
  if (!writePng(name, p)) return {};
  return jpegtest::readFile(name);
}

// An IHDR chunk claiming the size, with a correct checksum, and nothing after it that matters.
std::string pngHeaderClaiming(uint32_t width, uint32_t height, char depth = 8) {
  std::string chunk = "IHDR";
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(v >> shift & 255);
  // Depth is one character, followed by colour type 6 (RGBA) and three zero bytes for compression,
  // filter and interlace. The explicit length 4 is needed because a plain literal would end at the
  // first zero.
  chunk += depth + std::string("\x06\x00\x00\x00", 4);
  // A PNG checksum covers the chunk's type and data but not its length field, which is why the
  // length is added only afterwards.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  // The length field has 32 bits, made here from two 16-bit halves. It is 13: four bytes each for
  // width and height, and five for the format.
  std::string bytes = "\x89PNG\r\n\x1A\n" + jpegtest::word16(0) + jpegtest::word16(13) + chunk;
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(crc >> shift & 255);
  // An IDAT chunk of length zero ends the header part. The count 12 keeps the leading zero bytes,
  // without which the string would be empty.
  return bytes + std::string("\0\0\0\0IDAT\x35\xAF\x06\x1E", 12);
}

TEST(PngFiles, DamagedAndOversizedFilesDoNotLoad) {
  std::string good = pngBytes(makePng(PNG_COLOR_TYPE_RGB, 8, false, 20, 20));
  ASSERT_FALSE(good.empty());
  std::string badHeaderCrc = good;
  // The checksum starts at 8 signature + 4 length + 4 type + 13 data bytes = 29, so this changes
  // no header value, only the check on them.
  badHeaderCrc[29] = static_cast<char>(badHeaderCrc[29] ^ 1);  // last byte of IHDR's checksum
  std::string badDataCrc = good;
  size_t idat = good.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // The data starts 4 bytes after the type's first letter, so offset 6 lies just past the two
  // bytes of the zlib header, inside the compressed stream. The chunk's stored checksum is left as
  // it was.
  badDataCrc[idat + 6] = static_cast<char>(badDataCrc[idat + 6] ^ 0x40);  // a byte of the compressed data
  std::string interlaced16 = pngBytes(makePng(PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 20, 20));
  size_t interlacedData = interlaced16.find("IDAT");
  ASSERT_NE(interlacedData, std::string::npos);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated in the header", good.substr(0, 20)},
      {"interlaced 16-bit truncated in the data", interlaced16.substr(0, interlacedData + 40)},
      {"interlaced 16-bit without its data", interlaced16.substr(0, interlacedData - 4)},
      {"truncated in the data", good.substr(0, idat + 20)},
      {"header checksum wrong", badHeaderCrc},
      {"data changed under its checksum", badDataCrc},
      {"signature only", good.substr(0, 8)},
      {"65535 x 65535 header", pngHeaderClaiming(65535, 65535)},
      {"20000 x 20000 header", pngHeaderClaiming(20000, 20000)},
      {"65535 x 65535 16-bit header", pngHeaderClaiming(65535, 65535, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wrapping the result in a SurfacePtr frees a surface that was loaded against expectation.
    // Each file is tried both with the PNG loader and with the one that recognises the format.
    EXPECT_FALSE(SurfacePtr(loadPngFromMemory(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())));
    EXPECT_FALSE(SurfacePtr(loadImageFromMemory(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())));
  }
  // Shows that the undamaged file loads, so the failures above come from the damage and not from
  // the picture itself.
  EXPECT_TRUE(SurfacePtr(loadPngFromMemory(reinterpret_cast<const uint8_t*>(good.data()), good.size())));
}

// 16-bit samples whose low byte would change the result of any rounding or gamma conversion.
constexpr uint32_t kSamples16[] = {0x8080, 0x12FF, 0xFFFF, 0x0000, 0xFF00, 0x00FF, 0x7F80, 0xC0DE, 0x0180};

TEST(Png16Files, EachSampleBecomesItsHighByte) {
  struct Case {
    const char* name;
    int colorType;
    bool interlaced;
  } cases[] = {
      {"grey", PNG_COLOR_TYPE_GRAY, false},        {"Adam7 grey", PNG_COLOR_TYPE_GRAY, true},
      {"grey+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, false}, {"Adam7 grey+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, true},
      {"RGB", PNG_COLOR_TYPE_RGB, false},          {"Adam7 RGB", PNG_COLOR_TYPE_RGB, true},
      {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, false},   {"Adam7 RGBA", PNG_COLOR_TYPE_RGB_ALPHA, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 11 x 10 gives every Adam7 pass some pixels and leaves partial blocks at the right and bottom.
    PngPicture p{11, 10, c.colorType, 16, c.interlaced, {}, {}, {}};
    int channels = channelsOf(c.colorType);
    // A step of 4 through nine values visits all of them, and i / 11, the row number, shifts the
    // pattern from row to row. Pixel 12, channel 1 takes index (48 + 7 + 1) % 9 = 2, which is
    // 0xFFFF.
    for (int i = 0; i < p.width * p.height; ++i)
      for (int ch = 0; ch < channels; ++ch) p.samples.push_back(kSamples16[(i * 4 + ch * 7 + i / 11) % std::size(kSamples16)]);
    // The expectation is the same picture with each sample cut to its high byte. Declaring it 8
    // bits deep makes expectedWords use those bytes unscaled, so 0x12FF must load as 0x12.
    PngPicture highBytes = p;
    highBytes.depth = 8;
    for (uint32_t& v : highBytes.samples) v >>= 8;
    std::string bytes = pngBytes(p);
    ASSERT_FALSE(bytes.empty());
    SurfacePtr s(loadPngFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, 11);
    EXPECT_EQ(s->height, 10);
    EXPECT_EQ(s->stride, 11);
    EXPECT_EQ(pixelsOf(s.get()), expectedWords(highBytes));
  }
}

TEST(Png16Files, MidGreyStaysMidGrey) {
  std::string bytes = pngBytes(PngPicture{1, 1, PNG_COLOR_TYPE_GRAY, 16, false, {0x8080}, {}, {}});
  SurfacePtr s(loadPngFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->pixels[0], 0xFF808080u);
}

// The same file with one more chunk just before its image data.
std::string withChunkBeforeData(const std::string& png, const char* type, const std::string& data) {
  // The chunk goes before the image data because a decoder needs the transparent colour before it
  // handles the first row.
  std::string chunk = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  // The length counts the data alone, without type or checksum. Its upper half is fixed at zero,
  // so data must stay below 65536 bytes.
  std::string whole = jpegtest::word16(0) + jpegtest::word16(static_cast<int>(data.size())) + chunk;
  for (int shift = 24; shift >= 0; shift -= 8) whole += static_cast<char>(crc >> shift & 255);
  size_t idat = png.find("IDAT");
  // The cut is 4 bytes before the type, where the IDAT chunk's length field begins. An empty input
  // from a failed pngBytes has no IDAT and gives an empty string again, so one check by the caller
  // covers both.
  return idat == std::string::npos ? std::string() : png.substr(0, idat - 4) + whole + png.substr(idat - 4);
}

// A transparent colour is matched against all 16 bits: a sample with the same high byte but
// another low byte stays opaque.
TEST(Png16Files, TransparentColourMatchesAllSixteenBits) {
  struct Case {
    const char* name;
    PngPicture picture;
    // Contents of the tRNS chunk: one 16-bit value per channel, so 2 bytes for grey and 6 for RGB.
    std::string transparent;
    // With 0x12FF transparent, 0x12FF becomes 0x00121212 but 0x1200 becomes 0xFF121212. Both
    // reduce to 0x12, so the comparison has to happen before the low byte is dropped.
    std::vector<ColorWord> expected;
  } cases[] = {
      {"grey",
       {4, 1, PNG_COLOR_TYPE_GRAY, 16, false, {0x12FF, 0x1200, 0x8080, 0x12FF}, {}, {}},
       jpegtest::word16(0x12FF),
       {0x00121212u, 0xFF121212u, 0xFF808080u, 0x00121212u}},
      {"Adam7 grey",
       {4, 1, PNG_COLOR_TYPE_GRAY, 16, true, {0x12FF, 0x1200, 0x8080, 0x12FF}, {}, {}},
       jpegtest::word16(0x12FF),
       {0x00121212u, 0xFF121212u, 0xFF808080u, 0x00121212u}},
      {"RGB",
       {2, 2, PNG_COLOR_TYPE_RGB, 16, false,
        {0x8080, 0x12FF, 0xFFFF, 0x8080, 0x12FF, 0xFF00, 0x8000, 0x12FF, 0xFFFF, 0x0000, 0x0000, 0x0000}, {}, {}},
       jpegtest::word16(0x8080) + jpegtest::word16(0x12FF) + jpegtest::word16(0xFFFF),
       {0x00FF1280u, 0xFFFF1280u, 0xFFFF1280u, 0xFF000000u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = withChunkBeforeData(pngBytes(c.picture), "tRNS", c.transparent);
    ASSERT_FALSE(bytes.empty());
    SurfacePtr s(loadPngFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(s);
    EXPECT_EQ(pixelsOf(s.get()), c.expected);
  }
}

// Every prefix that ends before the last image data chunk is complete fails; the rest load whole.
TEST(Png16Files, TruncatedFilesFailCleanly) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "Adam7" : "not interlaced");
    PngPicture p{9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 16, interlaced, {}, {}, {}};
    for (int i = 0; i < 9 * 9 * 4; ++i) p.samples.push_back(kSamples16[(i * 5 + i / 7) % std::size(kSamples16)]);
    std::string bytes = pngBytes(p);
    // Searches from the end because compressed data could happen to contain the same four letters.
    size_t end = bytes.rfind("IEND");
    ASSERT_NE(end, std::string::npos);
    // Steps back over the length field of the IEND chunk, to the first offset after the last image
    // data chunk and its checksum.
    size_t dataEnd = end - 4;
    SurfacePtr whole(loadPngFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(whole);
    for (size_t length = 0; length < bytes.size(); ++length) {
      SurfacePtr s(loadPngFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), length));
      // A prefix of exactly dataEnd bytes has all the pixels and lacks only the 12-byte IEND
      // chunk, so it must load, as must the 11 longer ones. Length 0 is the empty input and must
      // fail.
      if (length < dataEnd) {
        EXPECT_FALSE(s) << "prefix of " << length << " bytes";
      } else {
        ASSERT_TRUE(s) << "prefix of " << length << " bytes";
        EXPECT_EQ(pixelsOf(s.get()), pixelsOf(whole.get()));
      }
    }
  }
}

TEST(ImageFiles, NameChoosesTheDecoderAndContentMustMatch) {
  TempDir dir;
  std::string png = pngBytes(makePng(PNG_COLOR_TYPE_RGB, 8, false, 9, 9));
  std::string jpeg = jpegtest::header(9, 9) + std::string(40, '\0') + jpegtest::kEoi;
  // The folder serves two cases: the dot in its name must not disturb the choice of decoder for
  // pic, which has no extension, and loading the folder itself must fail.
  std::filesystem::create_directory(dir.path / "dir.old");
  dir.write("dir.old/pic", png);
  struct Case {
    const char* name;
    const std::string* contents;  // nullptr: no such file
    bool loads;
  } cases[] = {
      {"pic.png", &png, true},
      {"pic.JPG", &jpeg, true},
      {"pic.jpeg", &jpeg, true},
      {"dir.old/pic", nullptr, true},
      {"jpeg-named.png", &jpeg, false},
      {"png-named.jpg", &png, false},
      {"missing.png", nullptr, false},
      {"missing.jpg", nullptr, false},
      {"dir.old", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Null contents only mean that nothing is written here: dir.old/pic was written above and
    // loads, while the missing names were never made.
    std::string name = c.contents ? dir.write(c.name, *c.contents) : dir.file(c.name);
    SurfacePtr s(loadImageFile(name.c_str()));
    EXPECT_EQ(s != nullptr, c.loads);
  }
  for (const char* empty : {"empty.png", "empty.jpg"}) {
    SCOPED_TRACE(empty);
    // The string returned by write lives until the end of the full expression, so the pointer
    // stays valid during the load.
    EXPECT_FALSE(SurfacePtr(loadImageFile(dir.write(empty, "").c_str())));
  }
}

TEST(ImageFiles, JpegFileLoadsOpaqueAsFromMemory) {
  TempDir dir;
  // The coded data is a run of equal bytes, not a real photograph; what matters is that both
  // routes decode it to the same pixels.
  std::string jpeg = jpegtest::header(12, 5) + std::string(60, '\x33') + jpegtest::kEoi;
  SurfacePtr fromFile(loadImageFile(dir.write("a.jpg", jpeg).c_str()));
  SurfacePtr fromMemory(loadImageFromMemory(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()));
  ASSERT_TRUE(fromFile);
  ASSERT_TRUE(fromMemory);
  EXPECT_EQ(fromFile->width, 12);
  EXPECT_EQ(fromFile->stride, 12);
  EXPECT_EQ(pixelsOf(fromFile.get()), pixelsOf(fromMemory.get()));
  // JPEG carries no alpha, so the top byte must be filled in as 255. ASSERT stops at the first
  // wrong pixel instead of reporting up to 60.
  for (ColorWord w : pixelsOf(fromFile.get())) ASSERT_EQ(w >> 24, 0xFFu);
}

// Without a name only the first bytes can choose the decoder, so one byte of junk before a good
// JPEG is enough to refuse it. Inputs shorter than a signature, down to none at all, must fail as
// well.
TEST(ImageFiles, MemoryRecognisesFormatsByLeadingBytes) {
  std::string png = pngBytes(makePng(PNG_COLOR_TYPE_PALETTE, 4, false, 6, 4));
  std::string jpeg = jpegtest::header(6, 4) + std::string(20, '\0') + jpegtest::kEoi;
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"PNG", png, true},
      {"JPEG", jpeg, true},
      {"JPEG with junk before it", "x" + jpeg, false},
      {"GIF", "GIF89a\x01\x00\x01\x00", false},
      {"start-of-image marker only", "\xFF\xD8", false},
      {"one byte", "\xFF", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr s(loadImageFromMemory(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()));
    EXPECT_EQ(s != nullptr, c.loads);
  }
  SurfacePtr s(loadImageFromMemory(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
  ASSERT_TRUE(s);
  // makePng gives the same picture for the same arguments, so calling it again yields exactly the
  // samples that were encoded above.
  EXPECT_EQ(pixelsOf(s.get()), expectedWords(makePng(PNG_COLOR_TYPE_PALETTE, 4, false, 6, 4)));
}

}  // namespace
