// The windowed program's first look at the X display, before the toolkit's own.
#pragma once

// Ends the program with code 1 and one line on standard error when the display (argv's -display
// value, else DISPLAY) cannot be opened; the toolkit's message names neither the display nor a way
// to run without one.
void requireDisplay(int argc, char** argv);
