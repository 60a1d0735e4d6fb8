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

// True when the text from the name's last '.' is ".jpg" or ".jpeg", ignoring ASCII case.
bool isJpegName(const char* name);
// Chooses the decoder by name alone; nullptr when the file cannot be loaded.
Surface* loadImageFile(const char* name);
Surface* loadPngFile(const char* name);
Surface* loadJpegFile(const char* name);
// Recognises PNG and JPEG by their leading bytes; nullptr for anything else.
Surface* loadImageFromMemory(const uint8_t* bytes, size_t size);
// The PNG path on bytes already in memory; nullptr when libpng refuses them or they are too large.
Surface* loadPngFromMemory(const uint8_t* bytes, size_t size);
