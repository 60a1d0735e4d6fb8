// The windowed program: configuration, screen, GLUT window and callbacks, then the script thread.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "devices/gamepad_device.h"
#include "draw/surface.h"
#include "shared/clock.h"
#include "shared/debug_log.h"
#include "shared/front_end.h"
#include "host/archived_game.h"
#include "host/game_folder.h"
#include "host/game_restart.h"
#include "host/host_config.h"
#include "host/input_capture.h"
#include "shared/input_state.h"
#include "shared/presentation.h"
#include "shared/mode_rules.h"
#include "host/process_end.h"
#include "host/script_thread.h"
#include "front/window/picture_layout.h"
#include "front/window/window_display.h"
#include "front/window/window_state.h"
#include "front/window/window_view.h"

// A second connection to the display that only listens for the end of the game's window. GLUT
// ignores the DestroyNotify of a window that another client destroyed (xdotool windowclose, a
// window manager that destroys rather than asks): it stops drawing the unmapped window and runs
// the idle callback forever, so the process would never end.
static void watchWindow(Display* display, Window window) {
  gWindow.watch = XOpenDisplay(DisplayString(display));
  if (!gWindow.watch) return;
  gWindow.watched = window;
  XSelectInput(gWindow.watch, window, StructureNotifyMask);
  XFlush(gWindow.watch);
}

// True when the watch has seen the window destroyed. Drains the other events as it goes.
static bool windowDestroyed() {
  bool destroyed = false;
  while (gWindow.watch && XPending(gWindow.watch) > 0) {
    XEvent event;
    XNextEvent(gWindow.watch, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == gWindow.watched) destroyed = true;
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
  if (gWindow.watch) XSync(gWindow.watch, False);
  if (windowDestroyed()) endProcess(0);
  std::fprintf(stderr, "morvane: X error %d, request %d.%d\n", error->error_code, error->request_code,
               error->minor_code);
  endProcess(1);
}

// Both callbacks look, since GLUT runs only the idle one once the window is gone.
static void display() {
  if (windowDestroyed()) endProcess(0);
  drawWindow();
}

static void idle() {
  if (windowDestroyed()) endProcess(0);
  waitForWindowWork(gWindow.watch ? ConnectionNumber(gWindow.watch) : -1);
}

// The window's own keys. In the handheld mode F3, F5, F11 and F12 press no button, so they are the
// window's; in the desktop modes the script owns every key but Alt+Enter, which it still sees too.
constexpr int kGlutKeyF3 = 3, kGlutKeyF5 = 5, kGlutKeyF11 = 11, kGlutKeyF12 = 12;

static void windowKeyboard(unsigned char key, int x, int y) {
  if (key == '\r' && (glutGetModifiers() & GLUT_ACTIVE_ALT)) toggleFullscreen();
  keyboard(key, x, y);
}

// The window's keys are not the key that leaves the error screen: F12 keeps a picture of it, and
// F5 starts the game again from it.
static void windowSpecial(int key, int x, int y) {
  if (gHostConfig.displayMode == kHandheldMode) {
    if (key == kGlutKeyF3 || key == kGlutKeyF5 || key == kGlutKeyF11 || key == kGlutKeyF12) {
      eventLog(" special () 0x%x.\n", key);
    }
    switch (key) {
      case kGlutKeyF3: toggleFrameRateDisplay(); return;
      case kGlutKeyF5: requestGameRestart(); return;
      case kGlutKeyF11: toggleFullscreen(); return;
      case kGlutKeyF12: requestScreenshot(); return;
      default: break;
    }
  }
  special(key, x, y);
}

// Scripts see mouse positions in screen pixels, whatever the window's scale.
static void windowMouse(int button, int state, int x, int y) {
  processMouse(button, state, screenXForWindow(x), screenYForWindow(y));
}

static void windowMouseActiveMotion(int x, int y) {
  processMouseActiveMotion(screenXForWindow(x), screenYForWindow(y));
}

static void windowMousePassiveMotion(int x, int y) {
  processMousePassiveMotion(screenXForWindow(x), screenYForWindow(y));
}

// The window's part of every ending: it ends with the code it was given.
static int endWindow(int code) {
  printFrameStatistics();
  return code;
}

// The compatibility mode's games are known by their folder; the title keeps the program's name.
static std::string windowTitle(const std::string& folder) {
  if (!gModeRules.windowNamedAndScaledForGame) return "Morvane";
  const size_t slash = folder.find_last_of('/');
  const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  return name.empty() ? "Morvane" : name + " - Morvane";
}

static const char kUsage[] =
    "usage: morvane [DIR] [GLUT options]\n"
    "Runs the game in DIR, or in the working directory, in a window.\n"
    "The game's morvane.lua sets the display mode (screen_res) and the main script (index).\n"
    "A DIR without morvane.lua (a game copied from a memory card) runs the first of index.lua,\n"
    "script.lua and main.lua found in it, in any letter case, that none of the others loads;\n"
    "without these, its one .lua file (or the one that none of the others loads). It runs in\n"
    "the handheld mode with compat on, and says so on standard error.\n"
    "DIR may be a zip archive, GAME.zip: it is installed into the card folder as PSP/GAME/GAME\n"
    "and run from there (files the game changed are kept on each start).\n"
    "morvane.lua may set scale = N (window pixels per screen pixel); MORVANE_SCALE=N does the\n"
    "same for a folder without one. In the handheld mode F11 or Alt+Enter toggles fullscreen, F12\n"
    "saves a screenshot in the game's folder (in ~/Pictures/Morvane when that cannot be written),\n"
    "F3 shows the frame rate, F5 restarts the game (also from the error screen).\n"
    "Each key and mouse event writes a line on standard error; with compat on, only when\n"
    "MORVANE_DEBUG=1.\n"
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
    if (!namesGameArchive(argument) && (stat(argument, &info) != 0 || !S_ISDIR(info.st_mode))) {
      usageError("not a folder", argument);
    }
    if (folder) usageError("more than one game folder", argument);
    folder = argument;
  }
  return folder;
}

int main(int argc, char** argv) {
  // Before glutInit takes its options out of argv and before the game's folder is entered: F5's
  // restart of the whole program starts from here.
  rememberProgramStart(argc, argv);
  endOnSignals();
  // Script output reaches logs and test harnesses line by line, as on a console.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* folder = gameFolderArgument(argc, argv);
  // A zip archive is installed on the card and played from there; the game keeps its name.
  std::string installed;
  if (folder && namesGameArchive(folder) && !installArchivedGame("morvane", folder, &installed)) return 1;
  if (folder && chdir(installed.empty() ? folder : installed.c_str()) != 0) usageError("cannot enter", folder);
  int32_t width = 0, height = 0;
  if (!configureGameFolder("morvane", folder, &width, &height)) {
    // A folder copied from the memory card, started the way a configured game is.
    if (!folder) hintCardCopy("morvane");
    return 1;
  }
  chooseModeRules();
  gEventLines = wantEventLines(gModeRules.eventLinesOnRequest, std::getenv("MORVANE_DEBUG"));
  resetInputState();
  if (!initScreenState(width, height)) {
    std::printf("error: %s\n", "not enough memory for the screen");
    return 1;
  }
  char gameFolder[PATH_MAX];
  if (!getcwd(gameFolder, sizeof gameFolder)) std::strcpy(gameFolder, ".");

  requireDisplay(argc, argv);
  glutInit(&argc, argv);
  const int32_t scale = chooseWindowScale(gHostConfig.scale, std::getenv("MORVANE_SCALE"), gModeRules.windowNamedAndScaledForGame,
                                          glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT), width, height);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
  glutInitWindowPosition(50, 50);
  glutInitWindowSize(width * scale, height * scale);
  glutCreateWindow(windowTitle(gameFolder).c_str());
  glutDisplayFunc(display);
  glutReshapeFunc(reshapeWindow);
  glutIgnoreKeyRepeat(1);
  glutKeyboardFunc(windowKeyboard);
  glutKeyboardUpFunc(keyboardUp);
  glutSpecialFunc(windowSpecial);
  glutSpecialUpFunc(specialUp);
  glutMouseFunc(windowMouse);
  glutMotionFunc(windowMouseActiveMotion);
  glutPassiveMotionFunc(windowMousePassiveMotion);
  glutEntryFunc(processMouseEntry);
  glutIdleFunc(idle);
  startWindowView(width, height, scale, gameFolder);
  // F5 is the handheld mode's only: the desktop modes' scripts own the key.
  const bool restartable = gHostConfig.displayMode == kHandheldMode;
  if (restartable) enableGameRestart();
  installFrontEnd({.presented = restartable ? hurryGameRestart : nullptr,
                   .pictureChanged = wakeWindowForPresentation,
                   .ending = endWindow});
  watchWindow(glXGetCurrentDisplay(), glXGetCurrentDrawable());
  XSetIOErrorHandler(onDisplayLost);
  XSetErrorHandler(onProtocolError);
  if (gHostConfig.displayMode != kHandheldMode) glutSetCursor(GLUT_CURSOR_NONE);
  // Closing the window returns from the main loop instead of calling exit under the script thread.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);

  // In the desktop modes the script reads the keyboard and mouse only.
  if (gHostConfig.displayMode == kHandheldMode) gamepadDevice().start();
  std::thread(scriptThreadMain).detach();
  glutMainLoop();
  endProcess(0);
}
