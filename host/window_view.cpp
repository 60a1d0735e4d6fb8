// The window's picture. The script thread hands each presentation over through the display buffer
// and wakes this thread with an eventfd; this thread copies the picture out, and redraws only when
// it differs from the one on screen, so a still game costs nothing and a 60 Hz game is drawn 60
// times a second, each picture as soon as it arrives (or at the next refresh where the driver can
// swap in step with the display).
#define GL_GLEXT_PROTOTYPES 1
#include "host/window_view.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "draw/primitives.h"
#include "draw/surface.h"
#include "draw/text8.h"
#include "files/png_write.h"
#include "host/picture_layout.h"
#include "shared/clock.h"
#include "shared/presentation.h"

namespace {

int32_t gWidth = 0, gHeight = 0;    // the screen's size
int32_t gWindowScale = 1;           // the scale the window opened at, and returns to
int gWindowWidth = 0, gWindowHeight = 0;
PictureLayout gLayout;
bool gFullscreen = false;
std::string gFolder;

// Both bottom row first, as the display buffer. gShown is on screen; gIncoming takes each copy.
std::vector<uint32_t> gShown, gIncoming;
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

constexpr int32_t kRateBoxHeight = 10;
constexpr ColorWord kRateBack = 0xFF000000;
constexpr ColorWord kRateInk = 0xFF00FF00;  // green, apart from the game's own yellow counter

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

// The frame-rate display: the distinct pictures shown in the last whole second, top-right.
void drawRate() {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d FPS", gRateFigure > 999 ? 999 : gRateFigure);
  const int32_t boxWidth = 8 * length + 2;
  if (boxWidth > gWidth || kRateBoxHeight > gHeight) return;
  static ColorWord box[(8 * 7 + 2) * kRateBoxHeight], flipped[(8 * 7 + 2) * kRateBoxHeight];
  Surface view;
  view.stride = view.width = boxWidth;
  view.rows = view.height = kRateBoxHeight;
  view.pixels = box;
  fillRectangle(&view, 0, 0, boxWidth, kRateBoxHeight, kRateBack);
  drawText8(&view, 1, 1, text, kRateInk);
  for (int32_t row = 0; row < kRateBoxHeight; ++row) {
    std::memcpy(flipped + row * boxWidth, box + (kRateBoxHeight - 1 - row) * boxWidth,
                static_cast<size_t>(boxWidth) * sizeof(ColorWord));
  }
  const int32_t s = gLayout.scale;
  glWindowPos2i(gLayout.x + (gWidth - boxWidth) * s, gWindowHeight - gLayout.y - kRateBoxHeight * s);
  glDrawPixels(boxWidth, kRateBoxHeight, GL_RGBA, GL_UNSIGNED_BYTE, flipped);
}

// The next free screenshot-YYYYMMDD-HHMMSS.png in the game's folder; a second one in the same
// second gets -2, -3, ... rather than replacing the first.
std::string screenshotName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = gFolder + "/screenshot-" + stamp;
  std::string name = base + ".png";
  struct stat info;
  for (int n = 2; lstat(name.c_str(), &info) == 0 && n < 1000; ++n) name = base + "-" + std::to_string(n) + ".png";
  return name;
}

// What the window shows, read back from the picture about to be swapped in.
void saveScreenshot() {
  gScreenshotWanted = false;
  const int w = gWindowWidth, h = gWindowHeight;
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t> read(static_cast<size_t>(w) * h), picture(static_cast<size_t>(w) * h);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
  for (int row = 0; row < h; ++row) {
    std::memcpy(picture.data() + static_cast<size_t>(row) * w, read.data() + static_cast<size_t>(h - 1 - row) * w,
                static_cast<size_t>(w) * sizeof(uint32_t));
  }
  const std::string name = screenshotName();
  if (writeOpaquePngFile(name.c_str(), picture.data(), w, h)) {
    std::fprintf(stderr, "morvane: screenshot saved as %s\n", name.c_str());
  } else {
    std::fprintf(stderr, "morvane: screenshot not saved: cannot write %s\n", name.c_str());
  }
}

// A presentation arrived: keep its picture when it differs from the one shown. A game presents
// twice a frame (the flip, then the wait), the same picture the second time: that one is no work.
void takePresentedPicture() {
  copyDisplayBuffer(gIncoming.data());
  if (std::memcmp(gIncoming.data(), gShown.data(), gShown.size() * sizeof(uint32_t)) == 0) return;
  gShown.swap(gIncoming);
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
  if (figure != gRateFigure && gShowRate) glutPostRedisplay();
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
  gIncoming.assign(gShown.size(), 0);
  gWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  gRateSampleTime = clockMilliseconds();
  setFixedSize(true);
  swapAtRefresh();
  // The display buffer may already hold a picture presented before the window existed.
  copyDisplayBuffer(gShown.data());
}

void wakeWindowForPresentation() {
  if (gWakeFd < 0) return;
  const uint64_t one = 1;
  // Only fails when the counter is full, and then the window is awake anyway.
  if (write(gWakeFd, &one, sizeof one) < 0) return;
}

void drawWindow() {
  glViewport(0, 0, gWindowWidth, gWindowHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const int32_t s = gLayout.scale;
  glPixelZoom(static_cast<float>(s), static_cast<float>(s));
  const int32_t bottom = gWindowHeight - gLayout.y - gHeight * s;
  glWindowPos2i(gLayout.x, bottom > 0 ? bottom : 0);
  glDrawPixels(gWidth, gHeight, GL_RGBA, GL_UNSIGNED_BYTE, gShown.data());
  if (gShowRate) drawRate();
  if (gScreenshotWanted) saveScreenshot();
  glutSwapBuffers();
}

void reshapeWindow(int width, int height) {
  gWindowWidth = width;
  gWindowHeight = height;
  gLayout = layoutPicture(width, height, gWidth, gHeight);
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

void toggleFullscreen() {
  gFullscreen = !gFullscreen;
  // A window manager may refuse fullscreen to a window whose size is fixed.
  if (gFullscreen) setFixedSize(false);
  glutFullScreenToggle();
  if (!gFullscreen) setFixedSize(true);
}

void toggleFrameRateDisplay() {
  gShowRate = !gShowRate;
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
