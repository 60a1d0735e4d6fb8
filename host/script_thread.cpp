// The script environment and the script thread's life: run, report, close, wait for a key, end.
#include "host/script_thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/binding.h"
#include "api/globals_api.h"
#include "api/modules.h"
#include "host/compat_hint.h"
#include "host/console_key.h"
#include "host/game_restart.h"
#include "host/host_config.h"
#include "host/process_end.h"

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

int runScript(const char* fileName) {
  lua_State* L = createScriptEnvironment();
  if (!L) {
    std::printf("error: %s\n", "not enough memory");
    std::fflush(stdout);
    return 1;
  }
  int status = luaL_loadfile(L, fileName);
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  // The window's restart unwinds the script with an error of its own: nothing to report.
  if (status != 0 && gameRestartPending()) {
    lua_close(L);
    return 0;
  }
  if (status != 0) {
    const char* message = lua_tolstring(L, -1, nullptr);
    std::printf("error: %s\n", message ? message : "(error object is not a string)");
    std::fflush(stdout);
    // Hook: the default mode names compat = true when the error is one that mode avoids.
    if (!gHostConfig.compat && message) printCompatHint(message);
    lua_pop(L, 1);
  }
  lua_close(L);
  return status == 0 ? 0 : 1;
}

// A restart request that arrives as the script ends on its own still starts it again.
static void runGameUntilEnd() {
  do {
    runScript(gHostConfig.mainScript.c_str());
  } while (takeGameRestart());
}

void scriptThreadMain() {
  runGameUntilEnd();
  consoleKeyWait();
  endProcess(0);
}
