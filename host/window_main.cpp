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

static void display() {
  copyDisplayBuffer(gUploadCopy.data());
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawPixels(gScreen.width, gScreen.height, GL_RGBA, GL_UNSIGNED_BYTE, gUploadCopy.data());
  glutSwapBuffers();
  glutPostRedisplay();
  sleepMilliseconds(20);
}

static void idle() { sleepMilliseconds(20); }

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
  if (gHostConfig.displayMode != kHandheldMode) glutSetCursor(GLUT_CURSOR_NONE);
  // Closing the window returns from the main loop instead of calling exit under the script thread.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);

  std::thread(scriptThreadMain).detach();
  glutMainLoop();
  endProcess(0);
}
