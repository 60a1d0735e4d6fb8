// Helpers shared by the fuzz targets and the seed generator: writing files, and small valid
// inputs of every kind (PNG in each colour type, JPEG, font files) made by the project's own code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

bool writeWholeFile(const std::string& path, const uint8_t* bytes, size_t size);
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

struct Surface;
// Aborts unless a decoded picture has a size a load may return: positive, packed rows, within the
// image pixel limit.
void checkPictureSize(const Surface* surface);

// Writes the bytes to path, loads them as an image file, runs check on the picture and aborts
// unless the file load succeeds exactly when the memory load did: one decoder, two ways in.
void checkFileLoadAgrees(const std::string& path, const uint8_t* bytes, size_t size, bool memoryOk,
                         void (*check)(const Surface*));

// A 16 x 16 baseline JPEG (three components, 2 x 2 luma sampling) made by cjpeg, kept as bytes so
// that targets which need a valid JPEG do not depend on a tool at run time.
extern const uint8_t kSmallJpeg[];
extern const size_t kSmallJpegSize;

// colourType and bitDepth as libpng names them (PNG_COLOR_TYPE_*; 1, 2, 4, 8, 16); a test pattern
// of width x height, interlaced (Adam7) on request. Empty when libpng refuses the combination.
std::vector<uint8_t> makePng(int width, int height, int colourType, int bitDepth, bool interlaced);

// A font file with glyphs for the code points first..last (inclusive), stepping by step, whose
// shapes use both encodings and several field widths. Empty when the writer refuses.
std::vector<uint8_t> makeFont(uint32_t first, uint32_t last, uint32_t step, int maxSize);
