// Integer scaling only: every screen pixel becomes the same square of window pixels, so the
// picture stays sharp.
#include "front/window/picture_layout.h"

#include <cstdlib>

namespace {

// Returns 0 for null, empty or unusable text, so the caller can test the result and move on to its
// next choice.
int32_t parseScale(const char* text) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Text left after the number, as in "2x", is refused; a number too big for long comes back
  // clamped and fails the range test.
  if (*end != '\0' || value < 1 || value > kMaxWindowScale) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t chooseWindowScale(int32_t configured, const char* override, bool compat, int32_t displayWidth,
                          int32_t displayHeight, int32_t width, int32_t height) {
  if (configured >= 1 && configured <= kMaxWindowScale) return configured;
  if (const int32_t chosen = parseScale(override)) return chosen;
  if (!compat || width <= 0 || height <= 0) return 1;
  // For 480 x 272 on 1920 x 1080, scale 3 passes (7200 <= 7680, 4080 <= 4320) and 4 fails on width
  // (9600), giving 3.
  int32_t scale = 1;
  // 64-bit: a display's size times five stays exact.
  while (scale < kMaxWindowScale &&
         int64_t{scale + 1} * width * 5 <= int64_t{displayWidth} * 4 &&
         int64_t{scale + 1} * height * 5 <= int64_t{displayHeight} * 4) {
    ++scale;
  }
  return scale;
}

PictureLayout layoutPicture(int32_t windowWidth, int32_t windowHeight, int32_t width, int32_t height) {
  PictureLayout layout;
  if (width <= 0 || height <= 0) return layout;
  const int32_t across = windowWidth / width, down = windowHeight / height;
  layout.scale = across < down ? across : down;
  // The division gives 0 when the window is smaller than the picture.
  if (layout.scale < 1) layout.scale = 1;
  const int32_t spareX = windowWidth - layout.scale * width, spareY = windowHeight - layout.scale * height;
  layout.x = spareX > 0 ? spareX / 2 : 0;
  layout.y = spareY > 0 ? spareY / 2 : 0;
  return layout;
}

int32_t windowToScreen(int32_t position, int32_t offset, int32_t scale) {
  if (scale <= 1) return position - offset;
  const int32_t distance = position - offset;
  // Plain division truncates towards zero and would put border positions on pixel 0; at scale 3,
  // distance -1 gives -1 and -4 gives -2.
  return distance >= 0 ? distance / scale : -((-distance + scale - 1) / scale);
}
