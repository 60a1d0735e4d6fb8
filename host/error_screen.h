// The window's picture after a script error: the last frame dimmed, the message and traceback in
// the built-in font on a solid panel, and how to leave on another. Composed on the script thread into the display hand-over,
// so the window shows it like any frame.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

inline constexpr char kLeaveByWindowKey[] = "Press a key or close the window to end.";
inline constexpr char kLeaveByConsoleKey[] = "Press a key in the terminal to end.";

// Lines of at most columns characters: each line of text broken at its last space that leaves at
// least half a line, else cut at columns; tabs become two spaces.
std::vector<std::string> wrapErrorText(const char* text, size_t columns);

// Draws the error screen over the display buffer. Nothing when the screen was never set up or
// memory is short: the terminal still has the error.
void showErrorScreen(const char* message, const char* traceback, const char* howToLeave);
// Returns after the next key press in the window (Esc and closing the window end the process
// themselves).
void waitForWindowKey();
