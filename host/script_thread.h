// The script thread: builds the script environment, runs the main script, reports its error.
#pragma once

struct lua_State;

// A Lua state with the standard libraries, Trace, L and every module of the display mode.
lua_State* createScriptEnvironment();
// Runs the file in a new environment; prints "error: %s\n" on failure. Returns 0 when the script
// ended normally, 1 when it failed to load or raised an error.
int runScript(const char* fileName);
// runScript with the configured main script, the key wait, then the end of the process (code 0).
[[noreturn]] void scriptThreadMain();
