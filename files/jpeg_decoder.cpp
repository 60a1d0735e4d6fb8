// The baseline JPEG decoder: marker loop, tables, Huffman-coded blocks, the integer transform and
// colour conversion, writing opaque colour words into a Surface.
//
// Arithmetic: the block and predictor sums are done in uint32_t, wrapping modulo 2^32, and turned
// back into int32_t only before a right shift. Valid files never come near 2^31, so their results
// are the plain integer ones; a hostile file gets the two's-complement wrap instead of undefined
// behaviour.
#include "files/jpeg_decoder.h"

#include <cstring>
#include <new>

#include "files/image_load.h"

namespace {

constexpr int kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr ColorWord kOpaqueBlack = 0xFF000000u;

// Every failure ends the decode the same way; the text only names the cause for a reader of
// the code (and for tests, which look at where a decode stopped).
void setJpegError(JpegDecoder* d, const char* message) {
  (void)message;
  d->error = 4;
}

uint32_t readByte(JpegDecoder* d) {
  JpegReader& r = d->file;
  if (r.position < r.size) return r.bytes[r.position++];
  return 0;
}

uint32_t readWord16(JpegDecoder* d) {
  uint32_t high = readByte(d);
  return high << 8 | readByte(d);
}

// Copies up to n bytes; fewer when the data ends.
size_t readBytes(JpegDecoder* d, uint8_t* destination, size_t n) {
  JpegReader& r = d->file;
  size_t available = r.position < r.size ? r.size - r.position : 0;
  if (n > available) n = available;
  if (n > 0) std::memcpy(destination, r.bytes + r.position, n);
  r.position += n;
  return n;
}

uint32_t readMarker(JpegDecoder* d) {
  if (readByte(d) == 0xFF) return readByte(d);
  setJpegError(d, "jpeg: invalid maker");
  return 0;
}

bool lengthAgrees(JpegDecoder* d, size_t start, uint32_t length) {
  return d->file.position == start + length;
}

void readQuantTable(JpegDecoder* d) {
  size_t start = d->file.position;
  uint32_t length = readWord16(d);
  uint32_t b = readByte(d);
  if (b >= 16) return setJpegError(d, "jpeg: only 8-bit precision is supported");
  if (b > 1) return setJpegError(d, "jpeg: too many quantization tables");
  // A short table means the data has ended; the next marker read fails.
  if (readBytes(d, d->quantTables[b], 64) < 64) return;
  if (!lengthAgrees(d, start, length)) setJpegError(d, "jpeg: extra byte in quantization table");
}

void readHuffmanTable(JpegDecoder* d) {
  size_t start = d->file.position;
  uint32_t length = readWord16(d);
  uint32_t b = readByte(d);
  uint32_t number = b & 15;
  uint32_t tableClass = b >> 4;
  if (number > 1) return setJpegError(d, "jpeg: too many huffman tables");
  // Only classes 0 (DC) and 1 (AC) have slots.
  if (tableClass > 1) return setJpegError(d, "jpeg: invalid huffman table class");
  uint8_t counts[16];
  if (readBytes(d, counts, 16) < 16) return;
  size_t total = 0;
  for (uint8_t count : counts) total += count;
  uint8_t values[kMaxHuffmanValues];
  // A short list means the data has ended and the next marker read fails, so the slot is never
  // used again; it keeps its earlier table.
  if (readBytes(d, values, total) < total) return;
  defineHuffmanTable(d, static_cast<int>(number + 2 * tableClass), counts, values);
  if (!lengthAgrees(d, start, length)) setJpegError(d, "jpeg: extra byte in huffman table");
}

void readFrameHeader(JpegDecoder* d) {
  size_t start = d->file.position;
  uint32_t length = readWord16(d);
  if (readByte(d) != 8) return setJpegError(d, "jpeg: only 8-bit precision is supported");
  d->height = static_cast<int32_t>(readWord16(d));
  d->width = static_cast<int32_t>(readWord16(d));
  if (d->height == 0 || d->width == 0) return setJpegError(d, "jpeg: invalid image size");
  if (readByte(d) != 3) return setJpegError(d, "jpeg: component count must be 3");
  for (int i = 0; i < 3; ++i) {
    uint32_t id = readByte(d);
    if (id < 1 || id > 3) return setJpegError(d, "jpeg: invalid index");
    uint32_t factors = readByte(d);
    if (id == 1) {
      d->vSampling = static_cast<int32_t>(factors & 15);
      d->hSampling = static_cast<int32_t>(factors >> 4);
      if (d->vSampling < 1 || d->vSampling > 2 || d->hSampling < 1 || d->hSampling > 2)
        return setJpegError(d, "jpeg: sampling method not supported");
    } else if (factors != 0x11) {
      return setJpegError(d, "jpeg: sampling method not supported");
    }
    uint32_t table = readByte(d);
    // Only tables 0 and 1 are kept.
    if (table > 1) return setJpegError(d, "jpeg: too many quantization tables");
    d->components[id - 1].quantTable = static_cast<int32_t>(table);
  }
  if (!lengthAgrees(d, start, length)) setJpegError(d, "jpeg: extra byte in sof");
}

// Tops the bit buffer up to more than 56 bits, a byte of data at a time. Past the end of the data
// the bytes are zeros; at a marker the filling stops and the bits after it do not exist.
void fillBits(JpegDecoder* d) {
  JpegReader& r = d->file;
  while (d->bitCount <= 56 && !d->markerReached) {
    size_t p = r.position;
    uint32_t byte = 0;
    uint32_t taken = 0;
    if (p < r.size) {
      byte = r.bytes[p];
      taken = 1;
      if (byte == 0xFF && p + 1 < r.size) {
        if (r.bytes[p + 1] != 0) {
          d->markerReached = true;
          break;
        }
        taken = 2;
      }
      // 0xFF as the very last byte: the missing byte after it reads as 0, so it stands for itself.
    } else if (++d->zeroBytesPastEnd > kMaxZeroBytesPastEnd) {
      d->markerReached = true;
      break;
    }
    r.position = p + taken;
    d->bitBuffer |= static_cast<uint64_t>(byte) << (56 - d->bitCount);
    d->bitCount += 8;
    d->fetchedSizes = d->fetchedSizes << 2 | taken;
  }
}

// Bits used beyond a marker mean the marker sits inside the coded data.
bool haveBits(JpegDecoder* d, int n) {
  if (d->bitCount < n) fillBits(d);
  if (d->bitCount >= n) return true;
  setJpegError(d, "jpeg: invalid 0xFF in data stream");
  return false;
}

uint32_t getBits(JpegDecoder* d, int n) {
  if (!haveBits(d, n)) return 0;
  uint32_t bits = static_cast<uint32_t>(d->bitBuffer >> (64 - n));
  d->bitBuffer <<= n;
  d->bitCount -= n;
  return bits;
}

// Hands back the whole bytes fetched ahead and not used, so the marker loop reads on right after
// the last byte the scan touched; the rest of a partly used byte is dropped.
void finishScanBits(JpegDecoder* d) {
  for (int i = 0; i < d->bitCount / 8; ++i) d->file.position -= (d->fetchedSizes >> (2 * i)) & 3;
  d->bitBuffer = 0;
  d->bitCount = 0;
  d->fetchedSizes = 0;
}

// Values with a leading 0 bit are negative. A damaged DC category may ask for up to 255 bits;
// all are read, and the value wraps modulo 2^32.
uint32_t receiveExtend(JpegDecoder* d, uint32_t s) {
  if (s == 0) return 0;
  if (s <= 16) {
    uint32_t v = getBits(d, static_cast<int>(s));
    if (v < (1u << (s - 1))) v = v + 1 - (1u << s);
    return v;
  }
  uint32_t v = 0;
  bool leadingZero = false;
  for (uint32_t remaining = s, first = 1; remaining > 0; first = 0) {
    int n = remaining < 16 ? static_cast<int>(remaining) : 16;
    uint32_t chunk = getBits(d, n);
    if (first) leadingZero = (chunk >> (n - 1)) == 0;
    v = v << n | chunk;
    remaining -= static_cast<uint32_t>(n);
  }
  if (leadingZero) v = v + 1 - (s < 32 ? 1u << s : 0u);
  return v;
}

inline uint8_t clampSample(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void decodeBlock(JpegDecoder* d, int index, int32_t block[64]) {
  const JpegComponent& component = d->components[index];
  const uint8_t* q = d->quantTables[component.quantTable];
  uint32_t s = static_cast<uint32_t>(decodeHuffman(d, component.dcSlot));
  uint32_t diff = receiveExtend(d, s);
  if (d->error) return;
  d->dcPredictor[index] += diff;
  uint32_t dc = d->dcPredictor[index] * q[0];
  // The AC coefficients are gathered first: most blocks of a photograph's chroma have none, and
  // a block with only its DC value needs neither clearing nor the full transform.
  uint8_t positions[63];
  int32_t values[63];
  int count = 0;
  for (int k = 1; k < 64; ++k) {
    uint32_t rs = static_cast<uint32_t>(decodeHuffman(d, component.acSlot));
    if (d->error || rs == 0) break;
    int32_t v = static_cast<int32_t>(receiveExtend(d, rs & 15));
    k += static_cast<int>(rs >> 4);
    // A run past the last coefficient ends the block: nothing is written outside it.
    if (k > 63) break;
    positions[count] = static_cast<uint8_t>(kZigzag[k]);
    values[count] = v * q[k];
    ++count;
  }
  if (d->error) return;
  if (count == 0) {
    // What idct8x8 gives for a lone DC value: 256 times it in each pass, then the shift by 19.
    int32_t sample = clampSample((static_cast<int32_t>(65536u * dc) >> 19) + 128);
    for (int i = 0; i < 64; ++i) block[i] = sample;
    return;
  }
  std::memset(block, 0, 64 * sizeof(int32_t));
  block[0] = static_cast<int32_t>(dc);
  for (int i = 0; i < count; ++i) block[positions[i]] = values[i];
  idct8x8(block);
}

// Samples plus colour offsets stay within -227..482; one table lookup clamps them.
struct ClampTable {
  uint8_t values[1024];
  constexpr ClampTable() : values() {
    for (int i = 0; i < 1024; ++i) values[i] = static_cast<uint8_t>(i < 384 ? 0 : (i > 384 + 255 ? 255 : i - 384));
  }
};
constexpr ClampTable kClamp;
inline uint32_t clamped(int32_t v) { return kClamp.values[v + 384]; }

// The colour conversion split in two: the chroma terms once per chroma sample, then one add per
// channel and pixel. Same floors, same results as yccToRgb.
void writeMcu(JpegDecoder* d, int32_t x0, int32_t y0) {
  int32_t redOffset[64], greenOffset[64], blueOffset[64];
  for (int i = 0; i < 64; ++i) {
    int32_t cr = d->crBlock[i] - 128;
    int32_t cb = d->cbBlock[i] - 128;
    redOffset[i] = (359 * cr) >> 8;
    greenOffset[i] = -((183 * cr + 88 * cb) >> 8);
    blueOffset[i] = (454 * cb) >> 8;
  }
  int32_t mcuW = 8 * d->hSampling;
  int32_t mcuH = 8 * d->vSampling;
  int32_t columns = d->width - x0 < mcuW ? d->width - x0 : mcuW;
  int32_t rows = d->height - y0 < mcuH ? d->height - y0 : mcuH;
  int hShift = d->hSampling - 1;
  int vShift = d->vSampling - 1;
  Surface* out = d->output;
  for (int32_t r = 0; r < rows; ++r) {
    ColorWord* row = out->pixels + static_cast<size_t>(y0 + r) * static_cast<size_t>(out->stride) + x0;
    int chromaRow = (r >> vShift) * 8;
    for (int32_t c = 0; c < columns; ++c) {
      int32_t y = d->yBlocks[(r >> 3) * 2 + (c >> 3)][(r & 7) * 8 + (c & 7)];
      int ci = chromaRow + (c >> hShift);
      row[c] = kOpaqueBlack | clamped(y + blueOffset[ci]) << 16 | clamped(y + greenOffset[ci]) << 8 |
               clamped(y + redOffset[ci]);
    }
  }
}

// Pixels a broken scan never reached are opaque black: the rest of the MCU row from the MCU at
// (x0, y0) on, and every row below it.
void paintUndecodedBlack(JpegDecoder* d, int32_t x0, int32_t y0) {
  Surface* out = d->output;
  int32_t mcuH = 8 * d->vSampling;
  for (int32_t y = y0; y < out->height; ++y) {
    ColorWord* row = out->pixels + static_cast<size_t>(y) * static_cast<size_t>(out->stride);
    for (int32_t x = y < y0 + mcuH ? x0 : 0; x < out->width; ++x) row[x] = kOpaqueBlack;
  }
}

void readScan(JpegDecoder* d) {
  size_t start = d->file.position;
  uint32_t length = readWord16(d);
  if (readByte(d) != 3) return setJpegError(d, "jpeg: component count must be 3");
  for (int i = 0; i < 3; ++i) {
    uint32_t id = readByte(d);
    if (id < 1 || id > 3) return setJpegError(d, "jpeg: invalid index");
    uint32_t selectors = readByte(d);
    // Only tables 0 and 1 of each class have slots.
    if (selectors >> 4 > 1 || (selectors & 15) > 1) return setJpegError(d, "jpeg: invalid table selector");
    d->components[id - 1].dcSlot = static_cast<int32_t>(selectors >> 4);
    d->components[id - 1].acSlot = static_cast<int32_t>(selectors & 15) + 2;
  }
  readByte(d);
  readWord16(d);
  if (!lengthAgrees(d, start, length)) return setJpegError(d, "jpeg: extra byte in sos");
  // Without an accepted frame header the sizes and factors are 0; progressive and extended files,
  // whose frame headers are skipped, end here.
  if (d->width <= 0 || d->height <= 0 || d->hSampling == 0 || d->vSampling == 0)
    return setJpegError(d, "jpeg: scan without frame header");
  if (!imageSizeAllowed(d->width, d->height))
    return setJpegError(d, "jpeg: image too large");
  freeSurface(d->output);
  d->output = createSurface(d->width, d->height);
  if (!d->output) return setJpegError(d, "jpeg: out of memory");

  int32_t mcuW = 8 * d->hSampling;
  int32_t mcuH = 8 * d->vSampling;
  int32_t mcuColumns = (d->width + mcuW - 1) / mcuW;
  int32_t mcuRows = (d->height + mcuH - 1) / mcuH;
  startScanBits(d);
  for (int32_t my = 0; my < mcuRows; ++my) {
    for (int32_t mx = 0; mx < mcuColumns; ++mx) {
      for (int v = 0; v < d->vSampling; ++v)
        for (int h = 0; h < d->hSampling; ++h) decodeBlock(d, 0, d->yBlocks[v * 2 + h]);
      decodeBlock(d, 1, d->cbBlock);
      decodeBlock(d, 2, d->crBlock);
      if (d->error) return paintUndecodedBlack(d, mx * mcuW, my * mcuH);
      writeMcu(d, mx * mcuW, my * mcuH);
    }
  }
  finishScanBits(d);
}

// Segments the decoder does not use are skipped by their length, which counts its own two bytes.
void skipSegment(JpegDecoder* d) {
  uint32_t length = readWord16(d);
  // A length below 2 (or one read at the end of the data) would step back onto bytes already
  // read and loop forever.
  if (length < 2) return setJpegError(d, "jpeg: invalid segment length");
  d->file.position += length - 2;
}

// One pass of the 1-D transform over eight values spaced step apart. The constants are exact:
// 335 in the first and last even outputs but 334 in the middle pair, and -70 for the third input.
inline void transform8(const uint32_t in[8], uint32_t out[8]) {
  uint32_t r0 = in[0], r1 = in[1], r2 = in[2], r3 = in[3];
  uint32_t r4 = in[4], r5 = in[5], r6 = in[6], r7 = in[7];
  uint32_t sum04 = 256u * (r0 + r4);
  uint32_t diff04 = 256u * (r0 - r4);
  uint32_t e0 = sum04 + 335u * r2 + 139u * r6;
  uint32_t e3 = sum04 - 335u * r2 - 139u * r6;
  uint32_t e1 = diff04 + 139u * r2 - 334u * r6;
  uint32_t e2 = diff04 - 139u * r2 + 334u * r6;
  uint32_t o0 = 355u * r1 + 301u * r3 + 201u * r5 + 71u * r7;
  uint32_t o1 = 301u * r1 - 70u * r3 - 355u * r5 - 201u * r7;
  uint32_t o2 = 201u * r1 - 355u * r3 + 71u * r5 + 301u * r7;
  uint32_t o3 = 71u * r1 - 201u * r3 + 301u * r5 - 355u * r7;
  out[0] = e0 + o0;
  out[1] = e1 + o1;
  out[2] = e2 + o2;
  out[3] = e3 + o3;
  out[4] = e3 - o3;
  out[5] = e2 - o2;
  out[6] = e1 - o1;
  out[7] = e0 - o0;
}

}  // namespace

void defineHuffmanTable(JpegDecoder* decoder, int slot, const uint8_t counts[16], const uint8_t* values) {
  HuffmanSlot& h = decoder->slots[slot];
  int32_t code = 0;
  int32_t total = 0;
  for (int l = 1; l <= 16; ++l) {
    h.valueOffset[l] = total - code;
    code += counts[l - 1];
    total += counts[l - 1];
    h.maxCode[l] = code;
    code *= 2;
  }
  std::memcpy(h.values, values, static_cast<size_t>(total));
  // A code c of length l is taken only when its first l - 1 bits matched nothing, which makes
  // c at least the first code of length l: the value index stays below the value count.
  for (int bits = 0; bits < (1 << kHuffmanLookupBits); ++bits) {
    h.lookup[bits] = 0;
    for (int l = 1; l <= kHuffmanLookupBits; ++l) {
      int32_t c = bits >> (kHuffmanLookupBits - l);
      if (c < h.maxCode[l]) {
        h.lookup[bits] = static_cast<uint16_t>(l << 8 | h.values[h.valueOffset[l] + c]);
        break;
      }
    }
  }
}

void startScanBits(JpegDecoder* decoder) {
  decoder->bitBuffer = 0;
  decoder->bitCount = 0;
  decoder->markerReached = false;
  decoder->fetchedSizes = 0;
}

int decodeHuffman(JpegDecoder* d, int slot) {
  if (d->bitCount < 16) fillBits(d);
  const HuffmanSlot& h = d->slots[slot];
  uint32_t entry = h.lookup[d->bitBuffer >> (64 - kHuffmanLookupBits)];
  if (entry != 0) {
    int length = static_cast<int>(entry >> 8);
    if (!haveBits(d, length)) return 0;
    d->bitBuffer <<= length;
    d->bitCount -= length;
    return static_cast<int>(entry & 255);
  }
  uint32_t code16 = static_cast<uint32_t>(d->bitBuffer >> 48);
  for (int l = kHuffmanLookupBits + 1; l <= 16; ++l) {
    int32_t c = static_cast<int32_t>(code16 >> (16 - l));
    if (c < h.maxCode[l]) {
      if (!haveBits(d, l)) return 0;
      d->bitBuffer <<= l;
      d->bitCount -= l;
      return h.values[h.valueOffset[l] + c];
    }
  }
  if (haveBits(d, 16)) setJpegError(d, "jpeg: huffman decode fails");
  return 0;
}

void idct8x8(int32_t block[64]) {
  uint32_t in[8];
  uint32_t out[8];
  uint32_t* b = reinterpret_cast<uint32_t*>(block);
  for (int c = 0; c < 8; ++c) {
    if ((b[8 + c] | b[16 + c] | b[24 + c] | b[32 + c] | b[40 + c] | b[48 + c] | b[56 + c]) == 0) {
      uint32_t dc = 256u * b[c];
      for (int r = 0; r < 8; ++r) b[r * 8 + c] = dc;
      continue;
    }
    for (int r = 0; r < 8; ++r) in[r] = b[r * 8 + c];
    transform8(in, out);
    for (int r = 0; r < 8; ++r) b[r * 8 + c] = out[r];
  }
  for (int r = 0; r < 8; ++r) {
    uint32_t* row = b + r * 8;
    if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
      // The same as the full transform: every output is 256 times the first entry.
      uint8_t sample = clampSample((static_cast<int32_t>(256u * row[0]) >> 19) + 128);
      for (int c = 0; c < 8; ++c) block[r * 8 + c] = sample;
      continue;
    }
    transform8(row, out);
    for (int c = 0; c < 8; ++c) block[r * 8 + c] = clampSample((static_cast<int32_t>(out[c]) >> 19) + 128);
  }
}

void yccToRgb(int32_t y, int32_t cr, int32_t cb, uint8_t rgb[3]) {
  int32_t crOffset = cr - 128;
  int32_t cbOffset = cb - 128;
  rgb[0] = clampSample(y + ((359 * crOffset) >> 8));
  rgb[1] = clampSample(y - ((183 * crOffset + 88 * cbOffset) >> 8));
  rgb[2] = clampSample(y + ((454 * cbOffset) >> 8));
}

int decodeJpeg(JpegDecoder* d) {
  d->error = 0;
  if (readMarker(d) != 0xD8) {
    setJpegError(d, "jpeg: invalid jpeg file");
    return d->error;
  }
  while (d->error == 0) {
    uint32_t code = readMarker(d);
    if (d->error) break;
    switch (code) {
      case 0xC0: readFrameHeader(d); break;
      case 0xC4: readHuffmanTable(d); break;
      case 0xDB: readQuantTable(d); break;
      case 0xDA: readScan(d); break;
      case 0xD9: return 0;
      default: skipSegment(d); break;
    }
  }
  return d->error;
}

Surface* decodeJpegBytes(const uint8_t* bytes, size_t size) {
  JpegDecoder* decoder = new (std::nothrow) JpegDecoder();
  if (!decoder) return nullptr;
  decoder->file.bytes = bytes;
  decoder->file.size = bytes ? size : 0;
  decodeJpeg(decoder);
  Surface* picture = decoder->output;
  delete decoder;
  return picture;
}
