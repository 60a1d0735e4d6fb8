// Turning PNG and JPEG files (or their bytes in memory) into Surfaces.
#pragma once
#include <cstddef>
#include <cstdint>
#include "draw/surface.h"

// Largest width * height a loader accepts before it allocates anything: 2^28 pixels (16384 x
// 16384, a 1 GiB Surface) admits any real photograph while a damaged header claiming 65535 x
// 65535 is refused.
constexpr int64_t kMaxImagePixels = int64_t{1} << 28;

// Both decoders ask this before they allocate a pixel.
bool imageSizeAllowed(int64_t width, int64_t height);

// Why the second JPEG decoder gave no picture, or how sound the picture it gave is.
enum class JpegFallbackFailure { kNone, kDamaged, kUnsupported, kTooLarge, kTooManyScans, kOutOfMemory };

struct JpegFallbackReport {
  JpegFallbackFailure failure = JpegFallbackFailure::kNone;
  uint64_t stoppedAt = 0;  // the byte where a damaged file's decode stopped
  int64_t width = 0;       // from the frame header, once it was read
  int64_t height = 0;
  int32_t warnings = 0;    // damage the decoder read past (missing data painted over); 0 for a sound file
  int32_t scanLimit = 0;   // the most scans a file of this size may have, once the header was read
};

// A second JPEG decoder: a picture, or nullptr with the reason in report (which may be null).
using JpegFallbackDecoder = Surface* (*)(const uint8_t* bytes, size_t size, JpegFallbackReport* report);

// The compatibility mode sets this to its decoder for the JPEG files the own decoder refuses; null
// (the default mode) leaves every JPEG to the own decoder. Written by the script thread when it
// opens a state, before any script runs; read by the loaders and the diagnosis on that thread.
extern JpegFallbackDecoder gJpegFallback;

// True when the text from the name's last '.' is ".jpg" or ".jpeg", ignoring ASCII case.
bool isJpegName(const char* name);
// Chooses the decoder by name alone; nullptr when the file cannot be loaded.
Surface* loadImageFile(const char* name);
Surface* loadPngFile(const char* name);
Surface* loadJpegFile(const char* name);
// JPEG bytes through the own decoder, then through gJpegFallback when that is set and the own
// decoder failed; nullptr when no picture was produced.
Surface* loadJpegFromMemory(const uint8_t* bytes, size_t size);
// Recognises PNG and JPEG by their leading bytes; nullptr for anything else.
Surface* loadImageFromMemory(const uint8_t* bytes, size_t size);
// The PNG path on bytes already in memory; nullptr when libpng refuses them or they are too large.
Surface* loadPngFromMemory(const uint8_t* bytes, size_t size);
