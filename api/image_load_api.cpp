// Image.load and Image.loadFromMemory: image files and strings of image bytes into new Images.
#include "api/failed_load.h"
#include "api/modules.h"
#include "files/image_load.h"

// The Image is pushed (empty) before the load, so a memory error while pushing cannot strand a
// loaded Surface; a failed load leaves only an empty object for the collector.
int imageLoad(lua_State* L) {
  if (lua_gettop(L) != 1) return luaL_error(L, "Argument error: Image.load(filename) takes one argument.");
  lua_gc(L, LUA_GCCOLLECT, 0);
  const char* name = luaL_checkstring(L, 1);
  Surface** payload = pushImage(L);
  Surface* surface = loadImageFile(name);
  if (!surface) {
    recordFailedLoad(name);  // for the default mode's hint: compat may find it in another letter case
    return luaL_error(L, "Image.load: Error loading image.");
  }
  *payload = surface;
  return 1;
}

int imageLoadFromMemory(lua_State* L) {
  if (lua_gettop(L) != 1) return luaL_error(L, "Argument error: Image.load(data) takes one argument.");
  lua_gc(L, LUA_GCCOLLECT, 0);
  size_t size = 0;
  const char* data = luaL_checklstring(L, 1, &size);
  Surface** payload = pushImage(L);
  Surface* surface = loadImageFromMemory(reinterpret_cast<const uint8_t*>(data), size);
  if (!surface) return luaL_error(L, "Image.load: Error loading image.");
  *payload = surface;
  return 1;
}
