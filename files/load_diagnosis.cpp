// Failure reasons for image and font loads: the loaders themselves only say yes or no, as the
// scripts see them; this second look is for the terminal.
#include "files/load_diagnosis.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/file_signatures.h"
#include "files/font_file.h"
#include "files/image_load.h"
#include "files/jpeg_decoder.h"
#include "files/whole_file.h"

namespace {

std::string damagedAt(uint64_t position) { return "damaged data at byte " + std::to_string(position); }

std::string tooLarge(int64_t width, int64_t height) {
  return "too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
}

// The reasons that come before the contents. Empty when the file was read into *bytes.
std::string readForDiagnosis(const char* path, uint64_t limit, uint8_t** bytes, size_t* size) {
  struct stat info;
  if (stat(path, &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "no such file";
    return std::string("cannot be read (") + std::strerror(errno) + ")";
  }
  if (S_ISDIR(info.st_mode)) return "a folder, not a file";
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > limit) return "too large (" + std::to_string(info.st_size) + " bytes)";
  errno = 0;
  const size_t readLimit = limit < SIZE_MAX ? static_cast<size_t>(limit) : SIZE_MAX;
  if (!readWholeFile(path, readLimit, bytes, size)) {
    if (errno != 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
    return "cannot be read";
  }
  if (*size == 0) {
    std::free(*bytes);
    *bytes = nullptr;
    return "empty file";
  }
  return {};
}

// libpng's full reader, with the position of every byte it takes: where it gives up is where the
// damage was found. Plain C data only between setjmp and the library's calls.
struct PngProbe {
  const uint8_t* bytes;
  size_t size;
  size_t position;
  png_uint_32 width;
  png_uint_32 height;
  bool tooLarge;
};

void probeRead(png_structp png, png_bytep destination, size_t length) {
  PngProbe* probe = static_cast<PngProbe*>(png_get_io_ptr(png));
  if (length > probe->size - probe->position) {
    probe->position = probe->size;
    png_error(png, "cut short");
  }
  std::memcpy(destination, probe->bytes + probe->position, length);
  probe->position += length;
}

[[noreturn]] void probeFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void probeWarning(png_structp, png_const_charp) {}

// True when the whole picture decodes; otherwise probe says where or why it stopped.
bool probePng(PngProbe* probe) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, probeFail, probeWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return true;  // no memory to look with: nothing to blame on the file
  }
  png_bytep volatile row = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(row);
    return false;
  }
  png_set_read_fn(png, probe, probeRead);
  png_read_info(png, info);
  probe->width = png_get_image_width(png, info);
  probe->height = png_get_image_height(png, info);
  if (!imageSizeAllowed(probe->width, probe->height)) {
    probe->tooLarge = true;
    png_error(png, "too large");
  }
  png_set_strip_16(png);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row = static_cast<png_bytep>(std::malloc(png_get_rowbytes(png, info)));
  if (!row) png_error(png, "out of memory");
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < probe->height; ++y) png_read_row(png, row, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(row);
  return true;
}

std::string describePng(const uint8_t* bytes, size_t size) {
  PngProbe probe{bytes, size, 0, 0, 0, false};
  if (probePng(&probe)) return "could not be decoded";
  if (probe.tooLarge) return tooLarge(probe.width, probe.height);
  return damagedAt(probe.position);
}

// What the frame header says about a JPEG the own decoder may not read: its coding process and
// its components, as words ("progressive", "grey-scale") in front of "JPEG"; empty for a baseline
// file of three components, or when no frame header comes before the first scan.
struct JpegKind {
  std::string process;     // "" for baseline
  std::string components;  // "" for three
};

JpegKind jpegKind(const uint8_t* bytes, size_t size) {
  size_t at = 2;
  while (at + 4 <= size) {
    if (bytes[at] != 0xFF) return {};
    const uint8_t marker = bytes[at + 1];
    // Fill bytes before a marker, and markers without a length.
    if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};
    const size_t length = size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (!frame) {
      if (length < 2) return {};
      at += 2 + length;
      continue;
    }
    if (at + 10 > size) return {};
    JpegKind kind;
    const int coding = marker & 3;  // 0 sequential, 1 extended, 2 progressive, 3 lossless
    if (marker >= 0xC8) kind.process = "arithmetic-coded";
    auto add = [](std::string& words, const char* word) {
      if (!words.empty()) words += ' ';
      words += word;
    };
    if ((marker & 0x07) >= 5) add(kind.process, "hierarchical");
    if (marker == 0xC1) add(kind.process, "extended");
    if (coding == 2) add(kind.process, "progressive");
    if (coding == 3) add(kind.process, "lossless");
    const int precision = bytes[at + 4];
    if (precision != 8) add(kind.process, (std::to_string(precision) + "-bit").c_str());
    const int count = bytes[at + 9];
    if (count == 1) kind.components = "grey-scale";
    if (count == 4) kind.components = "CMYK";
    if (count != 1 && count != 3 && count != 4) kind.components = std::to_string(count) + "-component";
    return kind;
  }
  return {};
}

std::string kindWords(const JpegKind& kind) {
  std::string words = kind.process;
  if (!kind.components.empty()) words += (words.empty() ? "" : " ") + kind.components;
  return words + " JPEG";
}

// Why the second decoder gave no picture either.
std::string describeFallbackFailure(const std::string& kind, const JpegFallbackReport& report) {
  switch (report.failure) {
    case JpegFallbackFailure::kTooLarge: return tooLarge(report.width, report.height);
    case JpegFallbackFailure::kUnsupported: return kind + ": not supported";
    case JpegFallbackFailure::kTooManyScans:
      return kind + ": more than " + std::to_string(report.scanLimit) + " scans, too many for its size";
    case JpegFallbackFailure::kDamaged: return kind + ": " + damagedAt(report.stoppedAt);
    case JpegFallbackFailure::kNone:
    case JpegFallbackFailure::kOutOfMemory: break;
  }
  return "could not be decoded";
}

std::string describeJpeg(const uint8_t* bytes, size_t size) {
  JpegDecoder* decoder = new JpegDecoder();
  decoder->file.bytes = bytes;
  decoder->file.size = size;
  decodeJpeg(decoder);
  const bool pictured = decoder->output != nullptr;
  const int64_t width = decoder->width, height = decoder->height;
  const uint64_t position = decoder->file.position < size ? decoder->file.position : size;
  freeSurface(decoder->output);
  delete decoder;
  if (pictured) return "could not be decoded";
  const JpegKind kind = jpegKind(bytes, size);
  if (!kind.process.empty() || !kind.components.empty()) {
    if (gJpegFallback) {
      JpegFallbackReport report;
      Surface* picture = gJpegFallback(bytes, size, &report);
      freeSurface(picture);
      return picture ? "could not be decoded" : describeFallbackFailure(kindWords(kind), report);
    }
    return kindWords(kind) + ": the default mode reads " + (kind.process.empty() ? "YCbCr" : "baseline") + " files only";
  }
  if (width > 0 && height > 0 && !imageSizeAllowed(width, height)) return tooLarge(width, height);
  return damagedAt(position);
}

// The largest file either loader reads (the image loader's own limit is larger than any address
// space here; fonts store their size in 32 bits).
constexpr uint64_t kImageFileLimit = uint64_t{1} << 32;
constexpr uint64_t kFontFileLimit = UINT32_MAX;

// An owner for the bytes, so every return frees them.
struct Bytes {
  uint8_t* data = nullptr;
  size_t size = 0;
  ~Bytes() { std::free(data); }
};

}  // namespace

std::string describeImageLoadFailure(const char* path) {
  Bytes file;
  std::string reason = readForDiagnosis(path, kImageFileLimit, &file.data, &file.size);
  if (!reason.empty()) return reason;
  const bool png = hasPngSignature(file.data, file.size), jpeg = hasJpegSignature(file.data, file.size);
  // The loader goes by the name's ending, not by the contents.
  if (isJpegName(path)) {
    if (jpeg) return describeJpeg(file.data, file.size);
    return png ? "holds PNG data but is named as a JPEG file" : "not a PNG or JPEG file";
  }
  if (png) return describePng(file.data, file.size);
  return jpeg ? "holds JPEG data but is not named .jpg or .jpeg" : "not a PNG or JPEG file";
}

std::string describeFontLoadFailure(const char* path) {
  Bytes file;
  std::string reason = readForDiagnosis(path, kFontFileLimit, &file.data, &file.size);
  if (!reason.empty()) return reason;
  if (hasOutlineFontSignature(file.data, file.size)) {
    return "a TrueType or OpenType font, not a bitmap font: morvane-font converts it";
  }
  LoadedFont* font = allocLoadedFont();
  if (!font) throw std::bad_alloc();
  const bool loaded = loadFontBytes(file.data, file.size, font);
  const int64_t damage = font->damagedAt;
  freeLoadedFont(font);
  if (loaded) return "could not be decoded";
  if (damage >= 0) return damagedAt(static_cast<uint64_t>(damage));
  return "not a bitmap font file";
}

std::string describeFileReadFailure(const char* path, uint64_t limit) {
  Bytes file;
  return readForDiagnosis(path, limit, &file.data, &file.size);
}
