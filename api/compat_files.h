// The compatibility mode's file names, shared by its modules: what device names stand for and how
// a name a script gives becomes the file that is opened.
#pragma once
#include <new>
#include <set>
#include <string>

#include "api/binding.h"
#include "files/game_paths.h"

// What the compatibility mode's file names keep for one state, in its registry.
struct CompatFileNames {
  // Set when the compatibility modules open (the game folder is the current directory then);
  // fontsFolder is left for whoever provides the console's fonts to set.
  GamePathRoots roots;
  // The notes already told, so each choice among case-variants is told once.
  std::set<std::string> toldNotes;
};
// The state's, or nullptr in a state without the compatibility modules. Neither allocates nor
// raises; take it again after anything that does.
CompatFileNames* compatFileNames(lua_State* L);
// The state's roots, or roots that map no device when it has none.
const GamePathRoots& compatPathRoots(lua_State* L);

// Pushes the file that the string (or number) at index names and returns it: resolved as
// resolveGamePath does, or its best guess when nothing matches, so that opening it fails as the
// name would. *found, when given, tells whether it exists (Create: whether its folder does).
// A choice among names that differ only in letter case is told on standard error, once per text.
const char* pushResolvedName(lua_State* L, int index, PathUse use, bool* found = nullptr);

void openCompatFiles(lua_State* L);
void openCompatSystem(lua_State* L);
void openCompatDialogs(lua_State* L);
// Registers the function in the table at index system under its name, the name in lower case and
// the name capitalised, each a closure over the value at index upvalue.
void registerSpellings(lua_State* L, int system, int upvalue, const luaL_Reg& entry);
void openCompatImage(lua_State* L);
void openCompatControls(lua_State* L);
// Sound, Music, SoundSystem.SFXVolume, Mp3, Ogg, Wav, At3 and Mp3me with real sound.
void openCompatSound(lua_State* L);
void openCompatFont(lua_State* L);
void openCompatIntraFont(lua_State* L);
// UMD, Wlan and Adhoc: no disc, no network and no one around, so that a game offering network
// play still runs alone.
void openCompatNetwork(lua_State* L);
// Last: a function called on System, the stand-ins or the sound modules that is not there warns
// once and does nothing.
void openCompatMissingFunctions(lua_State* L);

template <typename T>
int ownedGc(lua_State* L) {
  // A script can reach this through the registry: free only what really is one of ours.
  if (!lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(1))) return 0;
  T** slot = static_cast<T**>(lua_touserdata(L, 1));
  delete *slot;
  *slot = nullptr;
  return 0;
}

// Pushes a userdata that owns a new T, freed by the collector, and returns the T. What C++ code
// builds in it survives a Lua error (a longjmp) raised while its contents are pushed, and is freed
// afterwards; a local std::string or std::vector would be skipped over by the jump instead.
template <typename T>
T* pushOwned(lua_State* L, const char* metatableName) {
  T** slot = static_cast<T**>(lua_newuserdata(L, sizeof(T*)));
  *slot = nullptr;
  if (luaL_newmetatable(L, metatableName)) {
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, ownedGc<T>, 1);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  *slot = new (std::nothrow) T();
  if (!*slot) luaL_error(L, "not enough memory");
  return *slot;
}
