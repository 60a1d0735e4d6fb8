// The window's picture. The script thread hands each presentation over through the display buffer
// and wakes this thread with an eventfd; this thread takes the rows that changed, and redraws only
// when there are some, so a still game costs nothing and a 60 Hz game is drawn 60
// times a second, each picture as soon as it arrives (or at the next refresh where the driver can
// swap in step with the display).
#include "host/window_view.h"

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
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw/display_rows.h"
#include "draw/frame_rate_box.h"
#include "draw/surface.h"
#include "host/picture_layout.h"
#include "host/screenshot_file.h"
#include "shared/clock.h"
#include "shared/presentation.h"

namespace {

int32_t gWidth = 0, gHeight = 0;    // the screen's size
int32_t gWindowScale = 1;           // the scale the window opened at, and returns to
int gWindowWidth = 0, gWindowHeight = 0;
PictureLayout gLayout;
bool gFullscreen = false;
std::string gFolder;

// Bottom row first, as the display buffer: the picture on screen.
std::vector<uint32_t> gShown;
int gWakeFd = -1;

bool gShowRate = false;
bool gScreenshotWanted = false;
int64_t gRateSampleTime = 0;
int64_t gRateSampleCount = 0;
int32_t gRateFigure = 0;

// Read at the end of the process, possibly from the script thread.
std::atomic<int64_t> gDistinctPictures{0};
std::atomic<int64_t> gFirstPictureTime{0};  // microseconds
std::atomic<int64_t> gLastPictureTime{0};
const char* gSwapControl = "none";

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
    hints->min_width = hints->max_width = gWidth * gWindowScale;
    hints->min_height = hints->max_height = gHeight * gWindowScale;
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
      gSwapControl = "GLX_EXT_swap_control";
    }
  } else if (offers("GLX_MESA_swap_control")) {
    if (auto set = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(address("glXSwapIntervalMESA"))) {
      if (set(1) == 0) gSwapControl = "GLX_MESA_swap_control";
    }
  } else if (offers("GLX_SGI_swap_control")) {
    if (auto set = reinterpret_cast<PFNGLXSWAPINTERVALSGIPROC>(address("glXSwapIntervalSGI"))) {
      if (set(1) == 0) gSwapControl = "GLX_SGI_swap_control";
    }
  }
}

// The frame-rate display: the distinct pictures shown in the last whole second, drawn over a copy
// of the picture at its bottom-right corner. Games keep their score and lives along the top, and
// the compatibility mode's own counter sits top left; the backing lets the picture show through.
void drawRate(uint32_t* picture) {
  drawFrameRateBox(picture, gWidth, gHeight, gWidth - frameRateBoxWidth(gRateFigure), gHeight - kFrameRateBoxHeight,
                   gRateFigure, kRateInk, kRateBack);
}

// The picture the window shows: the game's, with the frame-rate display when it is on.
const uint32_t* composedPicture() {
  if (!gShowRate) return gShown.data();
  static std::vector<uint32_t> composed;
  composed = gShown;
  drawRate(composed.data());
  return composed.data();
}

// Channel positions of a 32-bit pixel: the X server's, or colour words' for a PNG.
struct PixelLayout {
  int red = 0, green = 8, blue = 16;
  uint32_t fixed = 0xFF000000u;  // opaque alpha for colour words; nothing for the X server
};

// The whole window's picture, top row first, into out (stride in words): black borders, the
// picture at the layout's scale. Each screen row is converted once and repeated scale times.
void scaleIntoWindow(const uint32_t* picture, uint32_t* out, size_t stride, int32_t windowWidth,
                     int32_t windowHeight, const PixelLayout& pixels, bool borders, int32_t firstRow,
                     int32_t endRow) {
  const int32_t s = gLayout.scale;
  const int32_t width = std::min(gWidth * s, windowWidth - gLayout.x);
  const int32_t height = std::min(gHeight * s, windowHeight - gLayout.y);
  if (borders) {
    for (int32_t y = 0; y < windowHeight; ++y) {
      std::fill(out + y * stride, out + y * stride + windowWidth, pixels.fixed);
    }
  }
  static std::vector<uint32_t> converted;
  converted.resize(static_cast<size_t>(gWidth));
  for (int32_t row = firstRow; row < endRow && row * s < height; ++row) {
    const uint32_t* source = bottomFirstRow(picture, gWidth, gHeight, row);
    for (int32_t x = 0; x < gWidth; ++x) {
      const uint32_t word = source[x];
      converted[x] = pixels.fixed | (word & 0xFF) << pixels.red | ((word >> 8) & 0xFF) << pixels.green |
                     ((word >> 16) & 0xFF) << pixels.blue;
    }
    uint32_t* line = out + static_cast<size_t>(gLayout.y + row * s) * stride + gLayout.x;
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

// Software OpenGL (a display without a graphics driver, such as a virtual one) spends several times
// the game's own work on each picture; there the picture goes to the window as an X image instead,
// shared with the server where it can be.
struct XPicture {
  bool on = false;
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo shared{};
  bool usesShared = false;
  PixelLayout pixels;
  bool bordersDrawn = false;
};
// Screen rows (top first) that changed since the image was last written; empty when first >= end.
int32_t gChangedFirst = 0, gChangedEnd = 0;

void markRowsChanged(int32_t first, int32_t end) {
  if (gChangedFirst >= gChangedEnd) {
    gChangedFirst = first;
    gChangedEnd = end;
    return;
  }
  gChangedFirst = std::min(gChangedFirst, first);
  gChangedEnd = std::max(gChangedEnd, end);
}
XPicture gX;

void releaseXImage() {
  if (!gX.image) return;
  if (gX.usesShared) {
    XShmDetach(gX.display, &gX.shared);
    XSync(gX.display, False);
    gX.image->data = nullptr;
    XDestroyImage(gX.image);
    shmdt(gX.shared.shmaddr);
  } else {
    XDestroyImage(gX.image);
  }
  gX.image = nullptr;
  gX.usesShared = false;
}

int channelShift(unsigned long mask) { return mask ? __builtin_ctzl(mask) : 0; }

bool fitsXImage(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
         image->bytes_per_line == image->width * 4;
}

// An image of the window's size; false when none can be had in a layout this code writes.
bool makeXImage(int width, int height) {
  releaseXImage();
  gX.bordersDrawn = false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(gX.display, gX.window, &attributes)) return false;
  if (XShmQueryExtension(gX.display)) {
    gX.image = XShmCreateImage(gX.display, attributes.visual, attributes.depth, ZPixmap, nullptr, &gX.shared,
                               width, height);
    if (gX.image && fitsXImage(gX.image)) {
      gX.shared.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(gX.image->bytes_per_line) * height, IPC_CREAT | 0600);
      if (gX.shared.shmid >= 0) {
        gX.shared.shmaddr = gX.image->data = static_cast<char*>(shmat(gX.shared.shmid, nullptr, 0));
        gX.shared.readOnly = False;
        // Marked for removal now: it goes when both sides have let go, even if this process dies.
        const bool attached = gX.image->data != reinterpret_cast<char*>(-1) && XShmAttach(gX.display, &gX.shared);
        shmctl(gX.shared.shmid, IPC_RMID, nullptr);
        if (attached) {
          XSync(gX.display, False);
          gX.usesShared = true;
          return true;
        }
        if (gX.image->data != reinterpret_cast<char*>(-1)) shmdt(gX.image->data);
      }
      gX.image->data = nullptr;
    }
    if (gX.image) XDestroyImage(gX.image);
    gX.image = nullptr;
  }
  char* data = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
  if (!data) return false;
  gX.image = XCreateImage(gX.display, attributes.visual, attributes.depth, ZPixmap, 0, data, width, height, 32, 0);
  if (!gX.image) {
    std::free(data);
    return false;
  }
  if (!fitsXImage(gX.image)) {
    XDestroyImage(gX.image);
    gX.image = nullptr;
    return false;
  }
  return true;
}

void startXPicture() {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* choice = std::getenv("MORVANE_WINDOW_DRAWING");
  const bool software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                                     std::strstr(renderer, "Software Rasterizer"));
  if (choice && std::strcmp(choice, "gl") == 0) return;
  if (!software && !(choice && std::strcmp(choice, "x") == 0)) return;
  gX.display = glXGetCurrentDisplay();
  gX.window = glXGetCurrentDrawable();
  if (!gX.display || !gX.window) return;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(gX.display, gX.window, &attributes) || attributes.visual->c_class != TrueColor) return;
  gX.pixels.red = channelShift(attributes.visual->red_mask);
  gX.pixels.green = channelShift(attributes.visual->green_mask);
  gX.pixels.blue = channelShift(attributes.visual->blue_mask);
  gX.pixels.fixed = 0;
  if ((attributes.visual->red_mask | attributes.visual->green_mask | attributes.visual->blue_mask) != 0xFFFFFFu) return;
  gX.gc = XCreateGC(gX.display, gX.window, 0, nullptr);
  gX.on = gX.gc && makeXImage(gWindowWidth, gWindowHeight);
}

// Only the rows that changed are converted and sent: a game that moves a sprite over a still
// background costs a band, not the window. A redraw with no change is the window uncovered, and
// sends the image as it stands.
bool drawWithX() {
  if (!gX.image || gX.image->width != gWindowWidth || gX.image->height != gWindowHeight) {
    if (!makeXImage(gWindowWidth, gWindowHeight)) return false;
  }
  if (!gX.bordersDrawn) markRowsChanged(0, gHeight);
  int32_t top = 0, height = gWindowHeight;
  if (gChangedFirst < gChangedEnd) {
    scaleIntoWindow(composedPicture(), reinterpret_cast<uint32_t*>(gX.image->data),
                    static_cast<size_t>(gX.image->bytes_per_line / 4), gWindowWidth, gWindowHeight, gX.pixels,
                    !gX.bordersDrawn, gChangedFirst, gChangedEnd);
    if (gX.bordersDrawn) {
      top = std::min(gLayout.y + gChangedFirst * gLayout.scale, gWindowHeight);
      height = std::min(gLayout.y + gChangedEnd * gLayout.scale, gWindowHeight) - top;
    }
    gX.bordersDrawn = true;
    gChangedFirst = gChangedEnd = 0;
  }
  if (height <= 0) return true;
  if (gX.usesShared) {
    XShmPutImage(gX.display, gX.window, gX.gc, gX.image, 0, top, 0, top, gWindowWidth, height, False);
  } else {
    XPutImage(gX.display, gX.window, gX.gc, gX.image, 0, top, 0, top, gWindowWidth, height);
  }
  // The server reads the shared image after the request: wait for it before the next one is written.
  XSync(gX.display, False);
  return true;
}

// What the window shows, composed as it is drawn: the same scale, borders and frame-rate display
// when that is on, never when it is off.
void saveScreenshot() {
  gScreenshotWanted = false;
  const int w = gWindowWidth, h = gWindowHeight;
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t> picture(static_cast<size_t>(w) * h);
  scaleIntoWindow(composedPicture(), picture.data(), static_cast<size_t>(w), w, h, PixelLayout(), true, 0, gHeight);
  saveScreenshotFile(gFolder.c_str(), picture.data(), w, h);
}

// A presentation arrived: take the rows that differ from the picture shown. A game presents twice
// a frame (the flip, then the wait), the same picture the second time: that one is no work.
void takePresentedPicture() {
  int32_t low = 0, high = 0;
  updateFromDisplayBuffer(gShown.data(), &low, &high);
  if (low == high) return;
  // Rows run bottom first in the buffer; the changed band is kept in screen rows, top first.
  markRowsChanged(gHeight - high, gHeight - low);
  const int64_t now = clockMicroseconds();
  if (gDistinctPictures.fetch_add(1) == 0) gFirstPictureTime.store(now);
  gLastPictureTime.store(now);
  glutPostRedisplay();
}

void updateRateFigure() {
  const int64_t now = clockMilliseconds();
  if (now - gRateSampleTime < 1000) return;
  const int64_t count = gDistinctPictures.load();
  const int32_t figure = static_cast<int32_t>((count - gRateSampleCount) * 1000 / (now - gRateSampleTime));
  gRateSampleTime = now;
  gRateSampleCount = count;
  if (figure != gRateFigure && gShowRate) {
    markRowsChanged(gHeight - kFrameRateBoxHeight, gHeight);
    glutPostRedisplay();
  }
  gRateFigure = figure;
}

}  // namespace

void startWindowView(int32_t width, int32_t height, int32_t scale, const char* folder) {
  gWidth = width;
  gHeight = height;
  gWindowScale = scale;
  gWindowWidth = width * scale;
  gWindowHeight = height * scale;
  gLayout = layoutPicture(gWindowWidth, gWindowHeight, width, height);
  gFolder = folder ? folder : ".";
  gShown.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  gWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  gRateSampleTime = clockMilliseconds();
  setFixedSize(true);
  swapAtRefresh();
  startXPicture();
  // The display buffer may already hold a picture presented before the window existed.
  copyDisplayBuffer(gShown.data());
}

void wakeWindowForPresentation() {
  if (gWakeFd < 0) return;
  const uint64_t one = 1;
  // Only fails when the counter is full, and then the window is awake anyway.
  if (write(gWakeFd, &one, sizeof one) < 0) return;
}

// The picture is a texture drawn over the picture's rectangle with nearest filtering: sharp
// squares at any scale, and an upload only when the picture changed.
void drawWindow() {
  if (gScreenshotWanted) saveScreenshot();
  // Without an image of the window's size (memory short), OpenGL draws after all.
  if (gX.on && drawWithX()) return;
  gX.on = false;
  gChangedFirst = gChangedEnd = 0;
  static GLuint texture = 0;
  static int64_t uploaded = -1;
  static bool rateShown = false;
  if (!texture) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, gWidth, gHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, gShown.data());
    uploaded = gDistinctPictures.load();
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  if (uploaded != gDistinctPictures.load() || gShowRate || rateShown) {
    uploaded = gDistinctPictures.load();
    rateShown = gShowRate;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, gWidth, gHeight, GL_RGBA, GL_UNSIGNED_BYTE, composedPicture());
  }
  glViewport(0, 0, gWindowWidth, gWindowHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const int32_t s = gLayout.scale;
  glViewport(gLayout.x, gWindowHeight - gLayout.y - gHeight * s, gWidth * s, gHeight * s);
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
  gWindowWidth = width;
  gWindowHeight = height;
  gLayout = layoutPicture(width, height, gWidth, gHeight);
  gX.bordersDrawn = false;
  glutPostRedisplay();
}

void waitForWindowWork(int watchConnection) {
  Display* display = glXGetCurrentDisplay();
  // Events already read into Xlib's queue would not wake the poll.
  if (display && XPending(display) > 0) return;
  int timeout = 1000;
  if (gShowRate) {
    const int64_t left = 1000 - (clockMilliseconds() - gRateSampleTime);
    timeout = left < 1 ? 1 : static_cast<int>(left);
  }
  pollfd watched[3] = {{display ? ConnectionNumber(display) : -1, POLLIN, 0},
                       {watchConnection, POLLIN, 0},
                       {gWakeFd, POLLIN, 0}};
  poll(watched, 3, timeout);
  if (watched[2].revents & POLLIN) {
    uint64_t count = 0;
    if (read(gWakeFd, &count, sizeof count) == sizeof count) takePresentedPicture();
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
  static int savedX = 0, savedY = 0;
  Display* display = glXGetCurrentDisplay();
  const Window window = glXGetCurrentDrawable();
  if (!display || !window) return;
  gFullscreen = !gFullscreen;
  if (windowManagerHasFullscreen(display)) {
    // A window manager may refuse fullscreen to a window whose size is fixed.
    if (gFullscreen) setFixedSize(false);
    glutFullScreenToggle();
    if (!gFullscreen) setFixedSize(true);
    return;
  }
  if (gFullscreen) {
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &savedX, &savedY, &child);
    XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display))),
                      static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display))));
  } else {
    XMoveResizeWindow(display, window, savedX, savedY, static_cast<unsigned>(gWidth * gWindowScale),
                      static_cast<unsigned>(gHeight * gWindowScale));
  }
  XFlush(display);
}

void toggleFrameRateDisplay() {
  gShowRate = !gShowRate;
  markRowsChanged(gHeight - kFrameRateBoxHeight, gHeight);
  glutPostRedisplay();
}

void requestScreenshot() {
  gScreenshotWanted = true;
  glutPostRedisplay();
}

int32_t screenXForWindow(int32_t x) { return windowToScreen(x, gLayout.x, gLayout.scale); }
int32_t screenYForWindow(int32_t y) { return windowToScreen(y, gLayout.y, gLayout.scale); }

void printFrameStatistics() {
  if (!std::getenv("MORVANE_FRAME_STATS")) return;
  const int64_t pictures = gDistinctPictures.load();
  const double seconds = static_cast<double>(gLastPictureTime.load() - gFirstPictureTime.load()) / 1e6;
  std::fprintf(stderr, "morvane: %lld distinct pictures shown, %.3f s from the first to the last: %.2f a second (swap control: %s)\n",
               static_cast<long long>(pictures), seconds,
               seconds > 0 ? static_cast<double>(pictures - 1) / seconds : 0.0, gSwapControl);
}
