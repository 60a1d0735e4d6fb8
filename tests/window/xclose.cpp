// Test helper: closes a window the two ways a desktop can, for the ending tests.
//   xclose --delete ID   asks the window's client to close it (WM_DELETE_WINDOW), as a window
//                        manager does when the user clicks the close button
//   xclose --kill ID     cuts the window's client off the display (XKillClient), as xkill does
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "--delete") != 0 && std::strcmp(argv[1], "--kill") != 0)) {
    std::fprintf(stderr, "usage: xclose --delete|--kill WINDOW\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xclose: cannot open display\n");
    return 2;
  }
  Window window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
  if (std::strcmp(argv[1], "--kill") == 0) {
    XKillClient(display, window);
  } else {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
