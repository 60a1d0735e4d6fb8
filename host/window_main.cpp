// The windowed program: configuration, screen, GLUT window and callbacks, then the script thread.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "draw/surface.h"
#include "shared/clock.h"
#include "host/game_folder.h"
#include "host/gamepad.h"
#include "host/host_config.h"
#include "host/input_capture.h"
#include "shared/input_state.h"
#include "shared/presentation.h"
#include "host/process_end.h"
#include "host/script_thread.h"
#include "host/window_display.h"

// The window thread's own copy of the display buffer, so the upload happens outside the lock.
static std::vector<uint32_t> gUploadCopy;

// A second connection to the display that only listens for the end of the game's window. GLUT
// ignores the DestroyNotify of a window that another client destroyed (xdotool windowclose, a
// window manager that destroys rather than asks): it stops drawing the unmapped window and runs
// the idle callback forever, so the process would never end.
static Display* gWindowWatch = nullptr;
static Window gWatchedWindow = 0;

static void watchWindow(Display* display, Window window) {
  gWindowWatch = XOpenDisplay(DisplayString(display));
  if (!gWindowWatch) return;
  gWatchedWindow = window;
  XSelectInput(gWindowWatch, window, StructureNotifyMask);
  XFlush(gWindowWatch);
}

// True when the watch has seen the window destroyed. Drains the other events as it goes.
static bool windowDestroyed() {
  bool destroyed = false;
  while (gWindowWatch && XPending(gWindowWatch) > 0) {
    XEvent event;
    XNextEvent(gWindowWatch, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == gWatchedWindow) destroyed = true;
  }
  return destroyed;
}

// Xlib's default handlers call exit while the script thread runs. A lost connection (xkill, the
// X server gone) is the window closed.
static int onDisplayLost(Display*) { endProcess(0); }

// A drawing request that reaches the server just after another client destroyed the window fails
// (GLX's bad drawable on the swap): that is the window closed too. The round trip on the watch
// connection brings in its DestroyNotify, which the server sent before it refused the request.
static int onProtocolError(Display*, XErrorEvent* error) {
  if (gWindowWatch) XSync(gWindowWatch, False);
  if (windowDestroyed()) endProcess(0);
  std::fprintf(stderr, "morvane: X error %d, request %d.%d\n", error->error_code, error->request_code,
               error->minor_code);
  endProcess(1);
}

// Both callbacks look, since GLUT runs only the idle one once the window is gone.
static void display() {
  if (windowDestroyed()) endProcess(0);
  copyDisplayBuffer(gUploadCopy.data());
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawPixels(gScreen.width, gScreen.height, GL_RGBA, GL_UNSIGNED_BYTE, gUploadCopy.data());
  glutSwapBuffers();
  glutPostRedisplay();
  sleepMilliseconds(20);
}

static void idle() {
  if (windowDestroyed()) endProcess(0);
  sleepMilliseconds(20);
}

// Window-manager size hints with minimum = maximum: neither resizable nor maximisable.
static void fixWindowSize(int width, int height) {
  Display* display = glXGetCurrentDisplay();
  GLXDrawable window = glXGetCurrentDrawable();
  if (!display || !window) return;
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  hints->flags = PMinSize | PMaxSize;
  hints->min_width = hints->max_width = width;
  hints->min_height = hints->max_height = height;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
  XFlush(display);
}

static const char kUsage[] =
    "usage: morvane [DIR] [GLUT options]\n"
    "Runs the game in DIR, or in the working directory, in a window.\n"
    "The game's morvane.lua sets the display mode (screen_res) and the main script (index).\n"
    "A DIR without morvane.lua (a game copied from a memory card) runs the first of index.lua,\n"
    "script.lua and main.lua found in it, in any letter case, in the handheld mode with\n"
    "compat on, and says so on standard error.\n"
    "  -h, --help          this text\n"
    "  -display DISPLAY, -geometry WxH+X+Y, -sync, -iconic, -direct, -indirect, -gldebug:\n"
    "                      GLUT's own options\n"
    "Exit codes: 0 ended (also after a script error), 1 morvane.lua failed, nothing to run\n"
    "in DIR or no display to open, n the script called os.exit(n), 64 bad command line.\n";

[[noreturn]] static void usageError(const char* message, const char* argument) {
  std::fprintf(stderr, "morvane: %s: %s (try --help)\n", message, argument);
  std::exit(64);
}

// Our own arguments, read before glutInit and before any display is needed. GLUT's options are
// left in argv for glutInit, which takes them out itself; the number is how many values follow.
static const char* gameFolderArgument(int argc, char** argv) {
  static const struct { const char* name; int values; } kGlutOptions[] = {
      {"-display", 1}, {"-geometry", 1}, {"-direct", 0}, {"-indirect", 0},
      {"-iconic", 0},  {"-gldebug", 0},  {"-sync", 0},
  };
  const char* folder = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    bool glutOption = false;
    for (const auto& option : kGlutOptions) {
      if (std::strcmp(argument, option.name) == 0) {
        glutOption = true;
        i += option.values;
      }
    }
    if (glutOption) continue;
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    struct stat info;
    if (argument[0] == '-') usageError("unknown option", argument);
    if (stat(argument, &info) != 0 || !S_ISDIR(info.st_mode)) usageError("not a folder", argument);
    if (folder) usageError("more than one game folder", argument);
    folder = argument;
  }
  return folder;
}

int main(int argc, char** argv) {
  // Script output reaches logs and test harnesses line by line, as on a console.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* folder = gameFolderArgument(argc, argv);
  if (folder && chdir(folder) != 0) usageError("cannot enter", folder);
  int32_t width = 0, height = 0;
  if (!configureGameFolder("morvane", folder, &width, &height)) return 1;
  resetInputState();
  if (!initScreenState(width, height)) {
    std::printf("error: %s\n", "not enough memory for the screen");
    return 1;
  }
  gUploadCopy.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);

  requireDisplay(argc, argv);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
  glutInitWindowPosition(50, 50);
  glutInitWindowSize(width, height);
  glutCreateWindow("Morvane");
  glutDisplayFunc(display);
  glutReshapeFunc(nullptr);
  glutIgnoreKeyRepeat(1);
  glutKeyboardFunc(keyboard);
  glutKeyboardUpFunc(keyboardUp);
  glutSpecialFunc(special);
  glutSpecialUpFunc(specialUp);
  glutMouseFunc(processMouse);
  glutMotionFunc(processMouseActiveMotion);
  glutPassiveMotionFunc(processMousePassiveMotion);
  glutEntryFunc(processMouseEntry);
  glutIdleFunc(idle);
  fixWindowSize(width, height);
  watchWindow(glXGetCurrentDisplay(), glXGetCurrentDrawable());
  XSetIOErrorHandler(onDisplayLost);
  XSetErrorHandler(onProtocolError);
  if (gHostConfig.displayMode != kHandheldMode) glutSetCursor(GLUT_CURSOR_NONE);
  // Closing the window returns from the main loop instead of calling exit under the script thread.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);

  // In the desktop modes the script reads the keyboard and mouse only.
  if (gHostConfig.displayMode == kHandheldMode) startGamepads();
  std::thread(scriptThreadMain).detach();
  glutMainLoop();
  endProcess(0);
}
