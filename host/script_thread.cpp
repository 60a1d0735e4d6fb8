// The script environment and the script thread's life: run, report, close, wait for a key, end.
#include "host/script_thread.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/binding.h"
#include "api/globals_api.h"
#include "api/modules.h"
#include "host/debug_log.h"
#include "host/host_config.h"
#include "host/process_end.h"

// What the script globals borrow from the host.
static const ScriptHostServices kHostServices{endProcess, debugWrite};

lua_State* createScriptEnvironment() {
  lua_State* L = luaL_newstate();
  if (!L) return nullptr;
  luaL_openlibs(L);
  openScriptGlobals(L, &kHostServices);
  openScriptModules(L);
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
  if (status != 0) {
    const char* message = lua_tolstring(L, -1, nullptr);
    std::printf("error: %s\n", message ? message : "(error object is not a string)");
    std::fflush(stdout);
    lua_pop(L, 1);
  }
  lua_close(L);
  return status == 0 ? 0 : 1;
}

void consoleKeyWait() {
  if (!isatty(STDIN_FILENO)) return;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char key = 0;
  ssize_t got = read(STDIN_FILENO, &key, 1);
  if (got == 1 && key == 27) {
    // An arrow or function key arrives as an escape sequence: take the rest of it too.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char rest[16];
    while (read(STDIN_FILENO, rest, sizeof rest) > 0) {
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void scriptThreadMain() {
  runScript(gHostConfig.mainScript.c_str());
  consoleKeyWait();
  endProcess(0);
}
