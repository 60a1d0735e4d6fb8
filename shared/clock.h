// The millisecond clock of real elapsed time since start, and sleeps. With the virtual clock on
// (headless runner), sleeps advance the clock instead of waiting, so runs are fast and repeatable.
#pragma once
#include <cstdint>

// Milliseconds since the process started (or the virtual clock's reading).
int64_t clockMilliseconds();
void sleepMilliseconds(int32_t milliseconds);
void enableVirtualClock();
