// The file name that the last failed Image.load or Font.load was given, and the line on standard
// error that says why it failed. Their error messages do not name the file; the host reads the
// name after the script's error to tell whether the compatibility mode would have found the file.
#pragma once

struct lua_State;

// Makes the state's record of the name, which the loads write.
void openFailedLoadRecord(lua_State* L);
// Neither allocates nor raises: it runs just before the load's error.
void recordFailedLoad(lua_State* L, const char* name);
// Empty when no load has failed, or when the name was too long to keep. Valid until the state
// closes or the next load fails.
const char* lastFailedLoad(lua_State* L);

// OutlineFont: the compatibility mode's Font.load of a file that looked like TrueType or OpenType
// and that FreeType refused.
enum class LoadKind { Image, Font, OutlineFont };
// One line on standard error: the function, the name as given, the reason, and a name that differs
// only in letter case when one exists. opened is the name the load really opened. Neither
// allocates in Lua nor raises; call it before raising the load's error.
void reportFailedLoad(LoadKind kind, const char* given, const char* opened) noexcept;
