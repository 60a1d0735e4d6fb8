// The shared input records.
#include "shared/input_state.h"

// Defines the atomics that carry input between threads, and clears the event and stick state.
InputState gInput;
std::atomic<uint32_t> gLiveButtons{0};
std::atomic<int32_t> gAnalogX{0};
std::atomic<int32_t> gAnalogY{0};
std::atomic<uint32_t> gWindowKeyPresses{0};

// gLiveButtons and gWindowKeyPresses are not touched, so the key count keeps running.
void resetInputState() {
  gInput.mouseEventFlag = 0;
  gInput.mouseX = 0;
  gInput.mouseY = 0;
  gInput.mousePressed = 0;
  gInput.keyEventFlag = 0;
  gInput.keyCode = 0;
  gInput.keyModifier = 0;
  gAnalogX = 0;
  gAnalogY = 0;
}
