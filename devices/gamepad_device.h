// Gamepads as the handheld console's buttons and stick, written into the shared input state
// (shared/input_state.h) like key presses, by a device of one small record. A build has the
// no-gamepads device and, when it found SDL2, SDL's; chooseGamepadDevice picks between them, and a
// front end may install a device of its own (a browser page's, over the page's gamepads) instead.
#pragma once

// Every member is set.
struct GamepadDevice {
  // For messages and tests: "SDL2", "none".
  const char* name = nullptr;
  // True when the device reads gamepads at all.
  bool (*available)() = nullptr;
  // Starts reading: every gamepad plugged in, now or later, presses console buttons; when
  // gModeRules says so (read once, here) the left stick is the console's stick too. False when
  // the device cannot start; the game runs on the keyboard then. Main thread, after
  // chooseModeRules.
  bool (*start)() = nullptr;
  // Stops reading and lets go of the buttons its gamepads held. For tests; the programs end
  // without it.
  void (*stop)() = nullptr;
};

// The devices of this room: the no-gamepads one in every build, SDL's only in a build that found
// SDL2 (chooseGamepadDevice knows which).
extern const GamepadDevice kNoGamepadDevice;
extern const GamepadDevice kSdlGamepadDevice;

// The build's own device: SDL's when the build has it, else the no-gamepads one.
const GamepadDevice* chooseGamepadDevice();
// Makes device the one in use (nullptr: the build's own again); chooseGamepadDevice's until a
// front end installs another. On the main thread while no device is started.
void installGamepadDevice(const GamepadDevice* device);
// The device in use.
const GamepadDevice& gamepadDevice();
