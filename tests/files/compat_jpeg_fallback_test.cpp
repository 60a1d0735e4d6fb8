// The compatibility mode's second JPEG decoder: every kind of file the own decoder refuses, decoded
// exactly as libjpeg's own program decodes it; its limits and silence on damaged files; the
// loader's choice between the two decoders; and what the diagnosis says in each mode.
#include "files/compat_jpeg_fallback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/image_load.h"
#include "files/jpeg_decoder.h"
#include "files/load_diagnosis.h"
#include "tests/files/jpeg_fixtures.h"
#include "tests/support/libjpeg_writer.h"

using namespace jpegtest;

namespace {

struct SurfaceDeleter {
  void operator()(Surface* s) const { freeSurface(s); }
};
using SurfacePtr = std::unique_ptr<Surface, SurfaceDeleter>;

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::vector<ColorWord> pixelsOf(const Surface* s) {
  std::vector<ColorWord> words;
  for (int32_t y = 0; y < s->height; ++y)
    words.insert(words.end(), s->pixels + static_cast<size_t>(y) * s->stride,
                 s->pixels + static_cast<size_t>(y) * s->stride + s->width);
  return words;
}

std::vector<ColorWord> wordsOf(const RgbPicture& p) {
  std::vector<ColorWord> words;
  for (size_t i = 0; i < p.rgb.size(); i += 3)
    words.push_back(0xFF000000u | uint32_t{p.rgb[i + 2]} << 16 | uint32_t{p.rgb[i + 1]} << 8 | p.rgb[i]);
  return words;
}

// The loaders and the diagnosis as the compatibility mode sets them up, for one test.
struct FallbackInstalled {
  FallbackInstalled() { gJpegFallback = compatJpegFallback(); }
  ~FallbackInstalled() { gJpegFallback = nullptr; }
};

class CompatJpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!compatJpegFallback()) GTEST_SKIP() << "built without libjpeg";
    if (!haveTool("cjpeg") || !haveTool("djpeg")) GTEST_SKIP() << "cjpeg and djpeg are needed";
  }
  std::string encode(int width, int height, const std::string& options) {
    std::string ppm = dir.file("in.ppm");
    std::string jpg = dir.file("out.jpg");
    writePpm(ppm, makePicture(width, height));
    if (run("cjpeg " + options + " -outfile " + jpg + " " + ppm) != 0) return {};
    return readFile(jpg);
  }
  // libjpeg's own program with its default settings, which the fallback uses too, as colour words.
  std::vector<ColorWord> reference(const std::string& jpeg) {
    std::string jpg = dir.write("ref.jpg", jpeg);
    std::string ppm = dir.file("ref.ppm");
    if (run("djpeg -rgb -ppm -outfile " + ppm + " " + jpg) != 0) return {};
    return wordsOf(readPpm(ppm));
  }
  SurfacePtr fallback(const std::string& jpeg, JpegFallbackReport* report = nullptr) {
    return SurfacePtr(compatJpegFallback()(bytesOf(jpeg), jpeg.size(), report));
  }
  SurfacePtr load(const std::string& jpeg) { return SurfacePtr(loadJpegFromMemory(bytesOf(jpeg), jpeg.size())); }
  TempDir dir;
};

}  // namespace

TEST_F(CompatJpeg, EveryKindTheOwnDecoderRefusesDecodesAsLibjpegDecodesIt) {
  struct Case {
    const char* options;
    int width, height;
  } cases[] = {
      {"-progressive", 97, 61},
      {"-progressive -sample 1x1", 33, 17},
      {"-progressive -grayscale", 40, 24},
      {"-grayscale", 41, 23},
      {"-arithmetic", 97, 61},
      {"-arithmetic -progressive -sample 2x1", 50, 30},
      {"-rgb", 20, 12},
      {"-sample 4x1", 45, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string jpeg = encode(c.width, c.height, c.options);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(SurfacePtr(decodeJpegBytes(bytesOf(jpeg), jpeg.size()))) << "the own decoder reads it";
    const std::vector<ColorWord> expected = reference(jpeg);
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.width) * c.height);

    JpegFallbackReport report;
    SurfacePtr picture = fallback(jpeg, &report);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    EXPECT_EQ(pixelsOf(picture.get()), expected);
    EXPECT_EQ(report.failure, JpegFallbackFailure::kNone);
    EXPECT_EQ(report.warnings, 0);

    EXPECT_FALSE(load(jpeg)) << "the default mode loads it";
    FallbackInstalled compat;
    SurfacePtr loaded = load(jpeg);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(pixelsOf(loaded.get()), expected);
  }
}

#if MORVANE_TEST_HAVE_LIBJPEG
// Inks as image editors store them, inverted (255 is none): each colour channel is the paper the
// ink leaves, darkened by the black ink in the same way.
TEST_F(CompatJpeg, CmykInksBecomeTheColoursTheyPrint) {
  struct Case {
    const char* name;
    uint8_t c, m, y, k;  // stored, inverted
    uint8_t r, g, b;
  } cases[] = {
      {"no ink", 255, 255, 255, 255, 255, 255, 255},
      {"cyan", 0, 255, 255, 255, 0, 255, 255},
      {"magenta and yellow make red", 255, 0, 0, 255, 255, 0, 0},
      {"black ink alone", 255, 255, 255, 0, 0, 0, 0},
      {"half black over yellow", 255, 255, 0, 128, 128, 128, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> inks;
    for (int i = 0; i < 16 * 8; ++i) inks.insert(inks.end(), {c.c, c.m, c.y, c.k});
    const std::string jpeg = encodeWithLibjpeg(16, 8, JCS_CMYK, 4, inks, 100);
    ASSERT_FALSE(SurfacePtr(decodeJpegBytes(bytesOf(jpeg), jpeg.size())));
    SurfacePtr picture = fallback(jpeg);
    ASSERT_TRUE(picture);
    const ColorWord expected = 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;
    EXPECT_EQ(pixelsOf(picture.get()), std::vector<ColorWord>(16 * 8, expected));
  }
}

// The three inks of a picture with no black coded exactly as the three channels of an RGB file
// (same tables, same sampling): both must decode to the same colours, pixel for pixel and in order.
TEST_F(CompatJpeg, CmykPictureKeepsItsRowsAndChannels) {
  const RgbPicture p = makePicture(37, 21);
  std::vector<uint8_t> inks;
  for (size_t i = 0; i < p.rgb.size(); i += 3) inks.insert(inks.end(), {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2], 255});
  const std::string cmyk = encodeWithLibjpeg(p.width, p.height, JCS_CMYK, 4, inks, 90);
  const std::string rgb = encodeWithLibjpeg(p.width, p.height, JCS_RGB, 3, p.rgb, 90);
  const std::vector<ColorWord> expected = reference(rgb);
  ASSERT_EQ(expected.size(), size_t{37 * 21});
  SurfacePtr picture = fallback(cmyk);
  ASSERT_TRUE(picture);
  EXPECT_EQ(pixelsOf(picture.get()), expected);
}

TEST_F(CompatJpeg, ScansBeyondTheLimitAreRefused) {
  const RgbPicture p = makePicture(16, 16);
  // 1 + 63 scans of grey: under the limit; 1 + 63 x 3 of colour: over it.
  std::vector<uint8_t> grey;
  for (size_t i = 0; i < p.rgb.size(); i += 3) grey.push_back(p.rgb[i]);
  const std::string under = encodeWithLibjpeg(16, 16, JCS_GRAYSCALE, 1, grey, 90, oneScanPerCoefficient(1));
  const std::string over = encodeWithLibjpeg(16, 16, JCS_YCbCr, 3, p.rgb, 90, oneScanPerCoefficient(3));
  // libjpeg's own program reads the one over the limit: it is a sound file.
  EXPECT_EQ(run("djpeg -outfile /dev/null " + dir.write("over.jpg", over)), 0);
  EXPECT_TRUE(fallback(under));
  JpegFallbackReport report;
  EXPECT_FALSE(fallback(over, &report));
  EXPECT_EQ(report.failure, JpegFallbackFailure::kTooManyScans);
  EXPECT_EQ(report.scanLimit, 100);
}
#endif

TEST(CompatJpegScanLimit, ShrinksWithThePicture) {
  struct Case {
    int64_t width, height;
    int32_t limit;
  } cases[] = {
      {16, 16, 100}, {6553, 6553, 100}, {8192, 8192, 64}, {16384, 16384, 16}, {1, 1 << 28, 16}, {16385, 16384, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(jpegScanLimit(c.width, c.height), c.limit);
  }
}


TEST_F(CompatJpeg, FailuresSayWhy) {
  const std::string progressive = encode(40, 24, "-progressive");
  ASSERT_FALSE(progressive.empty());
  // A progressive frame header of 20000 x 20000, then a scan: refused from the header.
  const std::string huge = std::string("\xFF\xD8\xFF\xC2\x00\x11\x08\x4E\x20\x4E\x20\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 21) +
                           progressive.substr(progressive.find("\xFF\xC4"));
  // A lossless frame header, which libjpeg does not read.
  const std::string lossless("\xFF\xD8\xFF\xC3\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00\xFF\xD9", 17);
  std::string badLength = progressive;
  const size_t table = badLength.find("\xFF\xC4");
  badLength[table + 2] = 0;
  badLength[table + 3] = 1;
  struct Case {
    const char* name;
    std::string bytes;
    JpegFallbackFailure failure;
  } cases[] = {
      {"empty", "", JpegFallbackFailure::kDamaged},
      {"not a JPEG", "hello", JpegFallbackFailure::kDamaged},
      {"only the start marker", "\xFF\xD8", JpegFallbackFailure::kDamaged},
      {"segment length below 2", badLength, JpegFallbackFailure::kDamaged},
      {"too large", huge, JpegFallbackFailure::kTooLarge},
      {"lossless", lossless, JpegFallbackFailure::kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JpegFallbackReport report;
    EXPECT_FALSE(fallback(c.bytes, &report));
    EXPECT_EQ(report.failure, c.failure);
  }
  JpegFallbackReport report;
  EXPECT_FALSE(fallback(huge, &report));
  EXPECT_EQ(report.width, 20000);
  EXPECT_EQ(report.height, 20000);
  EXPECT_FALSE(fallback(badLength, &report));
  EXPECT_EQ(report.stoppedAt, table + 2);  // where the wrong length stands
}

// A cut progressive file gives what its scans hold, as the own decoder does for a cut baseline
// file; the library's warnings are counted, never printed.
TEST_F(CompatJpeg, EveryPrefixFailsOrDecodesQuietly) {
  const std::string jpeg = encode(33, 17, "-progressive");
  ASSERT_FALSE(jpeg.empty());
  testing::internal::CaptureStderr();
  int partial = 0;
  for (size_t length = 0; length < jpeg.size(); ++length) {
    JpegFallbackReport report;
    SurfacePtr picture = fallback(jpeg.substr(0, length), &report);
    if (!picture) continue;
    ++partial;
    EXPECT_EQ(picture->width, 33);
    EXPECT_EQ(picture->height, 17);
    EXPECT_GT(report.warnings, 0) << length;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_GT(partial, 0);
}

TEST_F(CompatJpeg, TheOwnDecodersPictureStandsUnlessTheLibraryReadsTheWholeFile) {
  // Restart markers: the own decoder stops after the first MCU row; libjpeg reads them.
  const std::string restarts = encode(40, 40, "-sample 2x2 -restart 1");
  ASSERT_FALSE(restarts.empty());
  SurfacePtr own(decodeJpegBytes(bytesOf(restarts), restarts.size()));
  ASSERT_TRUE(own);
  const std::vector<ColorWord> whole = reference(restarts);
  ASSERT_NE(pixelsOf(own.get()), whole);
  // A baseline file cut inside its scan: both decoders give a part, and the own one's is kept.
  const std::string plain = encode(40, 40, "-sample 2x2");
  const std::string cut = plain.substr(0, plain.size() * 2 / 3);
  SurfacePtr ownCut(decodeJpegBytes(bytesOf(cut), cut.size()));
  ASSERT_TRUE(ownCut);

  FallbackInstalled compat;
  SurfacePtr loaded = load(restarts);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(pixelsOf(loaded.get()), whole);
  SurfacePtr loadedCut = load(cut);
  ASSERT_TRUE(loadedCut);
  EXPECT_EQ(pixelsOf(loadedCut.get()), pixelsOf(ownCut.get()));
  // A sound baseline file never reaches the library.
  SurfacePtr ownPlain(decodeJpegBytes(bytesOf(plain), plain.size()));
  SurfacePtr loadedPlain = load(plain);
  ASSERT_TRUE(loadedPlain);
  EXPECT_EQ(pixelsOf(loadedPlain.get()), pixelsOf(ownPlain.get()));
}

TEST_F(CompatJpeg, DiagnosisNamesTheKindInEachMode) {
  const std::string progressive = encode(40, 24, "-progressive");
  const std::string grey = encode(40, 24, "-grayscale");
  const std::string arithmetic = encode(40, 24, "-arithmetic");
  const std::string both = encode(40, 24, "-arithmetic -progressive -grayscale");
  const std::string lossless("\xFF\xD8\xFF\xC3\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00\xFF\xD9", 17);
  std::string cmyk, manyScans;
#if MORVANE_TEST_HAVE_LIBJPEG
  cmyk = encodeWithLibjpeg(8, 8, JCS_CMYK, 4, std::vector<uint8_t>(8 * 8 * 4, 200), 75);
  manyScans = encodeWithLibjpeg(8, 8, JCS_YCbCr, 3, std::vector<uint8_t>(8 * 8 * 3, 90), 75, oneScanPerCoefficient(3));
#endif
  const std::string cutProgressive = progressive.substr(0, progressive.find("\xFF\xDA") - 10);
  const std::string baselineCut = encode(40, 24, "-sample 2x2").substr(0, 300);
  struct Case {
    const char* name;
    const std::string& bytes;
    std::string defaultReason;
    std::string compatReason;  // empty: the compatibility mode loads it
  } cases[] = {
      {"progressive", progressive, "progressive JPEG: the default mode reads baseline files only", ""},
      {"grey-scale", grey, "grey-scale JPEG: the default mode reads YCbCr files only", ""},
      {"arithmetic", arithmetic, "arithmetic-coded JPEG: the default mode reads baseline files only", ""},
      {"all three", both, "arithmetic-coded progressive grey-scale JPEG: the default mode reads baseline files only", ""},
      {"CMYK", cmyk, "CMYK JPEG: the default mode reads YCbCr files only", ""},
      {"too many scans", manyScans, "progressive JPEG: the default mode reads baseline files only",
       "progressive JPEG: more than 100 scans, too many for its size"},
      {"lossless", lossless, "lossless grey-scale JPEG: the default mode reads baseline files only",
       "lossless grey-scale JPEG: not supported"},
      {"progressive cut in its tables", cutProgressive, "progressive JPEG: the default mode reads baseline files only",
       "progressive JPEG: damaged data at byte " + std::to_string(cutProgressive.size())},
      {"baseline cut in its tables", baselineCut, "damaged data at byte 300", "damaged data at byte 300"},
  };
  for (bool compat : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (compat ? " (compat)" : ""));
      if (c.bytes.empty()) continue;  // made by libjpeg's encoder, whose headers are missing
      ASSERT_FALSE(load(c.bytes));
      const std::string path = dir.write("picture.jpg", c.bytes);
      if (!compat) {
        EXPECT_EQ(describeImageLoadFailure(path.c_str()), c.defaultReason);
        continue;
      }
      FallbackInstalled installed;
      SurfacePtr loaded(loadImageFile(path.c_str()));
      EXPECT_EQ(!loaded, !c.compatReason.empty());
      if (!loaded) {
        EXPECT_EQ(describeImageLoadFailure(path.c_str()), c.compatReason);
      }
    }
  }
}
