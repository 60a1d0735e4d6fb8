// Image.load and Image.loadFromMemory: image files and strings of image bytes into new Images.
#include "api/failed_load.h"
#include "api/modules.h"
#include "files/image_load.h"

// The Image is pushed (empty) before the load, so a memory error while pushing cannot strand a
// loaded Surface; a failed load leaves only an empty object for the collector.
int imageLoad(lua_State* L) {
  if (lua_gettop(L) != 1) return luaL_error(L, "Argument error: Image.load(filename) takes one argument.");
  lua_gc(L, LUA_GCCOLLECT, 0);
  luaL_checkstring(L, 1);
  // The compatibility mode opens the file the name stands for (letter case, device names).
  const int nameIndex = pushFileNameToOpen(L, 1);
  ImagePayload* payload = pushImage(L);
  Surface* surface = loadImageFile(lua_tostring(L, nameIndex));
  if (!surface) {
    recordFailedLoad(L, lua_tostring(L, 1));  // for the default mode's hint: compat may find it in another letter case
    reportFailedLoad(LoadKind::Image, lua_tostring(L, 1), lua_tostring(L, nameIndex));
    return luaL_error(L, "Image.load: Error loading image.");
  }
  payload->surface = surface;
  return 1;
}

int imageLoadFromMemory(lua_State* L) {
  if (lua_gettop(L) != 1) return luaL_error(L, "Argument error: Image.load(data) takes one argument.");
  lua_gc(L, LUA_GCCOLLECT, 0);
  size_t size = 0;
  luaL_checklstring(L, 1, &size);
  ImagePayload* payload = pushImage(L);
  const char* data = lua_tolstring(L, 1, &size);
  Surface* surface = loadImageFromMemory(reinterpret_cast<const uint8_t*>(data), size);
  if (!surface) return luaL_error(L, "Image.load: Error loading image.");
  payload->surface = surface;
  return 1;
}
