// The script globals that belong to no module: Trace, L and the safe os.exit.
#pragma once
#include <cstddef>

struct lua_State;

// What the globals borrow from the host, which owns the process.
struct ScriptHostServices {
  // Ends the process and does not return; nullptr leaves the Lua library's os.exit in place.
  void (*endProcess)(int code) = nullptr;
};

// Sets Trace and L as globals and replaces os.exit with one that ends through host->endProcess.
// host must outlive the state.
void openScriptGlobals(lua_State* L, const ScriptHostServices* host);
