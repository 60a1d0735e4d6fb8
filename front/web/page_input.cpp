// The page's input, in the window's terms. The page (web/page.js) turns each key into the code the
// window's GLUT gives for it, and each mouse event on the canvas into screen pixels; gamepads come
// in the browser's standard mapping, read once an animation frame, and press console buttons as
// the desktop's gamepads do. Called by the page between the script's turns, never during one.
#include <emscripten.h>

#include <cstdint>
#include <string_view>

#include "shared/console_buttons.h"
#include "host/game_restart.h"
#include "host/input_capture.h"
#include "shared/config.h"
#include "shared/debug_log.h"
#include "shared/input_state.h"
#include "shared/mode_rules.h"

namespace {

// The window's own keys in the handheld mode, which press no button: F3 (the frame rate, which
// the page does not draw), F5 (restart), F11 (fullscreen, which the page does itself) and F12 (a
// screenshot, which the page leaves to the browser).
constexpr int kGlutKeyF3 = 3, kGlutKeyF5 = 5, kGlutKeyF11 = 11, kGlutKeyF12 = 12;

constexpr uint32_t maskOf(const char* method) {
  for (const ConsoleButton& button : kConsoleButtons) {
    if (std::string_view(button.method) == method) return button.mask;
  }
  return 0;
}

// The standard mapping's buttons by index, placed as the desktop's gamepads place them: positions,
// not labels, so south is cross whatever the pad prints on it. Triggers and stick presses hold
// nothing.
constexpr uint32_t kPadButtons[] = {
    maskOf("cross"),  maskOf("circle"), maskOf("square"), maskOf("triangle"),  // south, east, west, north
    maskOf("l"),      maskOf("r"),      0,                0,                   // shoulders, triggers
    maskOf("select"), maskOf("start"),  0,                0,                   // back, start, stick presses
    maskOf("up"),     maskOf("down"),   maskOf("left"),   maskOf("right"),     // the pad's cross
    maskOf("home"),                                                            // the middle button
};
constexpr int kPadButtonCount = sizeof kPadButtons / sizeof kPadButtons[0];

// Half the stick's travel: a stick at rest, or drifting, presses no direction.
constexpr int kDeadZone = 16384;

// What the pads hold, so that they release only what they pressed, beside the keyboard; and the
// stick as last written. The page's one thread writes it.
struct PadState {
  uint32_t held = 0;
  int32_t stickX = 0;
  int32_t stickY = 0;
};

PadState gPads;

bool isWindowKey(int key) {
  return key == kGlutKeyF3 || key == kGlutKeyF5 || key == kGlutKeyF11 || key == kGlutKeyF12;
}

}  // namespace

extern "C" {

// A key pressed (down 1) or released: a character when isSpecial is 0, else a GLUT special key.
EMSCRIPTEN_KEEPALIVE void morvane_key(int code, int isSpecial, int down) {
  if (!isSpecial) {
    if (down) {
      keyboard(static_cast<unsigned char>(code), 0, 0);
    } else {
      keyboardUp(static_cast<unsigned char>(code), 0, 0);
    }
    return;
  }
  if (!down) return specialUp(code, 0, 0);
  if (gHostConfig.displayMode == kHandheldMode && isWindowKey(code)) {
    eventLog(" special () 0x%x.\n", code);
    if (code == kGlutKeyF5) requestGameRestart();
    return;
  }
  special(code, 0, 0);
}

// A mouse button (GLUT's numbers: 0 left, 1 middle, 2 right, 3 and 4 the wheel) at a screen pixel.
EMSCRIPTEN_KEEPALIVE void morvane_mouse_button(int button, int down, int x, int y) {
  processMouse(button, down ? kGlutDown : kGlutUp, x, y);
}

EMSCRIPTEN_KEEPALIVE void morvane_mouse_motion(int x, int y, int dragging) {
  if (dragging) {
    processMouseActiveMotion(x, y);
  } else {
    processMousePassiveMotion(x, y);
  }
}

EMSCRIPTEN_KEEPALIVE void morvane_mouse_entry(int entered) { processMouseEntry(entered); }

// Every pad at once: the buttons held on any, one bit per standard index, and the left stick of
// the pad pushed furthest, each axis -32768 to 32767.
EMSCRIPTEN_KEEPALIVE void morvane_pads(uint32_t buttons, int x, int y) {
  uint32_t now = 0;
  for (int index = 0; index < kPadButtonCount; ++index) {
    if (buttons & (1u << index)) now |= kPadButtons[index];
  }
  if (x < -kDeadZone) now |= maskOf("left");
  if (x > kDeadZone) now |= maskOf("right");
  if (y < -kDeadZone) now |= maskOf("up");
  if (y > kDeadZone) now |= maskOf("down");
  if (const uint32_t pressed = now & ~gPads.held) gLiveButtons.fetch_or(pressed);
  if (const uint32_t released = gPads.held & ~now) gLiveButtons.fetch_and(~released);
  gPads.held = now;
  // The compatibility mode's stick, written only on a change, so an idle pad leaves the stick
  // keys' position alone.
  const int32_t stickX = x >> 8, stickY = y >> 8;
  if (gModeRules.gamepadStickIsAnalog && (stickX != gPads.stickX || stickY != gPads.stickY)) {
    gPads.stickX = stickX;
    gPads.stickY = stickY;
    gAnalogX.store(stickX);
    gAnalogY.store(stickY);
  }
}

}  // extern "C"
