// The JPEG decoder's vector forms (transform, colour conversion) against its scalar form: the same
// integers for every kind of block and every sampling, picture edge and size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "draw/cpu_features.h"
#include "files/jpeg_decoder.h"
#include "tests/files/jpeg_fixtures.h"

namespace {

using namespace jpegtest;

struct FreeSurface {
  void operator()(Surface* s) const { freeSurface(s); }
};
using SurfacePtr = std::unique_ptr<Surface, FreeSurface>;

// Each case runs at one vector level, compared with the scalar form. A level the processor lacks
// would run a narrower path instead and prove nothing about its own, so it skips.
class JpegVectorLevels : public ::testing::TestWithParam<VectorLevel> {
 protected:
  void SetUp() override {
    if (GetParam() > supportedVectorLevel()) {
      GTEST_SKIP() << "vector level " << vectorLevelName(GetParam()) << " not reached: this processor runs at most "
                   << vectorLevelName(supportedVectorLevel());
    }
  }
  void TearDown() override { limitVectorLevel(VectorLevel::kAvx512); }
  TempDir dir;
};

// Sums wrap modulo 2^32 in every form, so even hostile coefficients must agree. The vector level
// runs the full and corner transforms (the corner one on blocks it is meant for).
TEST_P(JpegVectorLevels, TransformsMatchTheScalarForm) {
  struct Kind {
    const char* name;
    bool corner;  // nonzero coefficients only in the top-left 4 x 4
    int32_t (*coefficient)(std::mt19937& rng, int index);
  } kinds[] = {
      {"typical", false, [](std::mt19937& rng, int) { return static_cast<int32_t>(rng() % 4096) - 2048; }},
      {"sparse", false,
       [](std::mt19937& rng, int i) { return i < 3 || rng() % 6 == 0 ? static_cast<int32_t>(rng() % 1024) - 512 : 0; }},
      {"DC only", true, [](std::mt19937& rng, int i) { return i == 0 ? static_cast<int32_t>(rng() % 65536) - 32768 : 0; }},
      {"one column", false, [](std::mt19937& rng, int i) { return i % 8 == 3 ? static_cast<int32_t>(rng() % 512) - 256 : 0; }},
      {"wrapping", false, [](std::mt19937& rng, int) { return static_cast<int32_t>(rng()); }},
      {"corner", true,
       [](std::mt19937& rng, int i) { return i % 8 < 4 && i < 32 ? static_cast<int32_t>(rng() % 4096) - 2048 : 0; }},
      {"corner, sparse", true,
       [](std::mt19937& rng, int i) { return i % 8 < 4 && i < 32 && rng() % 3 == 0 ? static_cast<int32_t>(rng() % 512) - 256 : 0; }},
      {"corner, wrapping", true, [](std::mt19937& rng, int i) { return i % 8 < 4 && i < 32 ? static_cast<int32_t>(rng()) : 0; }},
  };
  std::mt19937 rng(20261216);
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (int trial = 0; trial < 4000; ++trial) {
      SCOPED_TRACE(testing::Message() << "trial " << trial);
      int32_t block[64];
      for (int i = 0; i < 64; ++i) block[i] = kind.coefficient(rng, i);
      int32_t expected[64];
      std::memcpy(expected, block, sizeof block);
      limitVectorLevel(VectorLevel::kScalar);
      idct8x8(expected);
      limitVectorLevel(GetParam());
      int32_t single[64];
      std::memcpy(single, block, sizeof block);
      idct8x8(single);
      ASSERT_EQ(0, std::memcmp(single, expected, sizeof single)) << "single";
      if (kind.corner) {
        std::memcpy(single, block, sizeof block);
        idct8x8Corner(single);
        ASSERT_EQ(0, std::memcmp(single, expected, sizeof single)) << "corner";
      }
    }
  }
}

SurfacePtr decodeAt(VectorLevel level, const std::string& jpeg) {
  limitVectorLevel(level);
  return SurfacePtr(decodeJpegBytes(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()));
}

// Whole pictures: every sampling, MCUs cut at the right and bottom edges, one-pixel pictures.
TEST_P(JpegVectorLevels, PicturesMatchTheScalarForm) {
  if (!haveTool("cjpeg")) GTEST_SKIP() << "cjpeg is needed";
  struct Case {
    int width, height;
    const char* sampling;
  } cases[] = {
      {97, 61, "2x2"}, {97, 61, "2x1"}, {97, 61, "1x2"}, {97, 61, "1x1"}, {17, 9, "2x2"},
      {1, 1, "2x2"},   {250, 3, "2x1"}, {33, 40, "1x1"}, {16, 16, "2x2"}, {7, 23, "2x1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " sampling " << c.sampling);
    const std::string ppm = dir.file("in.ppm"), jpg = dir.file("out.jpg");
    writePpm(ppm, makePicture(c.width, c.height));
    ASSERT_EQ(run(std::string("cjpeg -quality 85 -sample ") + c.sampling + ",1x1,1x1 -outfile " + jpg + " " + ppm), 0);
    const std::string jpeg = readFile(jpg);
    SurfacePtr scalar = decodeAt(VectorLevel::kScalar, jpeg);
    ASSERT_TRUE(scalar);
    const size_t words = static_cast<size_t>(c.width) * c.height;
    SurfacePtr vector = decodeAt(GetParam(), jpeg);
    ASSERT_TRUE(vector);
    ASSERT_EQ(vector->width, c.width);
    ASSERT_EQ(vector->height, c.height);
    ASSERT_EQ(0, std::memcmp(scalar->pixels, vector->pixels, words * sizeof(ColorWord)));
  }
}

// A scan that breaks off: the picture must stop at the same MCU, with the same black after it,
// as the scalar form's.
TEST_P(JpegVectorLevels, BrokenScansStopAtTheSameMcu) {
  if (!haveTool("cjpeg")) GTEST_SKIP() << "cjpeg is needed";
  for (const char* sampling : {"1x1", "2x2"}) {
    SCOPED_TRACE(sampling);
    const std::string ppm = dir.file("in.ppm"), jpg = dir.file("out.jpg");
    writePpm(ppm, makePicture(45, 21));
    ASSERT_EQ(run(std::string("cjpeg -quality 85 -sample ") + sampling + ",1x1,1x1 -outfile " + jpg + " " + ppm), 0);
    const std::string whole = readFile(jpg);
    const size_t scan = whole.find(std::string("\xFF\xDA", 2));
    ASSERT_NE(scan, std::string::npos);
    for (size_t cut = scan + 16; cut < whole.size(); cut += 5) {
      SCOPED_TRACE(testing::Message() << "first " << cut << " bytes");
      std::string jpeg = whole.substr(0, cut);
      // A marker in the data ends the scan where it stands, instead of the zeros of a cut-off end.
      if (cut % 2) jpeg += std::string("\xFF\xD9", 2);
      SurfacePtr scalar = decodeAt(VectorLevel::kScalar, jpeg);
      ASSERT_TRUE(scalar);
      SurfacePtr vector = decodeAt(GetParam(), jpeg);
      ASSERT_TRUE(vector);
      ASSERT_EQ(0, std::memcmp(scalar->pixels, vector->pixels, 45 * 21 * sizeof(ColorWord)));
    }
  }
}

// The decoder has one vector form, for AVX2 (and wider).
INSTANTIATE_TEST_SUITE_P(EveryVectorLevel, JpegVectorLevels, testing::Values(VectorLevel::kAvx2),
                         [](const testing::TestParamInfo<VectorLevel>&) { return "Avx2"; });

}  // namespace
