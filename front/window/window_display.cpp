// Opening the display once, only to see that it opens, and saying so in our own words if not.
#include "front/window/window_display.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void requireDisplay(int argc, char** argv) {
  const char* name = nullptr;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-display") == 0) name = argv[i + 1];
  }
  Display* display = XOpenDisplay(name);
  if (display) {
    XCloseDisplay(display);
    return;
  }
  const char* shown = XDisplayName(name);
  if (*shown) {
    std::fprintf(stderr, "morvane: cannot open display '%s'; morvane-headless runs games without a window\n", shown);
  } else {
    std::fprintf(stderr, "morvane: no display (DISPLAY is not set); morvane-headless runs games without a window\n");
  }
  std::exit(1);
}
