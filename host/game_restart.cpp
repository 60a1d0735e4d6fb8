// F5's restart. The window thread only sets a flag; the script thread's count hook sees it within
// a few thousand instructions, even in a loop that never calls back into the host, and raises.
// Where no hook can reach (a long call into C, a finaliser, which runs with hooks off), a watch
// restarts the whole program instead.
#include "host/game_restart.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
#include <lua.h>
}

#include "draw/surface.h"
#include "host/detached_thread.h"
#include "host/process_end.h"
#include "shared/input_state.h"
#include "shared/presentation.h"

namespace {

std::atomic<bool> gRestartEnabled{false};
std::atomic<bool> gRestartWanted{false};
// Written at start-up before the script thread exists; read by the script thread.
std::string gStartFolder;

// Often enough that a request is answered at once, rarely enough to cost nothing measurable.
constexpr int kHookInterval = 1000;
// How long the game has to start again before the whole program does.
constexpr auto kRestartGrace = std::chrono::seconds(1);

// The watch's view of requests: guarded by gWatchLock, counted so that a request that arrives
// just as the previous one is taken gets a grace of its own.
std::mutex gWatchLock;
std::condition_variable gWatchWake;
uint64_t gRequestsMade = 0;
uint64_t gRequestsTaken = 0;

// The base library's xpcall, the same C function in every state, and the running game's state
// from its creation until just before it is closed. Script thread only.
lua_CFunction gXpcall = nullptr;
lua_State* gGameState = nullptr;

int passErrorOn(lua_State* L) {
  lua_settop(L, 1);
  return 1;
}

// The restart's error runs the message handler of every xpcall it unwinds, with hooks off (it
// comes from a hook): a handler that waits for Start would hold the restart for good, and one
// that reports the error would show "game restarting" as the game's own. Each xpcall on this
// thread's stack gets a handler that passes the error on instead. The handler is the first value
// in xpcall's own frame, and Lua looks it up there when the error is raised.
void bypassMessageHandlers(lua_State* L) {
  if (!gXpcall) return;
  lua_pushcfunction(L, passErrorOn);
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "f", &ar)) continue;
    const bool isXpcall = lua_tocfunction(L, -1) == gXpcall;
    lua_pop(L, 1);
    if (!isXpcall) continue;
    lua_pushvalue(L, -1);
    if (!lua_setlocal(L, &ar, 1)) lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

void restartHook(lua_State* L, lua_Debug*) {
  if (!gRestartWanted.load()) return;
  // From now on every instruction raises again: a script's pcall catches one error, but the
  // instruction after it, in the function that called pcall, raises past it.
  lua_sethook(L, restartHook, LUA_MASKCOUNT, 1);
  bypassMessageHandlers(L);
  lua_pushliteral(L, "game restarting");
  lua_error(L);
}

// A script blocked in a long call, or looping where hooks are off, would keep the game from
// starting again until it is done, if ever.
void watchRestarts() {
  std::unique_lock<std::mutex> lock(gWatchLock);
  for (;;) {
    gWatchWake.wait(lock, [] { return gRequestsMade != gRequestsTaken; });
    const uint64_t taken = gRequestsTaken;
    if (!gWatchWake.wait_for(lock, kRestartGrace, [taken] { return gRequestsTaken != taken; })) {
      lock.unlock();
      restartProgram();
    }
  }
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
  // Without the watch (no thread could be made, or a page, which has none), F5 still restarts
  // every game whose script the hook reaches.
  startDetachedThread(watchRestarts);
  gRestartEnabled.store(true);
}

void requestGameRestart() {
  if (!gRestartEnabled.load()) return;
  std::lock_guard<std::mutex> hold(gWatchLock);
  if (gRestartWanted.exchange(true)) return;  // the request waiting already has its grace running
  ++gRequestsMade;
  gWatchWake.notify_one();
}

void installRestartHook(lua_State* L) {
  if (!gRestartEnabled.load()) return;
  lua_getglobal(L, "xpcall");
  gXpcall = lua_tocfunction(L, -1);
  lua_pop(L, 1);
  lua_sethook(L, restartHook, LUA_MASKCOUNT, kHookInterval);
  gGameState = L;
}

void forgetRestartHook(lua_State* L) {
  if (gGameState == L) gGameState = nullptr;
}

void hurryGameRestart() {
  if (gGameState && gRestartWanted.load()) lua_sethook(gGameState, restartHook, LUA_MASKCOUNT, 1);
}

bool gameRestartPending() { return gRestartWanted.load(); }

bool takeGameRestart() {
  {
    std::lock_guard<std::mutex> hold(gWatchLock);
    if (!gRestartWanted.exchange(false)) return false;
    ++gRequestsTaken;
    gWatchWake.notify_one();
  }
  // The compatibility mode's currentDirectory may have moved the process elsewhere.
  if (!gStartFolder.empty() && chdir(gStartFolder.c_str()) != 0) {
    // The folder is gone: the game restarts where it is, and finds out for itself what is missing.
  }
  resetInputState();
  resetGameScreen();
  return true;
}
