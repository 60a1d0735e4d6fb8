// The console key wait. It switches the terminal to reading single keys without echo, and every
// ending (a key, Esc or closing the window, os.exit, and the ending signals, which end through
// endProcess too) must find the terminal's own settings again: the switch and the restore are made
// under one lock that an ending takes for good.
#include "host/console_key.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace {

// Guarded by gTerminalLock: the settings before the wait, and whether the terminal now differs.
termios gSavedTerminal{};
bool gTerminalChanged = false;
std::mutex gTerminalLock;

// Every switch of the terminal goes through here. restoreTo is what an ending must put back
// afterwards; nullptr when settings are the terminal's own.
void switchTerminal(const termios& settings, const termios* restoreTo) {
  std::lock_guard<std::mutex> hold(gTerminalLock);
  if (restoreTo) gSavedTerminal = *restoreTo;
  gTerminalChanged = restoreTo != nullptr;
  tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

// True when the terminal has a key (or has gone: the read then ends the wait), false when
// stopWaiting said so first. Without stopWaiting it simply blocks until then.
bool awaitKey(bool (*stopWaiting)()) {
  constexpr int kLookEveryMilliseconds = 20;
  for (;;) {
    if (stopWaiting && stopWaiting()) return false;
    pollfd terminal{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&terminal, 1, stopWaiting ? kLookEveryMilliseconds : -1);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

}  // namespace

bool consoleKeyWaits() {
  // A process outside the terminal's foreground group that changes the terminal is stopped
  // (SIGTTOU), and one that reads it too (SIGTTIN): a job started with & would never end.
  return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

bool consoleKeyWait(bool (*stopWaiting)()) {
  if (!consoleKeyWaits()) return true;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return true;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  switchTerminal(raw, &saved);
  if (!awaitKey(stopWaiting)) {
    switchTerminal(saved, nullptr);
    return false;
  }
  unsigned char key = 0;
  ssize_t got = read(STDIN_FILENO, &key, 1);
  if (got == 1 && key == 27) {
    // An arrow or function key arrives as an escape sequence: take the rest of it too.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    switchTerminal(raw, &saved);
    unsigned char rest[16];
    while (read(STDIN_FILENO, rest, sizeof rest) > 0) {
    }
  }
  switchTerminal(saved, nullptr);
  return true;
}

void releaseConsoleForEnd() {
  // Never unlocked: a key wait that would switch the terminal again waits for the end instead.
  gTerminalLock.lock();
  if (gTerminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
}
