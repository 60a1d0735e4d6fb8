// Writing RGBA pictures as PNG, for screenshots of the headless runner and for tests.
// Scripts have no way to write image files.
#pragma once
#include <cstdint>

// pixels: width * height colour words, top row first. Returns false on failure.
bool writePngFile(const char* name, const uint32_t* pixels, int32_t width, int32_t height);
