// Input shared between the window thread (writer) and the script thread (reader and clearer).
// Every field is an atomic so each is read and written whole; the fields of one event are not
// updated as one unit, which scripts tolerate.
#pragma once
#include <atomic>
#include <cstdint>

struct InputState {
  std::atomic<int32_t> mouseEventFlag{0};
  std::atomic<int32_t> mouseX{0};
  std::atomic<int32_t> mouseY{0};
  std::atomic<int32_t> mousePressed{0};
  std::atomic<int32_t> keyEventFlag{0};
  std::atomic<uint8_t> keyCode{0};
  std::atomic<uint8_t> keyModifier{0};
};

// Written by the window thread's input callbacks; read by Controls and Input on the script thread.
extern InputState gInput;
extern std::atomic<uint32_t> gLiveButtons;
// The console's analog stick, each axis -128 (left, up) to 127 (right, down), 0 at rest. Written by
// the window thread in the compatibility mode (keys, a gamepad's stick) and by the headless
// runner's input file; read by the compatibility mode's Controls.read. Zeroed by resetInputState.
extern std::atomic<int32_t> gAnalogX;
extern std::atomic<int32_t> gAnalogY;
// Key presses in the window (characters and special keys, every mode) since start-up. Written by
// the window thread; the script thread's error screen waits for it to change.
extern std::atomic<uint32_t> gWindowKeyPresses;

void resetInputState();
