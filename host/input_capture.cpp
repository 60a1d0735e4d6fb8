// The window's keyboard and mouse callbacks: console buttons in the handheld mode, latched raw
// events in the desktop modes. They run on the window thread; every write is one atomic store.
#include "host/input_capture.h"

#include <cstdint>

#include "shared/debug_log.h"
#include "shared/config.h"
#include "shared/input_state.h"
#include "host/process_end.h"

namespace {

struct KeyButton {
  uint32_t mask;
  int key;
};

// Scanned to the end: one key may drive several buttons (space is home, hold and note at once).
constexpr KeyButton kKeyboardButtons[] = {
    {0x1, 'a'},      {0x8, 's'},      {0x100, 'q'},      {0x200, 'w'},
    {0x1000, 'r'},   {0x2000, 'f'},   {0x4000, 'c'},     {0x8000, 'd'},
    {0x10000, ' '},  {0x20000, ' '},  {0x800000, ' '},
};

constexpr KeyButton kSpecialButtons[] = {
    {0x10, 101},  // up
    {0x20, 102},  // right
    {0x40, 103},  // down
    {0x80, 100},  // left
};

constexpr int kEscape = 27;

bool handheldMode() { return gHostConfig.displayMode == kHandheldMode; }

template <size_t N>
uint32_t buttonsForKey(const KeyButton (&table)[N], int key) {
  uint32_t mask = 0;
  for (const KeyButton& entry : table) {
    if (entry.key == key) mask |= entry.mask;
  }
  return mask;
}

void latchKey(int key) {
  gInput.keyCode.store(static_cast<uint8_t>(key & 0xFF));
  gInput.keyModifier.store(0);
  gInput.keyEventFlag.store(1);
}

}  // namespace

void keyboard(unsigned char key, int, int) {
  debugLog(" keyboard () 0x%x.\n", key);
  if (!handheldMode()) {
    latchKey(key);
    return;
  }
  // Ends at once, with the script thread still running: endProcess runs no exit handlers.
  if (key == kEscape) endProcess(0);
  gLiveButtons.fetch_or(buttonsForKey(kKeyboardButtons, key));
}

void keyboardUp(unsigned char key, int, int) {
  debugLog(" keyboardUp () 0x%x.\n", key);
  if (!handheldMode()) return;
  gLiveButtons.fetch_and(~buttonsForKey(kKeyboardButtons, key));
}

void special(int key, int, int) {
  debugLog(" special () 0x%x.\n", key);
  if (!handheldMode()) {
    latchKey(key);
    return;
  }
  gLiveButtons.fetch_or(buttonsForKey(kSpecialButtons, key));
}

void specialUp(int key, int, int) {
  debugLog(" specialUp () 0x%x.\n", key);
  if (!handheldMode()) return;
  gLiveButtons.fetch_and(~buttonsForKey(kSpecialButtons, key));
}

void processMouse(int button, int state, int x, int y) {
  debugLog(" processMouse (%d, %d, %d, %d). \n", button, state, x, y);
  if (handheldMode() || state != kGlutDown) return;
  gInput.mouseX.store(x);
  gInput.mouseY.store(y);
  gInput.mousePressed.store(1);
  gInput.mouseEventFlag.store(1);
}

void processMouseActiveMotion(int x, int y) {
  debugLog(" processMouseActiveMotion (%d, %d). \n", x, y);
}

// Only a move that changes both coordinates is latched: scripts have always seen a purely
// horizontal or vertical move as no event.
void processMousePassiveMotion(int x, int y) {
  debugLog(" processMousePassiveMotion (%d, %d). \n", x, y);
  if (handheldMode()) return;
  if (x == gInput.mouseX.load() || y == gInput.mouseY.load()) return;
  gInput.mouseX.store(x);
  gInput.mouseY.store(y);
  gInput.mousePressed.store(0);
  gInput.mouseEventFlag.store(1);
}

void processMouseEntry(int state) {
  debugLog(" processMouseEntry (%d). \n", state);
}
