// The window's picture. The script thread hands each presentation over through the display buffer
// and wakes this thread with an eventfd; this thread takes the rows that changed, and redraws only
// when there are some, so a still game costs nothing and a 60 Hz game is drawn 60
// times a second, each picture as soon as it arrives (or at the next refresh where the driver can
// swap in step with the display).
#include "front/window/window_view.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw/display_rows.h"
#include "draw/frame_rate_box.h"
#include "draw/surface.h"
#include "front/window/picture_layout.h"
#include "front/window/screenshot_file.h"
#include "front/window/window_state.h"
#include "shared/clock.h"
#include "shared/presentation.h"

namespace {

constexpr ColorWord kRateBack = 0xA0000000;  // black over five eighths: the picture shows through
constexpr ColorWord kRateInk = 0xFF00FF00;   // green, apart from the game's own yellow counter

// Window-manager size hints with minimum = maximum: neither resizable nor maximisable.
void setFixedSize(bool fixed) {
  Display* display = glXGetCurrentDisplay();
  GLXDrawable window = glXGetCurrentDrawable();
  if (!display || !window) return;
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  if (fixed) {
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = gWindow.screenWidth * gWindow.openingScale;
    hints->min_height = hints->max_height = gWindow.screenHeight * gWindow.openingScale;
  }
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
  XFlush(display);
}

// Every new picture is shown at the next refresh: a swap that waits for it where the driver
// offers one, else the wake-up by the new picture alone.
void swapAtRefresh() {
  Display* display = glXGetCurrentDisplay();
  GLXDrawable window = glXGetCurrentDrawable();
  if (!display || !window) return;
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (!extensions) return;
  auto offers = [&](const char* name) {
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
      if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    }
    return false;
  };
  const auto address = [](const char* name) {
    return glXGetProcAddress(reinterpret_cast<const GLubyte*>(name));
  };
  if (offers("GLX_EXT_swap_control")) {
    if (auto set = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(address("glXSwapIntervalEXT"))) {
      set(display, window, 1);
      gWindow.swapControl = "GLX_EXT_swap_control";
    }
  } else if (offers("GLX_MESA_swap_control")) {
    if (auto set = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(address("glXSwapIntervalMESA"))) {
      if (set(1) == 0) gWindow.swapControl = "GLX_MESA_swap_control";
    }
  } else if (offers("GLX_SGI_swap_control")) {
    if (auto set = reinterpret_cast<PFNGLXSWAPINTERVALSGIPROC>(address("glXSwapIntervalSGI"))) {
      if (set(1) == 0) gWindow.swapControl = "GLX_SGI_swap_control";
    }
  }
}

// The frame-rate display: the distinct pictures shown in the last whole second, drawn over a copy
// of the picture at its bottom-right corner. Games keep their score and lives along the top, and
// the compatibility mode's own counter sits top left; the backing lets the picture show through.
void drawRate(uint32_t* picture) {
  const int32_t width = gWindow.screenWidth, height = gWindow.screenHeight, figure = gWindow.rateFigure;
  drawFrameRateBox(picture, width, height, width - frameRateBoxWidth(figure), height - kFrameRateBoxHeight, figure,
                   kRateInk, kRateBack);
}

// The picture the window shows: the game's, with the frame-rate display when it is on.
const uint32_t* composedPicture() {
  if (!gWindow.showRate) return gWindow.shown.data();
  gWindow.composed = gWindow.shown;
  drawRate(gWindow.composed.data());
  return gWindow.composed.data();
}

// The whole window's picture, top row first, into out (stride in words): black borders, the
// picture at the layout's scale. Each screen row is converted once and repeated scale times.
void scaleIntoWindow(const uint32_t* picture, uint32_t* out, size_t stride, int32_t windowWidth,
                     int32_t windowHeight, const PixelLayout& pixels, bool borders, int32_t firstRow,
                     int32_t endRow) {
  const int32_t s = gWindow.layout.scale;
  const int32_t width = std::min(gWindow.screenWidth * s, windowWidth - gWindow.layout.x);
  const int32_t height = std::min(gWindow.screenHeight * s, windowHeight - gWindow.layout.y);
  if (borders) {
    for (int32_t y = 0; y < windowHeight; ++y) {
      std::fill(out + y * stride, out + y * stride + windowWidth, pixels.fixed);
    }
  }
  std::vector<uint32_t>& converted = gWindow.converted;
  converted.resize(static_cast<size_t>(gWindow.screenWidth));
  for (int32_t row = firstRow; row < endRow && row * s < height; ++row) {
    const uint32_t* source = bottomFirstRow(picture, gWindow.screenWidth, gWindow.screenHeight, row);
    for (int32_t x = 0; x < gWindow.screenWidth; ++x) {
      const uint32_t word = source[x];
      converted[x] = pixels.fixed | (word & 0xFF) << pixels.red | ((word >> 8) & 0xFF) << pixels.green |
                     ((word >> 16) & 0xFF) << pixels.blue;
    }
    uint32_t* line = out + static_cast<size_t>(gWindow.layout.y + row * s) * stride + gWindow.layout.x;
    // Whole screen pixels first, then the part of one that the window's edge cuts.
    int32_t x = 0;
    for (int32_t column = 0; x + s <= width; ++column) {
      for (int32_t repeat = 0; repeat < s; ++repeat) line[x++] = converted[column];
    }
    for (; x < width; ++x) line[x] = converted[x / s];
    for (int32_t copy = 1; copy < s && row * s + copy < height; ++copy) {
      std::memcpy(line + copy * stride, line, static_cast<size_t>(width) * sizeof(uint32_t));
    }
  }
}

void markRowsChanged(int32_t first, int32_t end) {
  if (gWindow.changedFirst >= gWindow.changedEnd) {
    gWindow.changedFirst = first;
    gWindow.changedEnd = end;
    return;
  }
  gWindow.changedFirst = std::min(gWindow.changedFirst, first);
  gWindow.changedEnd = std::max(gWindow.changedEnd, end);
}

void releaseXImage() {
  XPicture& x = gWindow.x;
  if (!x.image) return;
  if (x.usesShared) {
    XShmDetach(x.display, &x.shared);
    XSync(x.display, False);
    x.image->data = nullptr;
    XDestroyImage(x.image);
    shmdt(x.shared.shmaddr);
  } else {
    XDestroyImage(x.image);
  }
  x.image = nullptr;
  x.usesShared = false;
}

int channelShift(unsigned long mask) { return mask ? __builtin_ctzl(mask) : 0; }

bool fitsXImage(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
         image->bytes_per_line == image->width * 4;
}

// An image of the window's size; false when none can be had in a layout this code writes.
bool makeXImage(int width, int height) {
  XPicture& x = gWindow.x;
  releaseXImage();
  x.bordersDrawn = false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x.display, x.window, &attributes)) return false;
  if (XShmQueryExtension(x.display)) {
    x.image = XShmCreateImage(x.display, attributes.visual, attributes.depth, ZPixmap, nullptr, &x.shared,
                               width, height);
    if (x.image && fitsXImage(x.image)) {
      x.shared.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(x.image->bytes_per_line) * height, IPC_CREAT | 0600);
      if (x.shared.shmid >= 0) {
        x.shared.shmaddr = x.image->data = static_cast<char*>(shmat(x.shared.shmid, nullptr, 0));
        x.shared.readOnly = False;
        // Marked for removal now: it goes when both sides have let go, even if this process dies.
        const bool attached = x.image->data != reinterpret_cast<char*>(-1) && XShmAttach(x.display, &x.shared);
        shmctl(x.shared.shmid, IPC_RMID, nullptr);
        if (attached) {
          XSync(x.display, False);
          x.usesShared = true;
          return true;
        }
        if (x.image->data != reinterpret_cast<char*>(-1)) shmdt(x.image->data);
      }
      x.image->data = nullptr;
    }
    if (x.image) XDestroyImage(x.image);
    x.image = nullptr;
  }
  char* data = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
  if (!data) return false;
  x.image = XCreateImage(x.display, attributes.visual, attributes.depth, ZPixmap, 0, data, width, height, 32, 0);
  if (!x.image) {
    std::free(data);
    return false;
  }
  if (!fitsXImage(x.image)) {
    XDestroyImage(x.image);
    x.image = nullptr;
    return false;
  }
  return true;
}

void startXPicture() {
  XPicture& x = gWindow.x;
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* choice = std::getenv("MORVANE_WINDOW_DRAWING");
  const bool software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                                     std::strstr(renderer, "Software Rasterizer"));
  if (choice && std::strcmp(choice, "gl") == 0) return;
  if (!software && !(choice && std::strcmp(choice, "x") == 0)) return;
  x.display = glXGetCurrentDisplay();
  x.window = glXGetCurrentDrawable();
  if (!x.display || !x.window) return;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x.display, x.window, &attributes) || attributes.visual->c_class != TrueColor) return;
  x.pixels.red = channelShift(attributes.visual->red_mask);
  x.pixels.green = channelShift(attributes.visual->green_mask);
  x.pixels.blue = channelShift(attributes.visual->blue_mask);
  x.pixels.fixed = 0;
  if ((attributes.visual->red_mask | attributes.visual->green_mask | attributes.visual->blue_mask) != 0xFFFFFFu) return;
  x.gc = XCreateGC(x.display, x.window, 0, nullptr);
  x.on = x.gc && makeXImage(gWindow.width, gWindow.height);
}

// Only the rows that changed are converted and sent: a game that moves a sprite over a still
// background costs a band, not the window. A redraw with no change is the window uncovered, and
// sends the image as it stands.
bool drawWithX() {
  XPicture& x = gWindow.x;
  if (!x.image || x.image->width != gWindow.width || x.image->height != gWindow.height) {
    if (!makeXImage(gWindow.width, gWindow.height)) return false;
  }
  if (!x.bordersDrawn) markRowsChanged(0, gWindow.screenHeight);
  int32_t top = 0, height = gWindow.height;
  if (gWindow.changedFirst < gWindow.changedEnd) {
    scaleIntoWindow(composedPicture(), reinterpret_cast<uint32_t*>(x.image->data),
                    static_cast<size_t>(x.image->bytes_per_line / 4), gWindow.width, gWindow.height, x.pixels,
                    !x.bordersDrawn, gWindow.changedFirst, gWindow.changedEnd);
    if (x.bordersDrawn) {
      top = std::min(gWindow.layout.y + gWindow.changedFirst * gWindow.layout.scale, gWindow.height);
      height = std::min(gWindow.layout.y + gWindow.changedEnd * gWindow.layout.scale, gWindow.height) - top;
    }
    x.bordersDrawn = true;
    gWindow.changedFirst = gWindow.changedEnd = 0;
  }
  if (height <= 0) return true;
  if (x.usesShared) {
    XShmPutImage(x.display, x.window, x.gc, x.image, 0, top, 0, top, gWindow.width, height, False);
  } else {
    XPutImage(x.display, x.window, x.gc, x.image, 0, top, 0, top, gWindow.width, height);
  }
  // The server reads the shared image after the request: wait for it before the next one is written.
  XSync(x.display, False);
  return true;
}

// What the window shows, composed as it is drawn: the same scale, borders and frame-rate display
// when that is on, never when it is off.
void saveScreenshot() {
  gWindow.screenshotWanted = false;
  const int w = gWindow.width, h = gWindow.height;
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t> picture(static_cast<size_t>(w) * h);
  scaleIntoWindow(composedPicture(), picture.data(), static_cast<size_t>(w), w, h, PixelLayout(), true, 0,
                  gWindow.screenHeight);
  saveScreenshotFile(gWindow.folder.c_str(), picture.data(), w, h);
}

// A presentation arrived: take the rows that differ from the picture shown. A game presents twice
// a frame (the flip, then the wait), the same picture the second time: that one is no work.
void takePresentedPicture() {
  int32_t low = 0, high = 0;
  updateFromDisplayBuffer(gWindow.shown.data(), &low, &high);
  if (low == high) return;
  // Rows run bottom first in the buffer; the changed band is kept in screen rows, top first.
  markRowsChanged(gWindow.screenHeight - high, gWindow.screenHeight - low);
  const int64_t now = clockMicroseconds();
  if (gWindow.distinctPictures.fetch_add(1) == 0) gWindow.firstPictureTime.store(now);
  gWindow.lastPictureTime.store(now);
  glutPostRedisplay();
}

void updateRateFigure() {
  const int64_t now = clockMilliseconds();
  if (now - gWindow.rateSampleTime < 1000) return;
  const int64_t count = gWindow.distinctPictures.load();
  const int32_t figure =
      static_cast<int32_t>((count - gWindow.rateSampleCount) * 1000 / (now - gWindow.rateSampleTime));
  gWindow.rateSampleTime = now;
  gWindow.rateSampleCount = count;
  if (figure != gWindow.rateFigure && gWindow.showRate) {
    markRowsChanged(gWindow.screenHeight - kFrameRateBoxHeight, gWindow.screenHeight);
    glutPostRedisplay();
  }
  gWindow.rateFigure = figure;
}

}  // namespace

void startWindowView(int32_t width, int32_t height, int32_t scale, const char* folder) {
  gWindow.screenWidth = width;
  gWindow.screenHeight = height;
  gWindow.openingScale = scale;
  gWindow.width = width * scale;
  gWindow.height = height * scale;
  gWindow.layout = layoutPicture(gWindow.width, gWindow.height, width, height);
  gWindow.folder = folder ? folder : ".";
  gWindow.shown.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  gWindow.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  gWindow.rateSampleTime = clockMilliseconds();
  setFixedSize(true);
  swapAtRefresh();
  startXPicture();
  // The display buffer may already hold a picture presented before the window existed.
  copyDisplayBuffer(gWindow.shown.data());
}

void wakeWindowForPresentation() {
  if (gWindow.wakeFd < 0) return;
  const uint64_t one = 1;
  // Only fails when the counter is full, and then the window is awake anyway.
  if (write(gWindow.wakeFd, &one, sizeof one) < 0) return;
}

// The picture is a texture drawn over the picture's rectangle with nearest filtering: sharp
// squares at any scale, and an upload only when the picture changed.
void drawWindow() {
  if (gWindow.screenshotWanted) saveScreenshot();
  // Without an image of the window's size (memory short), OpenGL draws after all.
  if (gWindow.x.on && drawWithX()) return;
  gWindow.x.on = false;
  gWindow.changedFirst = gWindow.changedEnd = 0;
  if (!gWindow.texture) {
    glGenTextures(1, &gWindow.texture);
    glBindTexture(GL_TEXTURE_2D, gWindow.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, gWindow.screenWidth, gWindow.screenHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 gWindow.shown.data());
    gWindow.uploaded = gWindow.distinctPictures.load();
  }
  glBindTexture(GL_TEXTURE_2D, gWindow.texture);
  if (gWindow.uploaded != gWindow.distinctPictures.load() || gWindow.showRate || gWindow.rateShown) {
    gWindow.uploaded = gWindow.distinctPictures.load();
    gWindow.rateShown = gWindow.showRate;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, gWindow.screenWidth, gWindow.screenHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    composedPicture());
  }
  glViewport(0, 0, gWindow.width, gWindow.height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const int32_t s = gWindow.layout.scale;
  glViewport(gWindow.layout.x, gWindow.height - gWindow.layout.y - gWindow.screenHeight * s, gWindow.screenWidth * s,
             gWindow.screenHeight * s);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The pictures' rows run bottom first, as texture rows do.
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f); glVertex2f(-1.0f, -1.0f);
  glTexCoord2f(1.0f, 0.0f); glVertex2f(1.0f, -1.0f);
  glTexCoord2f(1.0f, 1.0f); glVertex2f(1.0f, 1.0f);
  glTexCoord2f(0.0f, 1.0f); glVertex2f(-1.0f, 1.0f);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glutSwapBuffers();
}

void reshapeWindow(int width, int height) {
  gWindow.width = width;
  gWindow.height = height;
  gWindow.layout = layoutPicture(width, height, gWindow.screenWidth, gWindow.screenHeight);
  gWindow.x.bordersDrawn = false;
  glutPostRedisplay();
}

void waitForWindowWork(int watchConnection) {
  Display* display = glXGetCurrentDisplay();
  // Events already read into Xlib's queue would not wake the poll.
  if (display && XPending(display) > 0) return;
  int timeout = 1000;
  if (gWindow.showRate) {
    const int64_t left = 1000 - (clockMilliseconds() - gWindow.rateSampleTime);
    timeout = left < 1 ? 1 : static_cast<int>(left);
  }
  pollfd watched[3] = {{display ? ConnectionNumber(display) : -1, POLLIN, 0},
                       {watchConnection, POLLIN, 0},
                       {gWindow.wakeFd, POLLIN, 0}};
  poll(watched, 3, timeout);
  if (watched[2].revents & POLLIN) {
    uint64_t count = 0;
    if (read(gWindow.wakeFd, &count, sizeof count) == sizeof count) takePresentedPicture();
  }
  updateRateFigure();
}

// A window manager that knows fullscreen is asked for it (through GLUT); without one, the
// window itself covers the display, and goes back where it was.
static bool windowManagerHasFullscreen(Display* display) {
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (supported == None || fullscreen == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success && data && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == fullscreen;
  }
  if (data) XFree(data);
  return found;
}

void toggleFullscreen() {
  Display* display = glXGetCurrentDisplay();
  const Window window = glXGetCurrentDrawable();
  if (!display || !window) return;
  gWindow.fullscreen = !gWindow.fullscreen;
  if (windowManagerHasFullscreen(display)) {
    // A window manager may refuse fullscreen to a window whose size is fixed.
    if (gWindow.fullscreen) setFixedSize(false);
    glutFullScreenToggle();
    if (!gWindow.fullscreen) setFixedSize(true);
    return;
  }
  if (gWindow.fullscreen) {
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &gWindow.savedX, &gWindow.savedY, &child);
    XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display))),
                      static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display))));
  } else {
    XMoveResizeWindow(display, window, gWindow.savedX, gWindow.savedY,
                      static_cast<unsigned>(gWindow.screenWidth * gWindow.openingScale),
                      static_cast<unsigned>(gWindow.screenHeight * gWindow.openingScale));
  }
  XFlush(display);
}

void toggleFrameRateDisplay() {
  gWindow.showRate = !gWindow.showRate;
  markRowsChanged(gWindow.screenHeight - kFrameRateBoxHeight, gWindow.screenHeight);
  glutPostRedisplay();
}

void requestScreenshot() {
  gWindow.screenshotWanted = true;
  glutPostRedisplay();
}

int32_t screenXForWindow(int32_t x) { return windowToScreen(x, gWindow.layout.x, gWindow.layout.scale); }
int32_t screenYForWindow(int32_t y) { return windowToScreen(y, gWindow.layout.y, gWindow.layout.scale); }

void printFrameStatistics() {
  if (!std::getenv("MORVANE_FRAME_STATS")) return;
  const int64_t pictures = gWindow.distinctPictures.load();
  const double seconds = static_cast<double>(gWindow.lastPictureTime.load() - gWindow.firstPictureTime.load()) / 1e6;
  std::fprintf(stderr, "morvane: %lld distinct pictures shown, %.3f s from the first to the last: %.2f a second (swap control: %s)\n",
               static_cast<long long>(pictures), seconds,
               seconds > 0 ? static_cast<double>(pictures - 1) / seconds : 0.0, gWindow.swapControl);
}
