// The baseline JPEG decoder: marker loop, tables, Huffman-coded blocks, the integer transform and
// colour conversion, writing opaque colour words into a Surface.
//
// Arithmetic: the block and predictor sums are done in uint32_t, wrapping modulo 2^32, and turned
// back into int32_t only before a right shift. Valid files never come near 2^31, so their results
// are the plain integer ones; a hostile file gets the two's-complement wrap instead of undefined
// behaviour.
#include "files/jpeg_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "draw/cpu_features.h"
#include "files/image_load.h"

#if MORVANE_X86_VECTORS
#include <immintrin.h>
#endif

namespace {

constexpr int kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr ColorWord kOpaqueBlack = 0xFF000000u;

// The first failure is the one kept: later steps of a failed decode can fail again only as a
// consequence of it.
void setJpegError(JpegDecoder* d, const char* message) {
  if (d->error) return;
  d->error = kJpegFailed;
  d->errorMessage = message;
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
  // Eight bytes at once when none of them is 0xFF: then none is stuffed or starts a marker, and
  // each stands for itself.
  const int wholeBytes = (64 - d->bitCount) >> 3;
  if (wholeBytes > 0 && !d->markerReached && r.position + 8 <= r.size) {
    uint64_t next;
    std::memcpy(&next, r.bytes + r.position, 8);
    const uint64_t inverted = ~next;
    const bool anyFf = ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
    if (!anyFf) {
      const uint64_t inOrder = std::endian::native == std::endian::little ? __builtin_bswap64(next) : next;
      const uint64_t first = inOrder >> (64 - 8 * wholeBytes);
      d->bitBuffer |= first << (64 - d->bitCount - 8 * wholeBytes);
      d->bitCount += 8 * wholeBytes;
      r.position += static_cast<size_t>(wholeBytes);
      d->fetchedSizes = d->fetchedSizes << (2 * wholeBytes) | (0x5555u & ((1u << (2 * wholeBytes)) - 1));
      return;
    }
  }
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

// With plain vector stores: the compiler turns a 256-byte memset into a string store, whose start-up
// alone costs more than the stores.
inline void clearBlock(int32_t block[64]) {
#if MORVANE_X86_VECTORS
  const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 16
  for (int i = 0; i < 64; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i), zero);
#else
  std::memset(block, 0, 64 * sizeof(int32_t));
#endif
}

// The bit buffer of a block's decode held in locals, so that the compiler keeps it in registers
// across the symbol loop; it goes back into the decoder around every call of the careful steps.
struct LocalBits {
  JpegDecoder* d;
  uint64_t buffer;
  int32_t count;
  explicit LocalBits(JpegDecoder* decoder) : d(decoder), buffer(decoder->bitBuffer), count(decoder->bitCount) {}
  void store() const {
    d->bitBuffer = buffer;
    d->bitCount = count;
  }
  void load() {
    buffer = d->bitBuffer;
    count = d->bitCount;
  }
  // fillBits' eight-byte step without leaving the registers; anything else goes to fillBits.
  void refill() {
    JpegReader& r = d->file;
    if (!d->markerReached && r.position + 8 <= r.size) {
      uint64_t next;
      std::memcpy(&next, r.bytes + r.position, 8);
      const uint64_t inverted = ~next;
      if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
        const int wholeBytes = (64 - count) >> 3;
        const uint64_t inOrder = std::endian::native == std::endian::little ? __builtin_bswap64(next) : next;
        buffer |= (inOrder >> (64 - 8 * wholeBytes)) << (64 - count - 8 * wholeBytes);
        count += 8 * wholeBytes;
        r.position += static_cast<size_t>(wholeBytes);
        d->fetchedSizes = d->fetchedSizes << (2 * wholeBytes) | (0x5555u & ((1u << (2 * wholeBytes)) - 1));
        return;
      }
    }
    store();
    fillBits(d);
    load();
  }
};

// A symbol read straight from the buffer when it holds at least 32 bits: enough for the longest
// code and the value bits after it, so no read needs its own check. False, with nothing used, when
// fewer bits are left (a marker is near) or no code matches: the careful steps then decide, with
// their failures.
inline bool fastSymbol(LocalBits& bits, const HuffmanSlot& h, uint32_t* symbol) {
  if (bits.count < 32) {
    bits.refill();
    if (bits.count < 32) return false;
  }
  const uint32_t entry = h.lookup[bits.buffer >> (64 - kHuffmanLookupBits)];
  int length = 0;
  if (entry != 0) {
    length = static_cast<int>(entry >> 8);
    *symbol = entry & 255;
  } else {
    const uint32_t code16 = static_cast<uint32_t>(bits.buffer >> 48);
    for (int l = kHuffmanLookupBits + 1; l <= 16 && length == 0; ++l) {
      const int32_t c = static_cast<int32_t>(code16 >> (16 - l));
      if (c < h.maxCode[l]) {
        length = l;
        *symbol = h.values[h.valueOffset[l] + c];
      }
    }
    if (length == 0) return false;
  }
  bits.buffer <<= length;
  bits.count -= length;
  return true;
}

inline uint32_t symbol(LocalBits& bits, int slot) {
  uint32_t value;
  if (fastSymbol(bits, bits.d->slots[slot], &value)) return value;
  bits.store();
  value = static_cast<uint32_t>(decodeHuffman(bits.d, slot));
  bits.load();
  return value;
}

// receiveExtend, from the buffer when it holds the s bits.
inline uint32_t extendedValue(LocalBits& bits, uint32_t s) {
  if (s == 0) return 0;
  if (s <= 16 && bits.count >= static_cast<int32_t>(s)) {
    const uint32_t v = static_cast<uint32_t>(bits.buffer >> (64 - s));
    bits.buffer <<= s;
    bits.count -= static_cast<int32_t>(s);
    return v < (1u << (s - 1)) ? v + 1 - (1u << s) : v;
  }
  bits.store();
  const uint32_t v = receiveExtend(bits.d, s);
  bits.load();
  return v;
}

// For the AC tables of a scan, by the next kHuffmanLookupBits bits: a short code together with its
// value bits, as value * 512 + run * 16 + bits used, with kFastEndOfBlock added for the end of the
// block; 0 where the code or its value bits are longer, which then take the usual steps.
constexpr int32_t kFastEndOfBlock = 256;

struct FastAcTables {
  int32_t entries[2][1 << kHuffmanLookupBits];
};

void buildFastAcTables(const JpegDecoder* d, FastAcTables* tables) {
  for (int table = 0; table < 2; ++table) {
    const HuffmanSlot& h = d->slots[2 + table];
    for (int bits = 0; bits < (1 << kHuffmanLookupBits); ++bits) {
      const uint32_t entry = h.lookup[bits];
      const int length = static_cast<int>(entry >> 8);
      const int symbol = static_cast<int>(entry & 255);
      const int size = symbol & 15;
      const int run = symbol >> 4;
      int32_t fast = 0;
      if (entry == 0 || length + size > kHuffmanLookupBits) {
        fast = 0;
      } else if (symbol == 0) {
        fast = kFastEndOfBlock | length;
      } else if (size == 0) {
        // Sixteen zeros (or a run the standard leaves undefined): the run, then a zero value.
        fast = run << 4 | length;
      } else {
        const uint32_t extra = static_cast<uint32_t>(bits >> (kHuffmanLookupBits - length - size)) & ((1u << size) - 1);
        const int32_t value = static_cast<int32_t>(extra < (1u << (size - 1)) ? extra + 1 - (1u << size) : extra);
        fast = static_cast<int32_t>(static_cast<uint32_t>(value) << 9) | run << 4 | (length + size);
      }
      tables->entries[table][bits] = fast;
    }
  }
}

// What a decoded block still needs: nothing (its samples are in place, or the decode failed), or
// the transform of its coefficients, which all lie in the top-left 4 x 4 corner or anywhere.
enum class BlockWork { kDone, kCornerTransform, kFullTransform };

BlockWork decodeBlock(JpegDecoder* d, int index, int32_t block[64], const FastAcTables& fastAc) {
  const JpegComponent& component = d->components[index];
  const uint8_t* q = d->quantTables[component.quantTable];
  LocalBits bits(d);
  uint32_t s = symbol(bits, component.dcSlot);
  uint32_t diff = extendedValue(bits, s);
  if (d->error) {
    bits.store();
    return BlockWork::kDone;
  }
  d->dcPredictor[index] += diff;
  uint32_t dc = d->dcPredictor[index] * q[0];
  // The AC coefficients are gathered first: most blocks of a photograph's chroma have none, and
  // a block with only its DC value needs neither clearing nor the full transform.
  uint8_t positions[63];
  int32_t values[63];
  int count = 0;
  // Row 4 and below set bit 5 of a position, column 4 and right of it bit 2.
  int allPositions = 0;
  // A component the scan header did not list keeps AC slot 0, a DC table: it has no fast entries.
  static const int32_t kNoFastEntries[1 << kHuffmanLookupBits] = {};
  const int32_t* fastEntries = component.acSlot >= 2 ? fastAc.entries[component.acSlot - 2] : kNoFastEntries;
  for (int k = 1; k < 64; ++k) {
    int32_t v;
    if (bits.count < 32) bits.refill();
    const int32_t fast = bits.count >= 32 ? fastEntries[bits.buffer >> (64 - kHuffmanLookupBits)] : 0;
    if (fast != 0) {
      bits.buffer <<= fast & 15;
      bits.count -= fast & 15;
      if (fast & kFastEndOfBlock) break;
      k += (fast >> 4) & 15;
      v = fast >> 9;
    } else {
      uint32_t rs = symbol(bits, component.acSlot);
      if (d->error || rs == 0) break;
      v = static_cast<int32_t>(extendedValue(bits, rs & 15));
      k += static_cast<int>(rs >> 4);
    }
    // A run past the last coefficient ends the block: nothing is written outside it.
    if (k > 63) break;
    positions[count] = static_cast<uint8_t>(kZigzag[k]);
    allPositions |= kZigzag[k];
    values[count] = v * q[k];
    ++count;
  }
  bits.store();
  if (d->error) return BlockWork::kDone;
  if (count == 0) {
    // What idct8x8 gives for a lone DC value: 256 times it in each pass, then the shift by 19.
    int32_t sample = clampSample((static_cast<int32_t>(65536u * dc) >> 19) + 128);
    for (int i = 0; i < 64; ++i) block[i] = sample;
    return BlockWork::kDone;
  }
  clearBlock(block);
  block[0] = static_cast<int32_t>(dc);
  for (int i = 0; i < count; ++i) block[positions[i]] = values[i];
  return (allPositions & 0x24) == 0 ? BlockWork::kCornerTransform : BlockWork::kFullTransform;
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
void writeMcu(JpegDecoder* d, const McuBlocks& m, int32_t x0, int32_t y0) {
  int32_t redOffset[64], greenOffset[64], blueOffset[64];
  for (int i = 0; i < 64; ++i) {
    int32_t cr = m.cr[i] - 128;
    int32_t cb = m.cb[i] - 128;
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
      int32_t y = m.y[(r >> 3) * 2 + (c >> 3)][(r & 7) * 8 + (c & 7)];
      int ci = chromaRow + (c >> hShift);
      row[c] = kOpaqueBlack | clamped(y + blueOffset[ci]) << 16 | clamped(y + greenOffset[ci]) << 8 |
               clamped(y + redOffset[ci]);
    }
  }
}

#if MORVANE_X86_VECTORS
__attribute__((target("avx2"))) inline __m256i loadEight(const int32_t* values) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
}

// Eight signed lanes for colourWords.
using SignedLanes8 = int32_t __attribute__((vector_size(32)));

// Arguments by reference: a vector passed by value outside a function compiled for it would
// change the calling convention.
template <class V>
[[gnu::always_inline]] inline void clampToByte(V& v) {
  v = v < 0 ? 0 : v;
  v = v > 255 ? 255 : v;
}

// Colour words from luma and chroma samples, one per lane (or one for an int32_t): writeMcu's
// offsets, floors and clamps. The right shifts of negative values are arithmetic, as there.
template <class V>
[[gnu::always_inline]] inline void colourWords(const V& y, const V& crSample, const V& cbSample, V& words) {
  const V cr = crSample - 128;
  const V cb = cbSample - 128;
  V red = y + ((cr * 359) >> 8);
  V green = y - ((cr * 183 + cb * 88) >> 8);
  V blue = y + ((cb * 454) >> 8);
  clampToByte(red);
  clampToByte(green);
  clampToByte(blue);
  words = static_cast<int32_t>(kOpaqueBlack) | red | green << 8 | blue << 16;
}

__attribute__((target("avx2"))) inline SignedLanes8 loadLanes8(const int32_t* values) {
  return reinterpret_cast<SignedLanes8>(loadEight(values));
}

// writeMcu eight pixels at a time. Columns left over at the image's right edge go one by one.
__attribute__((target("avx2"))) void writeMcuAvx2(JpegDecoder* d, const McuBlocks& m, int32_t x0, int32_t y0) {
  const int32_t mcuW = 8 * d->hSampling;
  const int32_t mcuH = 8 * d->vSampling;
  const int32_t columns = d->width - x0 < mcuW ? d->width - x0 : mcuW;
  const int32_t rows = d->height - y0 < mcuH ? d->height - y0 : mcuH;
  const int hShift = d->hSampling - 1;
  const int vShift = d->vSampling - 1;
  // With two pixels per chroma sample, the left and right eight pixels take samples 0..3 and 4..7.
  const __m256i leftHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i rightHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  Surface* out = d->output;
  for (int32_t r = 0; r < rows; ++r) {
    ColorWord* row = out->pixels + static_cast<size_t>(y0 + r) * static_cast<size_t>(out->stride) + x0;
    const int chromaRow = (r >> vShift) * 8;
    int32_t c = 0;
    for (; c + 8 <= columns; c += 8) {
      __m256i cr = loadEight(m.cr + chromaRow), cb = loadEight(m.cb + chromaRow);
      if (hShift) {
        const __m256i pick = c ? rightHalf : leftHalf;
        cr = _mm256_permutevar8x32_epi32(cr, pick);
        cb = _mm256_permutevar8x32_epi32(cb, pick);
      }
      const SignedLanes8 y = loadLanes8(&m.y[(r >> 3) * 2 + (c >> 3)][(r & 7) * 8]);
      SignedLanes8 words;
      colourWords(y, reinterpret_cast<SignedLanes8>(cr), reinterpret_cast<SignedLanes8>(cb), words);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + c), reinterpret_cast<__m256i>(words));
    }
    for (; c < columns; ++c) {
      const int ci = chromaRow + (c >> hShift);
      int32_t word;
      colourWords(m.y[(r >> 3) * 2 + (c >> 3)][(r & 7) * 8 + (c & 7)], m.cr[ci], m.cb[ci], word);
      row[c] = static_cast<ColorWord>(word);
    }
  }
}
#endif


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

void writeMcuAny(JpegDecoder* d, const McuBlocks& m, int32_t x0, int32_t y0) {
#if MORVANE_X86_VECTORS
  if (vectorLevel() != VectorLevel::kScalar) return writeMcuAvx2(d, m, x0, y0);
#endif
  writeMcu(d, m, x0, y0);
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
  FastAcTables fastAc;
  buildFastAcTables(d, &fastAc);
  startScanBits(d);
  McuBlocks& m = d->mcu;
  auto decodeOne = [&](int index, int32_t* block) {
    switch (decodeBlock(d, index, block, fastAc)) {
      case BlockWork::kFullTransform: idct8x8(block); break;
      case BlockWork::kCornerTransform: idct8x8Corner(block); break;
      case BlockWork::kDone: break;
    }
  };
  for (int32_t my = 0; my < mcuRows; ++my) {
    for (int32_t mx = 0; mx < mcuColumns; ++mx) {
      for (int v = 0; v < d->vSampling; ++v)
        for (int h = 0; h < d->hSampling; ++h) decodeOne(0, m.y[v * 2 + h]);
      decodeOne(1, m.cb);
      decodeOne(2, m.cr);
      // The failing MCU is not written; those before it are.
      if (d->error) return paintUndecodedBlack(d, mx * mcuW, my * mcuH);
      writeMcuAny(d, m, mx * mcuW, my * mcuH);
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

// One pass of the 1-D transform: out[k] from inputs in[0..7], or from in[0..3] alone when the
// others are known to be zero (their products are zero, so leaving them out changes no integer).
// V is a uint32_t or a GCC vector of uint32_t lanes, one transform per lane: unsigned arithmetic
// wraps modulo 2^32 in every form, so every form gives the same integers. The constants are
// exact: 335 in the first and last even outputs but 334 in the middle pair, and -70 for the third
// input.
template <int kInputs, class V>
[[gnu::always_inline]] inline void transformPass(const V in[], V out[8]) {
  static_assert(kInputs == 4 || kInputs == 8);
  const V zero{};
  const V r0 = in[0], r1 = in[1], r2 = in[2], r3 = in[3];
  const V r4 = kInputs == 8 ? in[4] : zero, r5 = kInputs == 8 ? in[5] : zero;
  const V r6 = kInputs == 8 ? in[6] : zero, r7 = kInputs == 8 ? in[7] : zero;
  const V sum04 = (r0 + r4) * 256u;
  const V diff04 = (r0 - r4) * 256u;
  const V e0 = sum04 + r2 * 335u + r6 * 139u;
  const V e3 = sum04 - r2 * 335u - r6 * 139u;
  const V e1 = diff04 + r2 * 139u - r6 * 334u;
  const V e2 = diff04 - r2 * 139u + r6 * 334u;
  const V o0 = r1 * 355u + r3 * 301u + r5 * 201u + r7 * 71u;
  const V o1 = r1 * 301u - r3 * 70u - r5 * 355u - r7 * 201u;
  const V o2 = r1 * 201u - r3 * 355u + r5 * 71u + r7 * 301u;
  const V o3 = r1 * 71u - r3 * 201u + r5 * 301u - r7 * 355u;
  out[0] = e0 + o0;
  out[1] = e1 + o1;
  out[2] = e2 + o2;
  out[3] = e3 + o3;
  out[4] = e3 - o3;
  out[5] = e2 - o2;
  out[6] = e1 - o1;
  out[7] = e0 - o0;
}

#if MORVANE_X86_VECTORS
// Eight lanes for transformPass. Arrays of them are handed to the intrinsics as __m256i, which
// may alias any vector.
using Lanes8 = uint32_t __attribute__((vector_size(32)));

__attribute__((target("avx2"))) inline void transpose8x8Avx2(__m256i v[8]) {
  __m256i t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm256_unpacklo_epi32(v[2 * i], v[2 * i + 1]);
    t[2 * i + 1] = _mm256_unpackhi_epi32(v[2 * i], v[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i) {
    u[4 * i + 0] = _mm256_unpacklo_epi64(t[4 * i + 0], t[4 * i + 2]);
    u[4 * i + 1] = _mm256_unpackhi_epi64(t[4 * i + 0], t[4 * i + 2]);
    u[4 * i + 2] = _mm256_unpacklo_epi64(t[4 * i + 1], t[4 * i + 3]);
    u[4 * i + 3] = _mm256_unpackhi_epi64(t[4 * i + 1], t[4 * i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    v[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
    v[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
  }
}

// Columns, then rows, as in the scalar form: lane i of rows[k] is row k, column i. With only the
// top-left 4 x 4 coefficients nonzero, columns 4..7 stay zero after the first pass, so both passes
// take four inputs.
template <int kInputs>
__attribute__((target("avx2"))) void idct8x8Avx2(int32_t block[64]) {
  Lanes8 rows[8], columns[8];
  for (int r = 0; r < kInputs; ++r) {
    rows[r] = reinterpret_cast<Lanes8>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 8 * r)));
  }
  transformPass<kInputs>(rows, columns);
  transpose8x8Avx2(reinterpret_cast<__m256i*>(columns));
  transformPass<kInputs>(columns, rows);
  __m256i* samples = reinterpret_cast<__m256i*>(rows);
  const __m256i bias = _mm256_set1_epi32(128);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set1_epi32(255);
  for (int r = 0; r < 8; ++r) {
    const __m256i shifted = _mm256_add_epi32(_mm256_srai_epi32(samples[r], 19), bias);
    samples[r] = _mm256_min_epi32(_mm256_max_epi32(shifted, zero), top);
  }
  transpose8x8Avx2(samples);
  for (int r = 0; r < 8; ++r) _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 8 * r), samples[r]);
}

#endif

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
  // The lookup holds what the bit-by-bit search finds: the shortest length l whose first l bits
  // c are below maxCode[l]. Every length's limit is at least twice the previous one's, so the
  // prefixes a shorter length already takes are exactly those below twice the previous limit;
  // the codes of length l that are new start there and end at maxCode[l], or at 2^l, past which
  // a "code" has more than l bits and matches nothing.
  std::memset(h.lookup, 0, sizeof h.lookup);
  int32_t previousLimit = 0;
  for (int l = 1; l <= kHuffmanLookupBits; ++l) {
    const int shift = kHuffmanLookupBits - l;
    const int32_t end = std::min(h.maxCode[l], int32_t{1} << l);
    for (int32_t c = 2 * previousLimit; c < end; ++c) {
      const uint16_t entry = static_cast<uint16_t>(l << 8 | h.values[h.valueOffset[l] + c]);
      for (int32_t bits = c << shift; bits < (c + 1) << shift; ++bits) h.lookup[bits] = entry;
    }
    previousLimit = h.maxCode[l];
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
#if MORVANE_X86_VECTORS
  if (vectorLevel() != VectorLevel::kScalar) return idct8x8Avx2<8>(block);
#endif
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
    transformPass<8>(in, out);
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
    transformPass<8>(row, out);
    for (int c = 0; c < 8; ++c) block[r * 8 + c] = clampSample((static_cast<int32_t>(out[c]) >> 19) + 128);
  }
}

void idct8x8Corner(int32_t block[64]) {
#if MORVANE_X86_VECTORS
  if (vectorLevel() != VectorLevel::kScalar) return idct8x8Avx2<4>(block);
#endif
  idct8x8(block);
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
  d->errorMessage = nullptr;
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
