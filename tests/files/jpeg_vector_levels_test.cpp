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

const VectorLevel kVectorLevels[] = {VectorLevel::kAvx2, VectorLevel::kAvx512};

class JpegVectorLevels : public ::testing::Test {
 protected:
  void TearDown() override { limitVectorLevel(VectorLevel::kAvx512); }
  TempDir dir;
};

// Sums wrap modulo 2^32 in both forms, so even hostile coefficients must agree.
TEST_F(JpegVectorLevels, TransformMatchesTheScalarForm) {
  struct Kind {
    const char* name;
    int32_t (*coefficient)(std::mt19937& rng, int index);
  } kinds[] = {
      {"typical", [](std::mt19937& rng, int) { return static_cast<int32_t>(rng() % 4096) - 2048; }},
      {"sparse",
       [](std::mt19937& rng, int i) { return i < 3 || rng() % 6 == 0 ? static_cast<int32_t>(rng() % 1024) - 512 : 0; }},
      {"DC only", [](std::mt19937& rng, int i) { return i == 0 ? static_cast<int32_t>(rng() % 65536) - 32768 : 0; }},
      {"one column", [](std::mt19937& rng, int i) { return i % 8 == 3 ? static_cast<int32_t>(rng() % 512) - 256 : 0; }},
      {"wrapping", [](std::mt19937& rng, int) { return static_cast<int32_t>(rng()); }},
  };
  std::mt19937 rng(20261216);
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (int trial = 0; trial < 2000; ++trial) {
      int32_t scalar[64], vector[64];
      for (int i = 0; i < 64; ++i) scalar[i] = vector[i] = kind.coefficient(rng, i);
      limitVectorLevel(VectorLevel::kScalar);
      idct8x8(scalar);
      limitVectorLevel(VectorLevel::kAvx512);
      idct8x8(vector);
      ASSERT_EQ(0, std::memcmp(scalar, vector, sizeof scalar)) << "trial " << trial;
    }
  }
}

SurfacePtr decodeAt(VectorLevel level, const std::string& jpeg) {
  limitVectorLevel(level);
  return SurfacePtr(decodeJpegBytes(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()));
}

// Whole pictures: every sampling, MCUs cut at the right and bottom edges, one-pixel pictures.
TEST_F(JpegVectorLevels, PicturesMatchTheScalarForm) {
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
    for (VectorLevel level : kVectorLevels) {
      SurfacePtr vector = decodeAt(level, jpeg);
      ASSERT_TRUE(vector);
      ASSERT_EQ(vector->width, c.width);
      ASSERT_EQ(vector->height, c.height);
      ASSERT_EQ(0, std::memcmp(scalar->pixels, vector->pixels, words * sizeof(ColorWord)))
          << "level " << static_cast<int>(level);
    }
  }
}

}  // namespace
