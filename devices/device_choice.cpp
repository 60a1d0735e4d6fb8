// Which devices are in use: the build's own, unless a front end installs others. The one place
// that knows which devices this build compiled (CMake compiles the SDL ones only when it found
// their libraries, and says so in these two definitions).
#include "devices/gamepad_device.h"
#include "devices/sound_device.h"

namespace {

#if MORVANE_HAVE_SDL2_MIXER
constexpr const SoundDevice* kBuiltSoundDevice = &kSdlSoundDevice;
#else
constexpr const SoundDevice* kBuiltSoundDevice = &kSilentSoundDevice;
#endif
#if MORVANE_HAVE_SDL2
constexpr const GamepadDevice* kBuiltGamepadDevice = &kSdlGamepadDevice;
#else
constexpr const GamepadDevice* kBuiltGamepadDevice = &kNoGamepadDevice;
#endif

// Written by the install functions on the main thread before the other threads start; read-only
// after. Set before any code runs, so a program or test that installs nothing has the build's own.
const SoundDevice* gSoundDevice = kBuiltSoundDevice;
const GamepadDevice* gGamepadDevice = kBuiltGamepadDevice;

}  // namespace

const SoundDevice* chooseSoundDevice() { return kBuiltSoundDevice; }

void installSoundDevice(const SoundDevice* device) { gSoundDevice = device ? device : kBuiltSoundDevice; }

const SoundDevice& soundDevice() { return *gSoundDevice; }

bool soundClipDecodes(const uint8_t* bytes, size_t size) {
  SoundClip* clip = gSoundDevice->decodeClip(bytes, size);
  gSoundDevice->freeClip(clip);
  return clip != nullptr;
}

const GamepadDevice* chooseGamepadDevice() { return kBuiltGamepadDevice; }

void installGamepadDevice(const GamepadDevice* device) {
  gGamepadDevice = device ? device : kBuiltGamepadDevice;
}

const GamepadDevice& gamepadDevice() { return *gGamepadDevice; }
