// The page's sound device: clips and the track mixed in the program's memory on the page's thread,
// and played through the browser's Web Audio. The page installs it at start-up.
#pragma once
#include "devices/sound_device.h"

extern const SoundDevice kWebSoundDevice;
