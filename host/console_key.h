// The console key wait after the main script, and the terminal settings it changes, which every
// ending of the process gives back.
#pragma once

// Waits for one key on the console, read without echo. Returns at once when standard input is not
// a terminal, or is one whose foreground this process is not (a job started in the background).
// stopWaiting, when given, is asked every few milliseconds: once it says true the wait ends
// without reading a key, and the result is false (the window's restart uses it).
bool consoleKeyWait(bool (*stopWaiting)());
// False when consoleKeyWait would return at once.
bool consoleKeyWaits();
// Puts the terminal's settings back if the key wait changed them, and keeps them so: no later
// switch of the key wait can follow. For the ending of the process only; never returns the
// terminal to the key wait.
void releaseConsoleForEnd();
