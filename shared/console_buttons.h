// The handheld console's buttons, once: the Controls method and mask constant of each, its bit in
// the button mask, and the key of the window that stands in for it. Controls registers its
// methods and constants from this table and input capture maps keys through it, so the two cannot
// drift apart. It needs neither Lua nor GLUT, so the window side and the gamepads can use it too.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kNoKey = -1;

struct ConsoleButton {
  const char* method;    // the Controls method that reads the button
  const char* maskName;  // the constant in the Controls table
  uint32_t mask;
  int key;         // the character key that holds it (lower case), or kNoKey
  int specialKey;  // the GLUT special key code that holds it, or kNoKey
};

// In the order of the Controls constants. One key may hold several buttons: space is home, hold
// and note at once.
inline constexpr ConsoleButton kConsoleButtons[] = {
    {"select", "selectMask", 0x1, 'a', kNoKey},
    {"start", "startMask", 0x8, 's', kNoKey},
    {"up", "upMask", 0x10, kNoKey, 101},
    {"right", "rightMask", 0x20, kNoKey, 102},
    {"down", "downMask", 0x40, kNoKey, 103},
    {"left", "leftMask", 0x80, kNoKey, 100},
    {"l", "ltriggerMask", 0x100, 'q', kNoKey},
    {"r", "rtriggerMask", 0x200, 'w', kNoKey},
    {"triangle", "triangleMask", 0x1000, 'r', kNoKey},
    {"circle", "circleMask", 0x2000, 'f', kNoKey},
    {"cross", "crossMask", 0x4000, 'c', kNoKey},
    {"square", "squareMask", 0x8000, 'd', kNoKey},
    {"home", "homeMask", 0x10000, ' ', kNoKey},
    {"hold", "holdMask", 0x20000, ' ', kNoKey},
    {"note", "noteMask", 0x800000, ' ', kNoKey},
};

inline constexpr size_t kConsoleButtonCount = sizeof kConsoleButtons / sizeof kConsoleButtons[0];
