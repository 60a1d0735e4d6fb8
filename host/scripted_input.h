// Scripted input: key, mouse and stick events from a text file, fed into the input state after a
// given number of presentations or at a given reading of the virtual clock, as a player would have
// made them. The headless runner's --input and the page's input= read the same file format (the
// headless runner's --help describes it).
#pragma once
#include <cstdint>

// Reads the events of the file name in place of any read before. On failure, one line on standard
// error after program's name says which file and why, or which line is bad; the result is false.
bool readScriptedInput(const char* program, const char* name);
// True when the file held events timed by the virtual clock (@T lines).
bool scriptedInputHasTimedEvents();
// Script thread: feeds the events due once presentations have happened (0: before the script starts).
void feedScriptedInputAtPresentation(long presentations);
// Script thread: feeds the clock-timed events due at the virtual clock's reading milliseconds.
void feedScriptedInputAtClock(int64_t milliseconds);
