// The page's gamepads as a gamepad device (devices/gamepad_device.h): the page reads them through
// the browser once an animation frame and hands them over (front/web/page_input.cpp).
#pragma once
#include "devices/gamepad_device.h"

extern const GamepadDevice kPageGamepadDevice;
