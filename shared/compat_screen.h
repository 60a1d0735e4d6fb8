// What the compatibility mode shows over the game's frames: a frames-per-second counter drawn over
// a presented frame, and the pictures of its dialogs. Script thread only.
#pragma once
#include <cstdint>

#include "draw/surface.h"

// Puts the counter into every presentation of the game's frames; it counts them from then on.
void installFrameCounter();
// Whether it is installed; and taking it out again, for a state opened only to be looked at.
bool frameCounterInstalled();
void removeFrameCounter();
// Called at each presentation, under gDisplayLock, after the copy when there was one: once the
// counter is installed, counts the presentation and, when one was requested, draws the counter at
// the top-left corner of the display buffer (bottom row first) and returns true.
bool drawFrameCounter(uint32_t* displayBuffer, int32_t width, int32_t height);
// The next presentation of a game's frame carries the counter. nowMilliseconds is the clock's
// reading: at least a second after the last measurement, the figure becomes the presentations
// per second since then.
void requestFrameCounter(int64_t nowMilliseconds);
// The figure the counter shows: 0 until a second has been measured.
int32_t frameCounterFigure();

// The picture last presented, top row first, into a surface of the screen's size.
void readPresentedPicture(Surface* out);
// Presents a picture of the screen's size in place of the game's frame; the front end is told as
// after any presentation, so the headless runner counts it and feeds its events.
void presentPicture(const Surface* picture);
