// The console key wait. It switches the terminal to reading single keys without echo, and every
// ending (a key, Esc or closing the window, os.exit, SIGINT, SIGTERM) must find the terminal's own
// settings again: the switch and the restore are made under one lock that an ending takes for good.
#include "host/console_key.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// Guarded by gTerminalLock: the settings before the wait, and whether the terminal now differs.
termios gSavedTerminal{};
bool gTerminalChanged = false;
// A spin lock, since signal handlers take it too. Its holders keep the ending signals blocked, so
// a handler never waits for its own thread.
std::atomic_flag gTerminalLock = ATOMIC_FLAG_INIT;

void lockTerminal() {
  while (gTerminalLock.test_and_set(std::memory_order_acquire)) {
  }
}

void unlockTerminal() { gTerminalLock.clear(std::memory_order_release); }

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// Async-signal-safe: the lock, tcsetattr and nothing else.
void restoreAndKeep() {
  lockTerminal();
  if (gTerminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
}

void onEndingSignal(int signal) {
  restoreAndKeep();
  // Then end by the signal as if there were no handler, so the parent learns how the process ended.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  raise(signal);  // delivered when the handler returns and the signal is unblocked
}

void installSignalRestorers() {
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  action.sa_mask = endingSignals();
  for (int signal : kEndingSignals) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) continue;  // started ignoring it (nohup): leave it so
    sigaction(signal, &action, nullptr);
  }
}

// Every switch of the terminal goes through here, with the ending signals held back meanwhile.
// restoreTo is what an ending must put back afterwards; nullptr when settings are the terminal's own.
void switchTerminal(const termios& settings, const termios* restoreTo) {
  sigset_t signals = endingSignals(), previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  lockTerminal();
  if (restoreTo) gSavedTerminal = *restoreTo;
  gTerminalChanged = restoreTo != nullptr;
  tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  unlockTerminal();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
  installSignalRestorers();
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
  sigset_t signals = endingSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  restoreAndKeep();
}
