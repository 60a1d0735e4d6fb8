// The script environment and the script thread's life: run, report, close, wait for a key, end.
#include "host/script_thread.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/binding.h"
#include "api/modules.h"
#include "shared/debug_log.h"
#include "host/host_config.h"
#include "host/process_end.h"

int64_t utf8ToCodePoints(const unsigned char* bytes, size_t length, uint32_t* out) {
  int64_t count = 0;
  int pending = 0;
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = bytes[i];
    if (pending > 0) {
      if ((byte & 0xC0) != 0x80) return -1;
      value = (value << 6) | (byte & 0x3F);
      if (--pending == 0) out[count++] = value;
      continue;
    }
    if (byte < 0x80) {
      out[count++] = byte;
    } else if ((byte & 0xE0) == 0xC0) {
      value = byte & 0x1F; pending = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      value = byte & 0x0F; pending = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      value = byte & 0x07; pending = 3;
    } else if ((byte & 0xFC) == 0xF8) {
      value = byte & 0x03; pending = 4;
    } else if ((byte & 0xFE) == 0xFC) {
      value = byte & 0x01; pending = 5;
    } else {
      return -1;  // a stray continuation byte, 0xFE or 0xFF
    }
  }
  return count;  // an unfinished sequence at the end is dropped
}

static int scriptTrace(lua_State* L) {
  const char* text = luaL_checklstring(L, 1, nullptr);
  debugWrite(text, std::strlen(text));
  return 0;
}

static int scriptL(lua_State* L) {
  int top = lua_gettop(L);
  size_t length = 0;
  const unsigned char* text =
      reinterpret_cast<const unsigned char*>(luaL_checklstring(L, top > 0 ? top : 1, &length));
  // The scratch space is a userdata so that a memory error while pushing leaks nothing.
  uint32_t* codePoints = static_cast<uint32_t*>(lua_newuserdata(L, length * sizeof(uint32_t) + 1));
  int64_t count = utf8ToCodePoints(text, length, codePoints);
  if (count < 0) return luaL_error(L, "Argument error: your script file should be in utf-8 format.");
  // Code points go out as little-endian 32-bit values, the machine's own order.
  lua_pushlstring(L, reinterpret_cast<const char*>(codePoints), static_cast<size_t>(count) * 4);
  return 1;
}

// os.exit from the C library would run exit handlers while the window thread still draws.
static int scriptOsExit(lua_State* L) {
  int code = luaL_optint(L, 1, EXIT_SUCCESS);
  endProcess(code);
}

lua_State* createScriptEnvironment() {
  lua_State* L = luaL_newstate();
  if (!L) return nullptr;
  luaL_openlibs(L);
  lua_getglobal(L, "os");
  lua_pushcclosure(L, scriptOsExit, 0);
  lua_setfield(L, -2, "exit");
  lua_pop(L, 1);
  lua_pushcclosure(L, scriptTrace, 0);
  lua_setglobal(L, "Trace");
  lua_pushcclosure(L, scriptL, 0);
  lua_setglobal(L, "L");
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
