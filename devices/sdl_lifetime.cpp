// One lock around SDL's starts and stops, and a count of holders: SDL's own reference counts are
// kept per subsystem and without a lock, and SDL_Quit would end a subsystem another device holds.
#include "devices/sdl_lifetime.h"

#include <SDL.h>

#include <mutex>

namespace {

// Written under gSdlLock by whichever thread holds or releases.
std::mutex gSdlLock;
int gSdlHolders = 0;

}  // namespace

bool holdSdl(uint32_t subsystems) {
  std::lock_guard<std::mutex> lock(gSdlLock);
  if (SDL_InitSubSystem(subsystems) != 0) return false;
  ++gSdlHolders;
  return true;
}

void releaseSdl(uint32_t subsystems) {
  std::lock_guard<std::mutex> lock(gSdlLock);
  SDL_QuitSubSystem(subsystems);
  --gSdlHolders;
  // A test that started a subsystem of its own, outside the devices, keeps SDL running too.
  if (gSdlHolders == 0 && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}
