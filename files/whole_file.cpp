// The one whole-file reader of the loaders.
#include "files/whole_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Reads until fread returns nothing, doubling the block from 64 KiB as it fills. The outputs are
// set only on success, so after false the caller has nothing to free.
bool readWholeFile(const char* name, size_t limit, uint8_t** bytes, size_t* size) {
  std::FILE* file = std::fopen(name, "rb");
  if (!file) return false;
  // One byte past the limit is room enough to see that a file is too large.
  const size_t most = limit < SIZE_MAX ? limit + 1 : SIZE_MAX;
  size_t capacity = std::min<size_t>(size_t{1} << 16, most);
  size_t used = 0;
  uint8_t* block = static_cast<uint8_t*>(std::malloc(capacity > 0 ? capacity : 1));
  bool ok = block != nullptr;
  while (ok) {
    if (used == capacity) {
      // With a limit of 100, most is 101: a block full at 101 bytes proves the file too large.
      if (capacity == most) {
        ok = false;
        break;
      }
      // Comparing with half of most keeps the doubling from overflowing or passing it.
      const size_t larger = capacity <= most / 2 ? capacity * 2 : most;
      uint8_t* grown = static_cast<uint8_t*>(std::realloc(block, larger));
      if (!grown) {
        ok = false;
        break;
      }
      block = grown;
      capacity = larger;
    }
    const size_t got = std::fread(block + used, 1, capacity - used, file);
    used += got;
    if (got == 0) {
      // A read of zero bytes means either end of file or an error; only ferror tells them apart.
      ok = !std::ferror(file);
      break;
    }
  }
  std::fclose(file);
  if (ok && used > limit) ok = false;
  if (!ok) {
    // A failed realloc leaves the old block allocated, so it is released here.
    std::free(block);
    return false;
  }
  *bytes = block;
  *size = used;
  return true;
}
