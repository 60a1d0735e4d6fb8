// Fuzz target: the two ways a sound file is read, as an effect (the whole file decoded into
// samples, whatever its format) and as a music track (the decoder that its content chooses opened
// on the bytes), from memory through the engine's own calls, with SDL's dummy driver, which mixes
// without a device.
#include <cstdio>
#include <cstdlib>

#include "devices/sound_device.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // With a display SDL also joins the session bus, whose library keeps memory until SDL quits,
  // which the target never does: the leak check would blame every run for it.
  unsetenv("DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (!soundDevice().open()) {
    std::fprintf(stderr, "fuzz_sound: the sound device would not open\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  soundClipDecodes(data, size);
  soundDevice().trackDecodes(data, size);
  return 0;
}
