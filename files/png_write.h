// Writing RGBA pictures as PNG, for screenshots of the headless runner and for tests.
// Scripts have no way to write image files.
#pragma once
#include <cstdint>

// pixels: width * height colour words, top row first, written with their alpha. Returns false on
// failure, and leaves no file behind then.
bool writePngFile(const char* name, const uint32_t* pixels, int32_t width, int32_t height);
// The same picture as the window shows it: the alpha bytes are left out, so every pixel is opaque.
bool writeOpaquePngFile(const char* name, const uint32_t* pixels, int32_t width, int32_t height);
