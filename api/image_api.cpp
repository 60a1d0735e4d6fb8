// PLACEHOLDER: replaced by the drawing work.
#include "api/modules.h"
static int notYet(lua_State* L) { return luaL_error(L, "not implemented yet"); }
Surface** pushImage(lua_State* L) {
  Surface** payload = static_cast<Surface**>(pushObject(L, "Image", sizeof(Surface*)));
  *payload = nullptr;
  return payload;
}
Surface* checkImage(lua_State* L, int index) { return *static_cast<Surface**>(checkObject(L, index, "Image")); }
int imageBlit(lua_State* L) { return notYet(L); }
int imagePrint(lua_State* L) { return notYet(L); }
const luaL_Reg kImageFunctions[] = {
    {"createEmpty", notYet}, {"load", imageLoad}, {"loadFromMemory", imageLoadFromMemory},
    {"blit", imageBlit}, {"clear", notYet}, {"fillRect", notYet}, {"drawLine", notYet},
    {"pixel", notYet}, {"print", imagePrint}, {"fontPrint", imageFontPrint},
    {"width", notYet}, {"height", notYet}, {"save", notYet}, {nullptr, nullptr}};
static const luaL_Reg kImageMeta[] = {{nullptr, nullptr}};
void openImage(lua_State* L) { registerClass(L, "Image", kImageFunctions, kImageMeta); }
