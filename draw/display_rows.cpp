// The one copy between top-row-first pictures and the bottom-row-first display buffer.
#include "draw/display_rows.h"

#include <cstring>

// Both functions walk rows counted from the top and turn over only the destination row, one
// copying it whole, the other word by word to set alpha.
void copyRowsFlipped(ColorWord* to, size_t toStride, const ColorWord* from, size_t fromStride, int32_t width,
                     int32_t height, int32_t first, int32_t end) {
  const size_t rowBytes = static_cast<size_t>(width) * sizeof(ColorWord);
  for (int32_t y = first; y < end; ++y) {
    // The two pictures must not overlap, as memcpy requires; with height 4, row 0 lands 3 strides
    // into to.
    std::memcpy(bottomFirstRow(to, toStride, height, y), from + static_cast<size_t>(y) * fromStride, rowBytes);
  }
}

void copyRowsFlippedOpaque(ColorWord* to, size_t toStride, const ColorWord* from, size_t fromStride,
                           int32_t width, int32_t height, int32_t first, int32_t end) {
  for (int32_t y = first; y < end; ++y) {
    ColorWord* row = bottomFirstRow(to, toStride, height, y);
    const ColorWord* source = from + static_cast<size_t>(y) * fromStride;
    // Only the top byte changes: 0x00112233 becomes 0xFF112233.
    for (int32_t x = 0; x < width; ++x) row[x] = source[x] | 0xFF000000u;
  }
}
