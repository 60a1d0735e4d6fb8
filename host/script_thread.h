// The script thread: builds the script environment, runs the main script, reports its error.
#pragma once

#include <string>

struct lua_State;

// What a failed run leaves for the window's error screen.
struct ScriptFailure {
  std::string message;    // as printed after "error: "
  std::string traceback;  // as printed on standard error, "stack traceback:" and one line a level
};

// A Lua state with the standard libraries, Trace, L and every module of the display mode.
lua_State* createScriptEnvironment();
// Runs the file in a new environment; prints "error: %s\n" on failure, then the traceback on
// standard error. Returns 0 when the script ended normally, 1 when it failed to load or raised an
// error; on failure fills *failure when given.
int runScript(const char* fileName, ScriptFailure* failure = nullptr);
// runScript with the configured main script, the error screen after a failure, the key wait, then
// the end of the process (code 0).
[[noreturn]] void scriptThreadMain();
