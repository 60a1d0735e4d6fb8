// The millisecond clock of real elapsed time since start, and sleeps. With the virtual clock on
// (headless runner), sleeps advance the clock instead of waiting, so runs are fast and repeatable,
// and every reading and sleep tells the front end the new reading (FrontEnd::clockAdvanced). On the
// real clock, a front end whose script shares its thread (the page) is given the readings and the
// sleeps instead (FrontEnd::idle).
#pragma once
#include <cstdint>

// The virtual clock's first reading, as a process that has been running a moment would read: a
// Timer started at reading 0 counts as stopped, so a clock starting at 0 stopped every Timer
// made before the first sleep.
constexpr int64_t kVirtualClockStart = 1000;
// What a reading that follows another reading, with no sleep between them, adds to the virtual
// clock by default: a script that busy-waits on a Timer sees time pass, and a run stays repeatable.
constexpr int32_t kVirtualReadingStep = 1;

// Milliseconds since the process started (or the virtual clock's reading).
int64_t clockMilliseconds();
void sleepMilliseconds(int32_t milliseconds);
// Microseconds since the process started, for pacing that whole milliseconds cannot hold steady;
// with the virtual clock on, its reading (a reading as clockMilliseconds makes) times 1000.
int64_t clockMicroseconds();
// Sleeps until clockMicroseconds() would read at least deadline; returns at once when it already
// does. The virtual clock moves to the first whole millisecond at or after the deadline, so
// deadlines that fall between milliseconds still add up exactly over many sleeps.
void sleepUntilMicroseconds(int64_t deadline);
// With the virtual clock on, a read of the buttons, keys or mouse right after another such read,
// with no clock reading or sleep between, moves the clock as a reading after a reading does: a
// script that busy-waits on input alone sees time pass, and input scheduled by the clock arrives.
// Nothing on the real clock.
void noteInputRead();
// readingStep: milliseconds added by a reading that follows another with no sleep between; 0 keeps
// the clock still between sleeps.
void enableVirtualClock(int32_t readingStep);
