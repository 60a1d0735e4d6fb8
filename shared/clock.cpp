// Real and virtual millisecond clocks.
#include "shared/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

static const auto kProcessStart = std::chrono::steady_clock::now();
static std::atomic<bool> gVirtualClockOn{false};
static std::atomic<int64_t> gVirtualMilliseconds{0};

int64_t clockMilliseconds() {
  if (gVirtualClockOn.load(std::memory_order_relaxed)) return gVirtualMilliseconds.load();
  auto elapsed = std::chrono::steady_clock::now() - kProcessStart;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void sleepMilliseconds(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  if (gVirtualClockOn.load(std::memory_order_relaxed)) {
    gVirtualMilliseconds.fetch_add(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void enableVirtualClock() {
  gVirtualMilliseconds.store(0);
  gVirtualClockOn.store(true);
}
