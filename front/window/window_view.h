// What the window shows and when: the game's picture at a whole-number scale (centred on black in
// fullscreen), drawn only when a new picture arrives or the window needs it, and the window's own
// shortcuts (fullscreen, screenshot, frame-rate display, restart). Window thread only.
#pragma once
#include <cstdint>

// After glutCreateWindow: the screen's size, the scale the window opened at, and the game's folder
// (where screenshots go). Asks the driver to swap at the display's refresh where it can.
void startWindowView(int32_t width, int32_t height, int32_t scale, const char* folder);
// The front end's pictureChanged, on the script thread: wakes the window thread.
void wakeWindowForPresentation();

// GLUT callbacks.
void drawWindow();
void reshapeWindow(int width, int height);
// Waits until there is something to do: an X event on GLUT's or the watch's connection, a new
// picture (posts a redisplay), or the frame-rate display's next figure.
void waitForWindowWork(int watchConnection);

// The window's shortcuts; each returns at once.
void toggleFullscreen();
void toggleFrameRateDisplay();
void requestScreenshot();

// A window position along one axis as a screen pixel, whatever the scale and the black borders.
int32_t screenXForWindow(int32_t x);
int32_t screenYForWindow(int32_t y);

// With MORVANE_FRAME_STATS set, one line on standard error at the end: the distinct pictures the
// window showed and their rate. For measurements; safe on any thread at the end of the process.
void printFrameStatistics();
