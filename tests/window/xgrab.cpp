// Test helper: grabs a window (or the whole screen) of the X display into a PNG, and prints
// chosen pixels, so window tests can check what really reached the screen.
//   xgrab [--window ID] [--png FILE] [X Y]...   prints "r g b" for each X Y, window-relative
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/png_write.h"

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xgrab: cannot open display\n");
    return 2;
  }
  Window window = DefaultRootWindow(display);
  const char* png = nullptr;
  std::vector<int> points;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc) {
      window = static_cast<Window>(std::strtoul(argv[++i], nullptr, 0));
    } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      png = argv[++i];
    } else {
      points.push_back(std::atoi(argv[i]));
    }
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) {
    std::fprintf(stderr, "xgrab: no such window\n");
    return 2;
  }
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "xgrab: cannot read the window\n");
    return 2;
  }
  auto rgb = [&](int x, int y) {
    unsigned long p = XGetPixel(image, x, y);
    unsigned r = (p & image->red_mask) >> __builtin_ctzl(image->red_mask);
    unsigned g = (p & image->green_mask) >> __builtin_ctzl(image->green_mask);
    unsigned b = (p & image->blue_mask) >> __builtin_ctzl(image->blue_mask);
    return 0xFF000000u | b << 16 | g << 8 | r;
  };
  if (png) {
    std::vector<uint32_t> pixels(static_cast<size_t>(attributes.width) * attributes.height);
    for (int y = 0; y < attributes.height; ++y)
      for (int x = 0; x < attributes.width; ++x) pixels[static_cast<size_t>(y) * attributes.width + x] = rgb(x, y);
    if (!writePngFile(png, pixels.data(), attributes.width, attributes.height)) return 2;
  }
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    int x = points[i], y = points[i + 1];
    if (x < 0 || y < 0 || x >= attributes.width || y >= attributes.height) {
      std::printf("outside\n");
      continue;
    }
    uint32_t c = rgb(x, y);
    std::printf("%u %u %u\n", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
