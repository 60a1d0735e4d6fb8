// The windowed program: configuration, screen, GLUT window and callbacks, then the script thread.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "draw/surface.h"
#include "shared/clock.h"
#include "host/host_config.h"
#include "host/input_capture.h"
#include "shared/input_state.h"
#include "shared/presentation.h"
#include "host/process_end.h"
#include "host/script_thread.h"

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

int main(int argc, char** argv) {
  // Script output reaches logs and test harnesses line by line, as on a console.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int32_t width = 0, height = 0;
  if (!readConfiguration("morvane.lua", &width, &height)) return 1;
  resetInputState();
  if (!initScreenState(width, height)) {
    std::printf("error: %s\n", "not enough memory for the screen");
    return 1;
  }
  gUploadCopy.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);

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

  std::thread(scriptThreadMain).detach();
  glutMainLoop();
  endProcess(0);
}
