// SDL's lifetime, owned here for every device that uses SDL (the sound device on the script thread,
// the gamepads on the main thread): each holds the subsystems it needs, and SDL itself is quit when
// the last holder lets go, which ends what SDL keeps for the whole library (its session-bus
// connection among it). Compiled only in a build that found SDL2.
#pragma once
#include <cstdint>

// Starts the subsystems (SDL_INIT_* flags) for one more holder; false when SDL cannot, its reason
// then in SDL_GetError on the calling thread. Any thread.
bool holdSdl(uint32_t subsystems);
// Lets go of what one holdSdl that succeeded started. Any thread.
void releaseSdl(uint32_t subsystems);
