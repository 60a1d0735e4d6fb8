// libjpeg behind the JpegFallbackDecoder interface. libjpeg reports errors through a longjmp out
// of its own calls, so decodeWithReport holds only plain C data from setjmp to the last library
// call, and nothing the library says reaches standard error: the load's diagnosis gives the reason.
#include "files/compat_jpeg_fallback.h"

#include <algorithm>

int32_t jpegScanLimit(int64_t width, int64_t height) {
  if (!imageSizeAllowed(width, height)) return 0;
  return static_cast<int32_t>(std::min<int64_t>(kMaxJpegScans, kMaxJpegScanPixels / (width * height)));
}

#if MORVANE_HAVE_LIBJPEG

#include <climits>
#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE without including it

#include <jerror.h>
#include <jpeglib.h>

namespace {

// The whole-picture coefficient store of a progressive or multi-scan file takes 2 bytes a sample:
// 4 bytes a pixel holds a picture at the size limit in grey-scale or with colour sampled 2 x 2
// (1.5 samples a pixel), and half that size with three or four full-size components. Beyond it
// the library refuses instead of allocating; the rest of its memory is a few rows.
constexpr long kMaxLibraryMemory =
    static_cast<long>(std::min<int64_t>(kMaxImagePixels * 4 + (int64_t{64} << 20), LONG_MAX));

// The library's error record first: it hands back a pointer to that, which is a pointer to this.
struct FallbackErrors {
  jpeg_error_mgr library;
  jmp_buf jump;
  JpegFallbackReport* report;
};

// The progress monitor's record, found from the library's pointer to its first member.
struct ScanWatch {
  jpeg_progress_mgr library;
  int32_t limit;
};

FallbackErrors* errorsOf(j_common_ptr info) { return reinterpret_cast<FallbackErrors*>(info->err); }

JpegFallbackFailure failureFor(int code) {
  switch (code) {
    case JERR_SOF_UNSUPPORTED:
    case JERR_BAD_PRECISION:
    case JERR_ARITH_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_NOTIMPL:
    case JERR_CCIR601_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_COMPONENT_COUNT:
      return JpegFallbackFailure::kUnsupported;
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
    case JERR_NO_BACKING_STORE:
      return JpegFallbackFailure::kTooLarge;
    case JERR_OUT_OF_MEMORY:
      return JpegFallbackFailure::kOutOfMemory;
    default:
      return JpegFallbackFailure::kDamaged;
  }
}

[[noreturn]] void fail(j_common_ptr info, JpegFallbackFailure failure) {
  FallbackErrors* errors = errorsOf(info);
  if (errors->report->failure == JpegFallbackFailure::kNone) errors->report->failure = failure;
  std::longjmp(errors->jump, 1);
}

[[noreturn]] void failOnError(j_common_ptr info) { fail(info, failureFor(info->err->msg_code)); }

// Warnings (level -1) are counted, trace messages dropped; nothing is printed.
void countWarning(j_common_ptr info, int level) {
  if (level < 0) ++info->err->num_warnings;
}

void printNothing(j_common_ptr) {}

// Called between the rows of every scan while a multi-scan file is read in: a scan over the limit
// is refused as soon as its header is read, before its pass.
void limitScans(j_common_ptr info) {
  const ScanWatch* watch = reinterpret_cast<const ScanWatch*>(info->progress);
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > watch->limit)
    fail(info, JpegFallbackFailure::kTooManyScans);
}

uint64_t stoppedAt(const jpeg_decompress_struct& info, const uint8_t* bytes, size_t size) {
  if (!info.src) return 0;
  const uint8_t* next = info.src->next_input_byte;
  // Past the end the source hands out a made-up end-of-image marker from a buffer of its own.
  if (next < bytes || next > bytes + size) return size;
  return static_cast<uint64_t>(next - bytes);
}

// Adobe's CMYK files, the ones image editors write, store every ink inverted: 255 is no ink. The
// colour is then each of C, M, Y times K, as the paper left white by both.
void cmykToRgba(uint8_t* row, int32_t width) {
  for (int32_t x = 0; x < width; ++x, row += 4) {
    const uint32_t k = row[3];
    for (int i = 0; i < 3; ++i) row[i] = static_cast<uint8_t>((row[i] * k + 127) / 255);
    row[3] = 0xFF;
  }
}

Surface* decodeWithReport(const uint8_t* bytes, size_t size, JpegFallbackReport* report) {
  *report = JpegFallbackReport{};
  jpeg_decompress_struct info;
  FallbackErrors errors;
  errors.report = report;
  info.err = jpeg_std_error(&errors.library);
  errors.library.error_exit = failOnError;
  errors.library.emit_message = countWarning;
  errors.library.output_message = printNothing;
  ScanWatch watch;
  watch.library.progress_monitor = limitScans;
  watch.limit = 0;
  Surface* volatile picture = nullptr;
  // jpeg_create_decompress itself may fail (no memory); destroying a half-made record is safe.
  info.mem = nullptr;
  info.src = nullptr;
  if (setjmp(errors.jump)) {
    report->stoppedAt = stoppedAt(info, bytes, size);
    report->warnings = static_cast<int32_t>(errors.library.num_warnings);
    jpeg_destroy_decompress(&info);
    freeSurface(picture);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxLibraryMemory;
  // An empty buffer is itself an error the library reports through the jump.
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  report->width = info.image_width;
  report->height = info.image_height;
  j_common_ptr common = reinterpret_cast<j_common_ptr>(&info);
  if (!imageSizeAllowed(info.image_width, info.image_height)) fail(common, JpegFallbackFailure::kTooLarge);
  // The header's own scan is the first; the monitor sees the rest as they come.
  watch.limit = report->scanLimit = jpegScanLimit(info.image_width, info.image_height);
  info.progress = &watch.library;
  const bool inks = info.num_components == 4;
  if (info.num_components != 1 && info.num_components != 3 && !inks)
    fail(common, JpegFallbackFailure::kUnsupported);
  // The library writes colour words directly (red, green, blue, then an opaque alpha); only inks
  // are converted here.
  info.out_color_space = inks ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  const int32_t width = static_cast<int32_t>(info.image_width);
  if (info.output_width != info.image_width || info.output_height != info.image_height || info.output_components != 4)
    fail(common, JpegFallbackFailure::kUnsupported);
  picture = createSurface(width, static_cast<int32_t>(info.image_height));
  if (!picture) fail(common, JpegFallbackFailure::kOutOfMemory);
  while (info.output_scanline < info.output_height) {
    const size_t y = info.output_scanline;
    JSAMPROW row = reinterpret_cast<JSAMPROW>(picture->pixels + y * static_cast<size_t>(picture->stride));
    if (jpeg_read_scanlines(&info, &row, 1) != 1) fail(common, JpegFallbackFailure::kDamaged);
    if (inks) cmykToRgba(row, width);
  }
  // Every row is in: what follows the last scan (trailing bytes, a missing end marker) cannot
  // change the picture, so the library is not asked to read it.
  report->warnings = static_cast<int32_t>(errors.library.num_warnings);
  jpeg_destroy_decompress(&info);
  return picture;
}

Surface* decodeThroughLibjpeg(const uint8_t* bytes, size_t size, JpegFallbackReport* report) {
  JpegFallbackReport unused;
  return decodeWithReport(bytes, size, report ? report : &unused);
}

}  // namespace

JpegFallbackDecoder compatJpegFallback() { return decodeThroughLibjpeg; }

#else

JpegFallbackDecoder compatJpegFallback() { return nullptr; }

#endif
