// Turning PNG and JPEG files (or their bytes in memory) into Surfaces.
#pragma once
#include <cstddef>
#include <cstdint>
#include "draw/surface.h"

// Largest width * height a loader accepts before it allocates anything.
constexpr int64_t kMaxImagePixels = 100'000'000;

// True when the text from the name's last '.' is ".jpg" or ".jpeg", ignoring ASCII case.
bool isJpegName(const char* name);
// Chooses the decoder by name alone; nullptr when the file cannot be loaded.
Surface* loadImageFile(const char* name);
Surface* loadPngFile(const char* name);
Surface* loadJpegFile(const char* name);
// Recognises PNG and JPEG by their leading bytes; nullptr for anything else.
Surface* loadImageFromMemory(const uint8_t* bytes, size_t size);
