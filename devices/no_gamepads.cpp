// The gamepad device of a build without SDL2: the keyboard is the only controller.
#include "devices/gamepad_device.h"

namespace {

bool noGamepads() { return false; }
void stopNothing() {}

}  // namespace

const GamepadDevice kNoGamepadDevice{
    .name = "none",
    .available = noGamepads,
    .start = noGamepads,
    .stop = stopNothing,
};
