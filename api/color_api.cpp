// Color: one colour word per object, made from channels, read back as a table, printed, compared.
#include "api/modules.h"

namespace {

struct ColorPayload {
  ClassTag tag;
  ColorWord word;
};

ClassInfo gClass{"Color", classTag("Colr"), sizeof(ColorPayload)};

const char kNewMessage[] =
    "Argument error: Color.new(r, g, b, [a]) takes either three color arguments or three color arguments and an "
    "alpha value.";
const char kColorsMessage[] =
    "Argument error: color:colors() takes no arguments, and it must be called from an instance with a colon.";

uint32_t checkChannel(lua_State* L, int index) {
  const int32_t value = checkInteger(L, index);
  if (value > 255) return 255;
  if (value < 0) return 0;
  return static_cast<uint32_t>(value);
}

// The object exists before any channel is read: a bad channel drops it with the error.
int colorNew(lua_State* L) {
  const int count = lua_gettop(L);
  if (count != 3 && count != 4) return luaL_error(L, kNewMessage);
  pushColor(L);
  const uint32_t red = checkChannel(L, 1);
  const uint32_t green = checkChannel(L, 2);
  const uint32_t blue = checkChannel(L, 3);
  const uint32_t alpha = count == 4 ? checkChannel(L, 4) : 255;
  // The payload is looked up again after the arguments have been read.
  static_cast<ColorPayload*>(lua_touserdata(L, count + 1))->word = (alpha << 24) | (blue << 16) | (green << 8) | red;
  return 1;
}

// The count check and the colour check that colors and __tostring share.
ColorWord checkColorsCall(lua_State* L) {
  if (lua_gettop(L) != 1) luaL_error(L, kColorsMessage);
  return checkColor(L, 1);
}

void setChannel(lua_State* L, const char* key, ColorWord word, int shift) {
  lua_pushinteger(L, static_cast<lua_Integer>((word >> shift) & 0xFF));
  lua_setfield(L, -2, key);
}

int colorColors(lua_State* L) {
  const ColorWord word = checkColorsCall(L);
  lua_newtable(L);
  setChannel(L, "r", word, 0);
  setChannel(L, "g", word, 8);
  setChannel(L, "b", word, 16);
  setChannel(L, "a", word, 24);
  return 1;
}

int colorToString(lua_State* L) {
  const ColorWord word = checkColorsCall(L);
  lua_pushfstring(L, "Color (r %d, g %d, b %d, a %d)", static_cast<int>(word & 0xFF),
                  static_cast<int>((word >> 8) & 0xFF), static_cast<int>((word >> 16) & 0xFF),
                  static_cast<int>(word >> 24));
  return 1;
}

int colorEquals(lua_State* L) {
  const ColorWord left = checkColor(L, 1);
  const ColorWord right = checkColor(L, 2);
  lua_pushboolean(L, left == right);
  return 1;
}

const luaL_Reg kColorFunctions[] = {
    {"new", colorNew},
    {"colors", colorColors},
    {nullptr, nullptr},
};

const luaL_Reg kColorMetamethods[] = {
    {"__tostring", colorToString},
    {"__eq", colorEquals},
    {nullptr, nullptr},
};

}  // namespace

ColorWord* pushColor(lua_State* L) { return &static_cast<ColorPayload*>(pushObject(L, gClass))->word; }

ColorWord checkColor(lua_State* L, int index) { return static_cast<ColorPayload*>(checkObject(L, index, gClass))->word; }

void openColor(lua_State* L) { registerClass(L, gClass, kColorFunctions, kColorMetamethods); }
