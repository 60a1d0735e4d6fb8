// Reading a whole file into memory, for the image and font loaders.
#pragma once
#include <cstddef>
#include <cstdint>

// The file's bytes in a malloc'd block that the caller frees (an empty file gets a block too), or
// false when the file cannot be opened or read, or holds more than limit
// bytes. The file is read until its end rather than sized first: a name that is not a regular
// file (a directory, a pipe, a device) fails or reads what it gives, instead of misreporting its
// size, and a file that grows while it is read is still bounded by the limit.
bool readWholeFile(const char* name, size_t limit, uint8_t** bytes, size_t* size);
