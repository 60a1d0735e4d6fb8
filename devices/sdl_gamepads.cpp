// The gamepad device through SDL2's game-controller database. One thread polls every open
// controller a few hundred times a second and turns its changes into presses and releases of
// console buttons, so the keyboard and the pads hold buttons side by side: each releases only what
// it pressed. Compiled only in a build that found SDL2.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "devices/gamepad_device.h"
#include "devices/sdl_lifetime.h"
#include "shared/console_buttons.h"
#include "shared/input_state.h"
#include "shared/mode_rules.h"

namespace {

constexpr uint32_t maskOf(const char* method) {
  for (const ConsoleButton& button : kConsoleButtons) {
    if (std::string_view(button.method) == method) return button.mask;
  }
  return 0;
}

struct PadButton {
  SDL_GameControllerButton button;
  uint32_t mask;
};

// Positions, not labels: south is cross whatever the pad prints on it.
constexpr PadButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, maskOf("cross")},
    {SDL_CONTROLLER_BUTTON_B, maskOf("circle")},
    {SDL_CONTROLLER_BUTTON_X, maskOf("square")},
    {SDL_CONTROLLER_BUTTON_Y, maskOf("triangle")},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, maskOf("l")},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, maskOf("r")},
    {SDL_CONTROLLER_BUTTON_START, maskOf("start")},
    {SDL_CONTROLLER_BUTTON_BACK, maskOf("select")},
    {SDL_CONTROLLER_BUTTON_GUIDE, maskOf("home")},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, maskOf("up")},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, maskOf("right")},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, maskOf("down")},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, maskOf("left")},
};

// Half the stick's travel: a stick at rest, or drifting, presses no direction.
constexpr int kDeadZone = 16384;
// A pad is read every 4 ms, well within a 60 Hz frame. With none plugged in, only plugging in is
// watched for, and less often: that wake-up cost a light game's process a percent of a core.
constexpr int kPollMilliseconds = 4;
constexpr int kIdlePollMilliseconds = 50;

std::thread gThread;
std::atomic<bool> gStopping{false};

SDL_JoystickID instanceOf(SDL_GameController* pad) {
  return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

// -32768..32767 to the console's -128..127.
int32_t consoleAxis(int value) { return static_cast<int32_t>(value >> 8); }

void pollGamepads(bool compat) {
  std::vector<SDL_GameController*> pads;
  uint32_t held = 0;
  int32_t stickX = 0, stickY = 0;
  while (!gStopping.load()) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_CONTROLLERDEVICEADDED) {
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
          std::fprintf(stderr, "morvane: gamepad connected: %s\n", SDL_GameControllerName(pad));
          pads.push_back(pad);
        }
      } else if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
        for (size_t i = 0; i < pads.size(); ++i) {
          if (instanceOf(pads[i]) != event.cdevice.which) continue;
          SDL_GameControllerClose(pads[i]);
          pads.erase(pads.begin() + static_cast<std::ptrdiff_t>(i));
          std::fprintf(stderr, "morvane: gamepad disconnected\n");
          break;
        }
      }
    }
    uint32_t now = 0;
    int x = 0, y = 0;
    for (SDL_GameController* pad : pads) {
      for (const PadButton& entry : kPadButtons) {
        if (SDL_GameControllerGetButton(pad, entry.button)) now |= entry.mask;
      }
      // With several pads, the stick pushed furthest leads.
      const int padX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
      const int padY = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
      // A corner's squared length, 2^31, does not fit in an int.
      auto length = [](int64_t a, int64_t b) { return a * a + b * b; };
      if (length(padX, padY) > length(x, y)) {
        x = padX;
        y = padY;
      }
    }
    if (x < -kDeadZone) now |= maskOf("left");
    if (x > kDeadZone) now |= maskOf("right");
    if (y < -kDeadZone) now |= maskOf("up");
    if (y > kDeadZone) now |= maskOf("down");
    if (const uint32_t pressed = now & ~held) gLiveButtons.fetch_or(pressed);
    if (const uint32_t released = held & ~now) gLiveButtons.fetch_and(~released);
    held = now;
    // Written only on a change, so an idle pad leaves the stick keys' position alone.
    if (compat && (consoleAxis(x) != stickX || consoleAxis(y) != stickY)) {
      stickX = consoleAxis(x);
      stickY = consoleAxis(y);
      gAnalogX.store(stickX);
      gAnalogY.store(stickY);
    }
    SDL_Delay(pads.empty() ? kIdlePollMilliseconds : kPollMilliseconds);
  }
  if (held) gLiveButtons.fetch_and(~held);
  if (compat && (stickX != 0 || stickY != 0)) {
    gAnalogX.store(0);
    gAnalogY.store(0);
  }
  for (SDL_GameController* pad : pads) SDL_GameControllerClose(pad);
}

bool gamepadsAvailable() { return true; }

bool startGamepads() {
  if (gThread.joinable()) return true;
  // SDL would turn SIGINT and SIGTERM into events nobody reads; the console's own endings must
  // keep them. Without video, background events are all there is.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (!holdSdl(SDL_INIT_GAMECONTROLLER)) {
    std::fprintf(stderr, "morvane: no gamepads: %s\n", SDL_GetError());
    return false;
  }
  gStopping.store(false);
  try {
    gThread = std::thread(pollGamepads, gModeRules.gamepadStickIsAnalog);
  } catch (...) {
    releaseSdl(SDL_INIT_GAMECONTROLLER);
    return false;
  }
  return true;
}

void stopGamepads() {
  if (!gThread.joinable()) return;
  gStopping.store(true);
  gThread.join();
  releaseSdl(SDL_INIT_GAMECONTROLLER);
}

}  // namespace

const GamepadDevice kSdlGamepadDevice{
    .name = "SDL2",
    .available = gamepadsAvailable,
    .start = startGamepads,
    .stop = stopGamepads,
};
