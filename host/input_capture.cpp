// The window's keyboard and mouse callbacks: console buttons in the handheld mode, latched raw
// events in the desktop modes. They run on the window thread; every write is one atomic store.
#include "host/input_capture.h"

#include <cstdint>

#include "shared/console_buttons.h"
#include "shared/config.h"
#include "shared/debug_log.h"
#include "shared/input_state.h"
#include "shared/typed_keys.h"
#include "shared/mode_rules.h"
#include "host/process_end.h"

namespace {

constexpr int kEscape = 27;

bool handheldMode() { return gHostConfig.displayMode == kHandheldMode; }

// Every matching entry counts: one key may hold several buttons.
uint32_t buttonsForKey(int key) {
  uint32_t mask = 0;
  for (const ConsoleButton& button : kConsoleButtons) {
    if (button.key == key) mask |= button.mask;
  }
  return mask;
}

uint32_t buttonsForSpecialKey(int key) {
  uint32_t mask = 0;
  for (const ConsoleButton& button : kConsoleButtons) {
    if (button.specialKey == key) mask |= button.mask;
  }
  return mask;
}

// A key pressed in lower case and released while Shift (or Caps Lock) is on arrives as an upper-case
// release; matched as it came, it would leave its button held with no key down.
int lowerCaseLetter(int key) { return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key; }

// The compatibility mode's stick keys, i/j/k/l for up, left, down and right, as bits of the keys
// held now. Only the thread that delivers input events touches it.
constexpr uint32_t kStickUp = 1, kStickLeft = 2, kStickDown = 4, kStickRight = 8;
uint32_t gStickKeys = 0;

uint32_t stickKeyBit(int key) {
  switch (key) {
    case 'i': return kStickUp;
    case 'j': return kStickLeft;
    case 'k': return kStickDown;
    case 'l': return kStickRight;
    default: return 0;
  }
}

// Full deflection while one key of the axis is held; both, or neither, leave it at rest.
int32_t stickAxis(bool low, bool high) { return low == high ? 0 : low ? -128 : 127; }

void moveStick(int key, bool down) {
  const uint32_t bit = stickKeyBit(key);
  if (!bit) return;
  gStickKeys = down ? gStickKeys | bit : gStickKeys & ~bit;
  gAnalogX.store(stickAxis(gStickKeys & kStickLeft, gStickKeys & kStickRight));
  gAnalogY.store(stickAxis(gStickKeys & kStickUp, gStickKeys & kStickDown));
}

void latchKey(int key) {
  gInput.keyCode.store(static_cast<uint8_t>(key & 0xFF));
  gInput.keyModifier.store(0);
  gInput.keyEventFlag.store(1);
}

}  // namespace

void keyboard(unsigned char key, int, int) {
  eventLog(" keyboard () 0x%x.\n", key);
  gWindowKeyPresses.fetch_add(1);
  // The compatibility mode's dialogs read typed characters too; the default mode keeps none.
  if (gModeRules.windowKeysAsConsole) pushTypedKey(key);
  if (!handheldMode()) {
    latchKey(key);
    return;
  }
  // Ends at once, with the script thread still running: endProcess runs no exit handlers.
  if (key == kEscape) endProcess(0);
  // Hook: the compatibility mode presses letters whatever Shift and Caps Lock say, and moves the
  // stick; the default mode's presses keep their case, so an upper-case letter holds no button.
  if (gModeRules.windowKeysAsConsole) {
    const int letter = lowerCaseLetter(key);
    moveStick(letter, true);
    gLiveButtons.fetch_or(buttonsForKey(letter));
    return;
  }
  gLiveButtons.fetch_or(buttonsForKey(key));
}

void keyboardUp(unsigned char key, int, int) {
  eventLog(" keyboardUp () 0x%x.\n", key);
  if (!handheldMode()) return;
  // Hook: the compatibility mode's stick keys let go too.
  if (gModeRules.windowKeysAsConsole) moveStick(lowerCaseLetter(key), false);
  gLiveButtons.fetch_and(~buttonsForKey(lowerCaseLetter(key)));
}

void special(int key, int, int) {
  eventLog(" special () 0x%x.\n", key);
  gWindowKeyPresses.fetch_add(1);
  if (!handheldMode()) {
    latchKey(key);
    return;
  }
  gLiveButtons.fetch_or(buttonsForSpecialKey(key));
}

void specialUp(int key, int, int) {
  eventLog(" specialUp () 0x%x.\n", key);
  if (!handheldMode()) return;
  gLiveButtons.fetch_and(~buttonsForSpecialKey(key));
}

void processMouse(int button, int state, int x, int y) {
  eventLog(" processMouse (%d, %d, %d, %d). \n", button, state, x, y);
  if (handheldMode() || state != kGlutDown) return;
  gInput.mouseX.store(x);
  gInput.mouseY.store(y);
  gInput.mousePressed.store(1);
  gInput.mouseEventFlag.store(1);
}

void processMouseActiveMotion(int x, int y) {
  eventLog(" processMouseActiveMotion (%d, %d). \n", x, y);
}

// Only a move that changes both coordinates is latched: scripts have always seen a purely
// horizontal or vertical move as no event.
void processMousePassiveMotion(int x, int y) {
  eventLog(" processMousePassiveMotion (%d, %d). \n", x, y);
  if (handheldMode()) return;
  if (x == gInput.mouseX.load() || y == gInput.mouseY.load()) return;
  gInput.mouseX.store(x);
  gInput.mouseY.store(y);
  gInput.mousePressed.store(0);
  gInput.mouseEventFlag.store(1);
}

void processMouseEntry(int state) {
  eventLog(" processMouseEntry (%d). \n", state);
}
