// Bringing the shown frame into the display buffer, and pacing the script's loop.
// The display buffer is the one pixel store both threads touch: the script thread writes it under
// gDisplayLock for one copy; the window thread copies it out under the same lock and uploads its
// own copy, so neither waits longer than one copy.
#pragma once
#include <cstdint>
#include <mutex>

extern std::mutex gDisplayLock;

// Copies the shown frame into the display buffer, bottom row first, then tells the front end
// (shared/front_end.h).
void presentShownFrame();
// screen.flip: when ready, present, then toggle the draw frame.
void flipScreen();
// One step of screen.waitVblankStart: present, then sleep 100 ms if less than 1/60 s has passed
// since the previous step; in the compatibility mode, sleep to the next 1/60 s frame boundary.
void waitVblankStep();
// Copies the display buffer (bottom row first) into out, which holds width * height words.
void copyDisplayBuffer(uint32_t* out);
// Brings out (a copy of the display buffer, width * height words) up to date row by row, reading
// each row once and writing only the rows that differ. Returns the rows written as [*first, *end)
// counted from the bottom; *first == *end when nothing changed.
void updateFromDisplayBuffer(uint32_t* out, int32_t* first, int32_t* end);

// Replaces the display buffer (bottom row first) with in, width * height words, under the lock:
// a picture of the host's own, such as the error screen, shown in place of the script's frame.
// Tells the front end that the picture changed, but not that a presentation happened.
void writeDisplayBuffer(const uint32_t* in);

// Script thread: the frames or the display buffer were written outside a presentation, so the next
// presentation copies even a frame it copied before.
void forgetPresentedFrame();
