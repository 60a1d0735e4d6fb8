// The program's own JPEG decoder: baseline, Huffman-coded, three components (Y, Cb, Cr), read from
// memory into opaque colour words. Its integer results are fixed; other decoders round differently.
#pragma once
#include <cstddef>
#include <cstdint>

#include "draw/surface.h"

// A file's bytes with a read position. Reads at or past the end give 0 and leave the position
// where it is; a skip may put the position past the end, as a seek past a file's end does.
struct JpegReader {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t position = 0;
};

constexpr int kHuffmanLookupBits = 11;
// A cut-off scan reads zeros, but only this many bytes of them; then the scan fails and the rest
// of the picture stays black. Without it a few hundred bytes claiming a 16384-square picture would
// make the decoder work through all of it.
constexpr int32_t kMaxZeroBytesPastEnd = 4096;
// Every count of a segment is a byte, so a slot never holds more than 16 * 255 values.
constexpr int kMaxHuffmanValues = 16 * 255;

struct HuffmanSlot {
  int32_t valueOffset[17] = {};  // by code length 1..16: first value index minus first code
  int32_t maxCode[17] = {};      // by code length: one above the last code; 0 when undefined
  // By the next kHuffmanLookupBits bits: code length << 8 | symbol, or 0 when no code that short
  // matches. Filled by the same first-match rule as the bit-by-bit search, so both agree.
  uint16_t lookup[1 << kHuffmanLookupBits] = {};
  uint8_t values[kMaxHuffmanValues] = {};
};

struct JpegComponent {
  int32_t quantTable = 0;
  int32_t dcSlot = 0;
  int32_t acSlot = 0;
};

// The samples of one MCU: luma blocks by v * 2 + h (v, h the block's row and column), then Cb, Cr.
struct McuBlocks {
  int32_t y[4][64];
  int32_t cb[64];
  int32_t cr[64];
};

struct JpegDecoder {
  JpegReader file;
  // The decoded picture, made when a scan header is accepted; pixels a broken scan never
  // reaches are opaque black. The caller owns it after the decode.
  Surface* output = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  HuffmanSlot slots[4];  // DC tables 0 and 1, then AC tables 0 and 1
  uint8_t quantTables[2][64] = {};
  JpegComponent components[3];
  McuBlocks mcu = {};
  int32_t vSampling = 0;
  int32_t hSampling = 0;
  // Wraps modulo 2^32 for hostile files, as the rest of the block arithmetic does.
  uint32_t dcPredictor[3] = {};
  // Entropy-coded bits not yet used, most significant first, and how many of them came from the
  // data (or from the zeros past its end). A marker stops the filling: using bits beyond it fails.
  uint64_t bitBuffer = 0;
  int32_t bitCount = 0;
  bool markerReached = false;
  // Bytes taken from the data for each whole byte in bitBuffer, 2 bits each, latest lowest: lets a
  // finished scan hand back the bytes it fetched ahead but never used.
  uint32_t fetchedSizes = 0;
  // Zero bytes handed out past the end of the data, counted against kMaxZeroBytesPastEnd.
  int32_t zeroBytesPastEnd = 0;
  // 0 while the decode is sound, kJpegFailed after the first failure; errorMessage names that
  // failure (a static text, for tests and debugging: the loader only asks whether a picture came).
  int32_t error = 0;
  const char* errorMessage = nullptr;
};

// The one failure code: every cause ends the decode the same way.
constexpr int32_t kJpegFailed = 4;

// Decodes the JPEG in decoder.file. 0 when the end-of-image marker was reached, else kJpegFailed.
// Whether or not it failed, decoder.output holds the picture once a scan header was accepted.
int decodeJpeg(JpegDecoder* decoder);

// Decodes size bytes; nullptr when no picture was produced. A decode that failed inside or after
// the scan still gives its picture.
Surface* decodeJpegBytes(const uint8_t* bytes, size_t size);

// The steps of a decode, for tests.
// Installs a Huffman table in a slot from its 16 code counts and its values (as a segment would).
void defineHuffmanTable(JpegDecoder* decoder, int slot, const uint8_t counts[16], const uint8_t* values);
// Starts reading entropy-coded bits at the reader's position.
void startScanBits(JpegDecoder* decoder);
int decodeHuffman(JpegDecoder* decoder, int slot);
// 64 dequantised coefficients in row-major order in, 64 samples 0..255 out.
void idct8x8(int32_t block[64]);
// idct8x8 of a block whose nonzero coefficients all lie in its top-left 4 x 4 corner.
void idct8x8Corner(int32_t block[64]);
void yccToRgb(int32_t y, int32_t cr, int32_t cb, uint8_t rgb[3]);
