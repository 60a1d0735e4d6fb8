// What a front end (the window, the headless runner, a browser page) provides to the rooms beneath
// it, in one record that it fills and installs once at start-up. The rooms beneath call only these
// members and never name a front end, so a new one is a room of its own that touches nothing below.
// A member left null means "nothing to do".
#pragma once
#include <cstdint>

struct FrontEnd {
  // Script thread, after every presentation: a game's frame (flip or wait step), a dialog's
  // picture, the error screen. May feed input and may end the process; must not present.
  void (*presented)() = nullptr;
  // Script thread, when the display buffer changed, just before presented. Must return at once:
  // it wakes the thread that shows pictures, which then takes the new one (see below).
  void (*pictureChanged)() = nullptr;
  // Script thread, with the virtual clock on only: the clock's reading after every reading, read
  // of input and sleep. May feed input that is due; must not read the clock or sleep.
  void (*clockAdvanced)(int64_t milliseconds) = nullptr;
  // Script thread, with the real clock only, for a front end whose script shares its thread with
  // everything else (the page, where nothing else runs until the script gives the thread back):
  // with 0 after every reading of the clock and every read of input, where a busy loop spins, so it
  // may let the rest run now and then; above 0 in place of every sleep, for that many microseconds,
  // returning no sooner. Must not read the clock, present or end the process. Null: readings go on
  // at once and sleeps sleep the thread.
  void (*idle)(int64_t microseconds) = nullptr;
  // Whichever thread ends the process, once, before the streams are flushed, while the other
  // threads may still run: returns the code the process ends with. Must not end the process.
  int (*ending)(int code) = nullptr;
};

// On the main thread before a second thread starts (script thread, watchdog, gamepads), once.
void installFrontEnd(const FrontEnd& frontEnd);

// Written by installFrontEnd only; read-only after.
extern FrontEnd gFrontEnd;

// What a front end does by calling down rather than being called:
// - start-up: the game's configuration (host/game_folder.h, or its own options into gHostConfig),
//   chooseModeRules, resetInputState, initScreenState, enableVirtualClock if it wants a clock of
//   its own, installFrontEnd, then the script (host/script_thread.h) on a thread of its choice;
// - input: its key and mouse events, in GLUT's codes, go to host/input_capture.h's functions from
//   one thread at a time, which write shared/input_state.h; the stick may be stored directly;
// - the picture: after pictureChanged, it takes the display buffer (bottom row first) on its own
//   thread with updateFromDisplayBuffer or copyDisplayBuffer (shared/presentation.h), and draws
//   whatever it adds (the window's frame-rate display) on its own copy, never on the buffer;
// - the end: every ending goes through endProcess (host/process_end.h), which calls ending.
// Not here, because the compatibility modules install them for themselves whatever the front end:
// file-name resolution (api/) and the frame counter drawn at presentation (shared/compat_screen.h).
