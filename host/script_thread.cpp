// The script environment and the script thread's life: run, report, close, wait for a key, end.
#include "host/script_thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/binding.h"
#include "api/failed_load.h"
#include "api/globals_api.h"
#include "api/modules.h"
#include "host/compat_hint.h"
#include "host/console_key.h"
#include "host/error_screen.h"
#include "host/game_restart.h"
#include "host/host_config.h"
#include "host/process_end.h"
#include "shared/input_state.h"
#include "shared/mode_rules.h"

// What the script globals borrow from the host.
static const ScriptHostServices kHostServices{endProcess};

lua_State* createScriptEnvironment() {
  lua_State* L = luaL_newstate();
  if (!L) return nullptr;
  luaL_openlibs(L);
  openScriptGlobals(L, &kHostServices);
  openScriptModules(L);
  installRestartHook(L);
  return L;
}

namespace {

// The registry slot of the last error's traceback; its address is the key.
const char kTracebackKey[] = "morvane.traceback";

// Lua's own traceback layout: the first levels, "...", then the last ones, so an endless
// recursion gives a screenful and not twenty thousand lines.
constexpr int kFirstLevels = 11, kLastLevels = 10;

void pushLevelLine(lua_State* L, lua_Debug* ar) {
  lua_getinfo(L, "Snl", ar);
  lua_pushfstring(L, "\n\t%s:", ar->short_src);
  if (ar->currentline > 0) lua_pushfstring(L, "%d:", ar->currentline);
  if (*ar->namewhat != '\0') {
    lua_pushfstring(L, " in function '%s'", ar->name);
  } else if (*ar->what == 'm') {
    lua_pushliteral(L, " in main chunk");
  } else if (*ar->what == 'C' || *ar->what == 't') {
    lua_pushliteral(L, " ?");
  } else {
    lua_pushfstring(L, " in function <%s:%d>", ar->short_src, ar->linedefined);
  }
}

// Run through lua_cpcall from the message handler: level 0 is this function, 1 the handler, 2
// the function that raised the error.
int storeTraceback(lua_State* L) {
  constexpr int kRaisingLevel = 2;
  const int base = lua_gettop(L);
  lua_pushliteral(L, "stack traceback:");
  lua_Debug ar;
  int level = kRaisingLevel;
  for (int shown = 0; lua_getstack(L, level, &ar); ++level, ++shown) {
    // More than kLastLevels after this one: skip to the last kLastLevels.
    if (shown == kFirstLevels && lua_getstack(L, level + kLastLevels + 1, &ar)) {
      lua_pushliteral(L, "\n\t...");
      ++level;
      while (lua_getstack(L, level + kLastLevels, &ar)) ++level;
      lua_getstack(L, level, &ar);
    }
    pushLevelLine(L, &ar);
    lua_concat(L, lua_gettop(L) - base);
  }
  lua_pushlightuserdata(L, const_cast<char*>(kTracebackKey));
  lua_insert(L, -2);
  lua_settable(L, LUA_REGISTRYINDEX);
  return 0;
}

// The message handler of the main script's call. It hands the error value back untouched, so the
// "error: " line is what the call without a handler would print; the traceback goes aside. Built
// under a protected call of its own: running out of memory there loses the traceback, not the
// error.
int keepTraceback(lua_State* L) {
  lua_cpcall(L, storeTraceback, nullptr);
  lua_settop(L, 1);
  return 1;
}

// A script that never started has no levels; Lua's own runner shows the same single line.
constexpr char kNoLevels[] = "stack traceback:\n\t[C]: ?";

}  // namespace

int runScript(const char* fileName, ScriptFailure* failure) {
  lua_State* L = createScriptEnvironment();
  if (!L) {
    std::printf("error: %s\n", "not enough memory");
    std::fflush(stdout);
    if (failure) failure->message = "not enough memory";
    return 1;
  }
  lua_pushcfunction(L, keepTraceback);
  int status = luaL_loadfile(L, fileName);
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 1);
  // The window's restart unwinds the script with an error of its own: nothing to report.
  if (status != 0 && gameRestartPending()) {
    forgetRestartHook(L);
    lua_close(L);
    return 0;
  }
  if (status != 0) {
    const char* message = lua_tolstring(L, -1, nullptr);
    if (!message) message = "(error object is not a string)";
    std::printf("error: %s\n", message);
    std::fflush(stdout);
    lua_pushlightuserdata(L, const_cast<char*>(kTracebackKey));
    lua_gettable(L, LUA_REGISTRYINDEX);
    const char* traceback = lua_isstring(L, -1) ? lua_tostring(L, -1) : kNoLevels;
    std::fprintf(stderr, "%s\n", traceback);
    if (failure) {
      failure->message = message;
      failure->traceback = traceback;
    }
    // Hook: the default mode names compat = true when the error is one that mode avoids; the
    // compatibility mode has nothing to hint at.
    if (gModeRules.hintCompatSwitch) {
      // The hint opens states of its own to compare: the game's is closed first, and what the hint
      // reads from it is kept until then.
      const std::string hintMessage = message, failedLoad = lastFailedLoad(L);
      lua_close(L);
      printCompatHint(hintMessage.c_str(), failedLoad.c_str());
      return 1;
    }
    lua_pop(L, 2);
  }
  forgetRestartHook(L);
  lua_close(L);
  return status == 0 ? 0 : 1;
}

// A restart request that arrives as the script ends on its own, while the compatibility mode's
// error screen is up, or during the console key wait (with or without the error screen), starts
// the game again.
void scriptThreadMain() {
  for (;;) {
    ScriptFailure failure;
    const bool failed = runScript(gHostConfig.mainScript.c_str(), &failure) != 0;
    if (takeGameRestart()) continue;
    // Hook: the compatibility mode keeps its error screen until a key in the window, for a player
    // who started the game with no terminal; the default mode shows it during the console key wait.
    if (failed && gModeRules.errorScreenWaitsForWindowKey) {
      showErrorScreen(failure.message.c_str(), failure.traceback.c_str(), kLeaveByWindowKey);
      waitForWindowKey();
      if (takeGameRestart()) continue;
      endProcess(0);
    }
    if (failed && consoleKeyWaits()) {
      showErrorScreen(failure.message.c_str(), failure.traceback.c_str(), kLeaveByConsoleKey);
    }
    if (!consoleKeyWait(gameRestartPending) && takeGameRestart()) continue;
    break;
  }
  endProcess(0);
}
