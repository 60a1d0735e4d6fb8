// F5's restart. The window thread only sets a flag; the script thread's count hook sees it within
// a few thousand instructions, even in a loop that never calls back into the host, and raises.
#include "host/game_restart.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
#include <lua.h>
}

#include "draw/surface.h"
#include "shared/input_state.h"
#include "shared/presentation.h"

namespace {

std::atomic<bool> gRestartEnabled{false};
std::atomic<bool> gRestartWanted{false};
// Written at start-up before the script thread exists; read by the script thread.
std::string gStartFolder;

// Often enough that a request is answered at once, rarely enough to cost nothing measurable.
constexpr int kHookInterval = 1000;

void restartHook(lua_State* L, lua_Debug*) {
  if (!gRestartWanted.load()) return;
  // From now on every instruction raises again: a script's pcall catches one error, but the
  // instruction after it, in the function that called pcall, raises past it.
  lua_sethook(L, restartHook, LUA_MASKCOUNT, 1);
  lua_pushliteral(L, "game restarting");
  lua_error(L);
}

// The state a game starts with: both frames and the picture black, nothing latched. Only the
// script thread draws, so the frames need no lock; the display buffer is shared and does.
void resetGameScreen() {
  if (!gScreen.ready) return;
  const size_t frameWords = static_cast<size_t>(gScreen.stride) * static_cast<size_t>(gScreen.height);
  std::memset(gScreen.frameStore, 0, 2 * frameWords * sizeof(ColorWord));
  gScreen.drawFrameSelector = 0;
  forgetPresentedFrame();
  presentShownFrame();
}

}  // namespace

void enableGameRestart() {
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof folder)) gStartFolder = folder;
  gRestartEnabled.store(true);
}

void requestGameRestart() {
  if (gRestartEnabled.load()) gRestartWanted.store(true);
}

void installRestartHook(lua_State* L) {
  if (gRestartEnabled.load()) lua_sethook(L, restartHook, LUA_MASKCOUNT, kHookInterval);
}

bool gameRestartPending() { return gRestartWanted.load(); }

bool takeGameRestart() {
  if (!gRestartWanted.exchange(false)) return false;
  // The compatibility mode's currentDirectory may have moved the process elsewhere.
  if (!gStartFolder.empty() && chdir(gStartFolder.c_str()) != 0) {
    // The folder is gone: the game restarts where it is, and finds out for itself what is missing.
  }
  resetInputState();
  resetGameScreen();
  return true;
}
