// The Font class (load, __gc, __tostring) and fontPrint, the loaded-font text method of Image and screen.
#include <cstdlib>
#include <cstring>

#include "api/code_points.h"
#include "api/draw_target.h"
#include "api/failed_load.h"
#include "api/modules.h"
#include "files/font_file.h"
#include "files/glyph_draw.h"

namespace {
ClassInfo gClass{"Font"};
}

LoadedFont** pushFont(lua_State* L) {
  LoadedFont** payload = static_cast<LoadedFont**>(pushObject(L, gClass, sizeof(LoadedFont*)));
  *payload = nullptr;
  return payload;
}

LoadedFont* checkFont(lua_State* L, int index) {
  return *static_cast<LoadedFont**>(checkObject(L, index, gClass));
}

static int fontLoad(lua_State* L) {
  if (lua_gettop(L) != 1) return luaL_error(L, "Argument error: Font.load(filename) takes one argument.");
  lua_gc(L, LUA_GCCOLLECT, 0);
  size_t length = 0;
  const char* name = luaL_checklstring(L, 1, &length);
  // The object comes first, with no font in it, so that a memory error while making it cannot leak
  // a loaded font; from here on nothing raises until the font has been freed or stored.
  LoadedFont** slot = pushFont(L);
  LoadedFont* font = allocLoadedFont();
  if (!font) return luaL_error(L, "Font.load: Error loading font.");
  if (!loadFontFile(name, font)) {
    freeLoadedFont(font);
    recordFailedLoad(name);  // for the default mode's hint: compat reads other fonts and letter cases
    return luaL_error(L, "Font.load: Error loading font.");
  }
  font->fileName = static_cast<char*>(std::malloc(length + 1));
  if (!font->fileName) {
    freeLoadedFont(font);
    return luaL_error(L, "Font.load: Error loading font.");
  }
  std::memcpy(font->fileName, name, length + 1);
  *slot = font;
  return 1;
}

static int fontGc(lua_State* L) {
  LoadedFont** slot = static_cast<LoadedFont**>(checkObject(L, 1, gClass));
  // A script can reach __gc through getmetatable and call it early; the emptied slot keeps the
  // collector's own call (and any later fontPrint) away from freed memory.
  freeLoadedFont(*slot);
  *slot = nullptr;
  return 0;
}

static int fontToString(lua_State* L) {
  LoadedFont* font = checkFont(L, 1);
  lua_pushstring(L, font && font->fileName ? font->fileName : "");
  return 1;
}

static int32_t clampToInt32(int64_t value) {
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

int imageFontPrint(lua_State* L) {
  int count = lua_gettop(L);
  if (count != 5 && count != 6) return luaL_error(L, "wrong number of arguments");
  selectDrawTarget(L);
  LoadedFont* font = checkFont(L, 1);
  int32_t x = checkInteger(L, 2);
  int32_t y = checkInteger(L, 3);
  size_t length = 0;
  const char* text = luaL_checklstring(L, 4, &length);
  ColorWord colour = count == 6 ? checkColor(L, 5) : 0xFF000000u;
  if (!font) return 0;

  Surface* target = gDrawTarget.drawTarget;
  int64_t lineTop = int64_t{y} + font->metricA + font->metricB;
  // The pen runs in 64 bits and each position is clamped: a glyph clamped to the int32 ends lies
  // wholly outside every target (glyphs are at most 255 pixels), so nothing wraps back into view.
  int64_t pen = x;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i + kCodePointBytes <= length; i += kCodePointBytes) {
    uint32_t codePoint = decodeCodePoint(bytes + i);
    const Glyph* glyph = findGlyph(font, codePoint);
    if (!glyph) continue;
    int32_t glyphX = clampToInt32(pen + glyph->xOffset);
    if (target) {
      drawGlyphOnSurface(glyph, glyphX, clampToInt32(int64_t{y} + glyph->yOffset), colour, target);
    } else {
      drawGlyphOnScreen(glyph, glyphX, clampToInt32(lineTop - glyph->height - glyph->yOffset), colour);
    }
    pen += glyph->advance;
  }
  return 0;
}

static const luaL_Reg kFontFunctions[] = {{"load", fontLoad}, {nullptr, nullptr}};
static const luaL_Reg kFontMeta[] = {{"__gc", fontGc}, {"__tostring", fontToString}, {nullptr, nullptr}};

void openFont(lua_State* L) { registerClass(L, gClass, kFontFunctions, kFontMeta); }
