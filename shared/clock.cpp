// Real and virtual millisecond clocks.
#include "shared/clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "shared/front_end.h"

static const auto kProcessStart = std::chrono::steady_clock::now();
static std::atomic<bool> gVirtualClockOn{false};
static std::atomic<int64_t> gVirtualMilliseconds{kVirtualClockStart};
static std::atomic<int32_t> gReadingStep{kVirtualReadingStep};
// Set by a reading, cleared by a sleep: only a reading right after another one moves the clock, so
// a sleep of n milliseconds still reads as exactly n.
static std::atomic<bool> gReadSinceSleep{false};
// Set by a read of input, cleared by a clock reading and a sleep: only an input read right after
// another one moves the clock, so a loop that also reads a timer or sleeps keeps the times it had.
static std::atomic<bool> gInputReadLast{false};

static int64_t readVirtualClock() {
  gInputReadLast.store(false);
  int64_t now = gVirtualMilliseconds.load();
  if (gReadSinceSleep.exchange(true)) {
    const int32_t step = gReadingStep.load(std::memory_order_relaxed);
    now = gVirtualMilliseconds.fetch_add(step) + step;
  }
  if (gFrontEnd.clockAdvanced) gFrontEnd.clockAdvanced(now);
  return now;
}

// A reading of the real clock; a script that reads it in a loop may be waiting for time that only
// passes when its thread lets the page run (FrontEnd::idle).
static std::chrono::steady_clock::duration readRealClock() {
  if (gFrontEnd.idle) gFrontEnd.idle(0);
  return std::chrono::steady_clock::now() - kProcessStart;
}

int64_t clockMilliseconds() {
  if (gVirtualClockOn.load(std::memory_order_relaxed)) return readVirtualClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(readRealClock()).count();
}

void noteInputRead() {
  if (!gVirtualClockOn.load(std::memory_order_relaxed)) {
    // A loop that waits for a button sees a press only once the page has had its turn.
    if (gFrontEnd.idle) gFrontEnd.idle(0);
    return;
  }
  if (!gInputReadLast.exchange(true)) return;
  const int32_t step = gReadingStep.load(std::memory_order_relaxed);
  const int64_t now = gVirtualMilliseconds.fetch_add(step) + step;
  if (gFrontEnd.clockAdvanced) gFrontEnd.clockAdvanced(now);
}

void sleepMilliseconds(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  if (gVirtualClockOn.load(std::memory_order_relaxed)) {
    const int64_t now = gVirtualMilliseconds.fetch_add(milliseconds) + milliseconds;
    gReadSinceSleep.store(false);
    gInputReadLast.store(false);
    if (gFrontEnd.clockAdvanced) gFrontEnd.clockAdvanced(now);
    return;
  }
  if (gFrontEnd.idle) return gFrontEnd.idle(int64_t{milliseconds} * 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t clockMicroseconds() {
  if (gVirtualClockOn.load(std::memory_order_relaxed)) return readVirtualClock() * 1000;
  return std::chrono::duration_cast<std::chrono::microseconds>(readRealClock()).count();
}

void sleepUntilMicroseconds(int64_t deadline) {
  if (gVirtualClockOn.load(std::memory_order_relaxed)) {
    const int64_t wholeMilliseconds = deadline / 1000 + (deadline % 1000 > 0 ? 1 : 0);
    const int64_t ahead = wholeMilliseconds - gVirtualMilliseconds.load();
    if (ahead > 0) sleepMilliseconds(static_cast<int32_t>(ahead < INT32_MAX ? ahead : INT32_MAX));
    return;
  }
  // Until a point of the steady clock, not for a count of milliseconds: nothing is rounded.
  const auto until = kProcessStart + std::chrono::microseconds(deadline);
  if (gFrontEnd.idle) {
    const auto ahead = std::chrono::ceil<std::chrono::microseconds>(until - std::chrono::steady_clock::now()).count();
    if (ahead > 0) gFrontEnd.idle(ahead);
    return;
  }
  std::this_thread::sleep_until(until);
}

void enableVirtualClock(int32_t readingStep) {
  gVirtualMilliseconds.store(kVirtualClockStart);
  gReadingStep.store(readingStep < 0 ? 0 : readingStep);
  gReadSinceSleep.store(false);
  gInputReadLast.store(false);
  gVirtualClockOn.store(true);
}
