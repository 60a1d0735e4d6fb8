// Memory that script objects hold outside the Lua heap (decoded sound, outline fonts), made known to
// the collector. Lua paces its collections by its own heap, where such an object is a few dozen
// bytes: a script that loaded a 4 MiB sound and dropped it forty times reached 6 GB before a
// collection freed any. Each state counts the bytes its objects hold, and once the bytes taken
// since its last full collection outgrow what was held just after it (and a floor), it runs the
// full collection that Image.load runs before every load.
#pragma once
#include <cstddef>

struct lua_State;

// After the object on top of the stack took bytes outside the heap: counts them, and may run a full
// collection (finalisers included), which cannot take that object.
void holdOutsideMemory(lua_State* L, size_t bytes);
// When an object gives back what holdOutsideMemory counted for it (its __gc, or an unload).
void releaseOutsideMemory(lua_State* L, size_t bytes);
