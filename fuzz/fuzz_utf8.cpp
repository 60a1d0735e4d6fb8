// Fuzz target: the UTF-8 reader behind L(). The output array has exactly one slot per input byte,
// as its callers allocate it, so any write past that is caught.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/code_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t* out = static_cast<uint32_t*>(std::malloc(size > 0 ? size * sizeof(uint32_t) : 1));
  if (!out) return 0;
  int64_t count = utf8ToCodePoints(data, size, out);
  if (count < -1 || count > static_cast<int64_t>(size)) {
    std::fprintf(stderr, "impossible code point count %lld for %zu bytes\n", static_cast<long long>(count), size);
    std::abort();
  }
  // Plain ASCII passes through one code point per byte.
  bool ascii = true;
  for (size_t i = 0; i < size && ascii; ++i) ascii = data[i] < 0x80;
  if (ascii) {
    if (count != static_cast<int64_t>(size)) std::abort();
    for (size_t i = 0; i < size; ++i) {
      if (out[i] != data[i]) std::abort();
    }
  }
  std::free(out);
  return 0;
}
