// Scripted input: key, mouse and stick events from a text file, fed into the input state after a
// given number of presentations or at a given reading of the virtual clock, as a player would have
// made them. The headless runner's --input and the page's input= read the same file format (the
// headless runner's --help describes it).
#pragma once
#include <cstdint>

// A whole number in C's notation (decimal, 0x hex, leading-0 octal) and nothing after it; false when
// text is not one or lies outside long. The headless runner reads its options' numbers with it too.
bool parseWholeNumber(const char* text, long* out);
// Reads the events of the file name in place of any read before. On failure, one line on standard
// error after program's name says which file and why, or which line is bad; the result is false.
bool readScriptedInput(const char* program, const char* name);
// True when the file held events timed by the virtual clock (@T lines).
bool scriptedInputHasTimedEvents();
// Script thread: feeds the events due once presentations have happened (0: before the script starts).
void feedScriptedInputAtPresentation(long presentations);
// Script thread: feeds the clock-timed events due at the virtual clock's reading milliseconds.
void feedScriptedInputAtClock(int64_t milliseconds);
