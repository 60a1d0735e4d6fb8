// The Font class (load, __gc, __tostring) and fontPrint, the loaded-font text method of Image and screen.
#include <cstdlib>
#include <cstring>

#include "api/code_points.h"
#include "api/draw_target.h"
#include "api/failed_load.h"
#include "api/modules.h"
#include "files/compat_glyph_draw.h"
#include "files/font_file.h"
#include "files/glyph_draw.h"

namespace {
ClassInfo gClass{"Font", classTag("Font"), sizeof(FontPayload)};
}

FontPayload* pushFont(lua_State* L) { return static_cast<FontPayload*>(pushObject(L, gClass)); }

LoadedFont* checkFont(lua_State* L, int index) { return static_cast<FontPayload*>(checkObject(L, index, gClass))->font; }

LoadedFont* testFont(lua_State* L, int index) {
  auto* payload = static_cast<FontPayload*>(testObject(L, index, gClass));
  return payload ? payload->font : nullptr;
}

static int fontLoad(lua_State* L) {
  if (lua_gettop(L) != 1) return luaL_error(L, "Argument error: Font.load(filename) takes one argument.");
  lua_gc(L, LUA_GCCOLLECT, 0);
  size_t length = 0;
  luaL_checklstring(L, 1, &length);
  // The compatibility mode opens the file the name stands for (letter case, devices); the font
  // keeps the name as given.
  const int pathIndex = pushFileNameToOpen(L, 1);
  // The object comes first, with no font in it, so that a memory error while making it cannot leak
  // a loaded font; from here on nothing raises until the font has been freed or stored. The name
  // is taken after the push, which can run the collector; the string stays at index 1.
  FontPayload* slot = pushFont(L);
  const char* name = lua_tostring(L, 1);
  LoadedFont* font = allocLoadedFont();
  if (!font) return luaL_error(L, "Font.load: Error loading font.");
  if (!loadFontFile(lua_tostring(L, pathIndex), font)) {
    freeLoadedFont(font);
    recordFailedLoad(L, name);  // for the default mode's hint: compat reads other fonts and letter cases
    reportFailedLoad(LoadKind::Font, name, lua_tostring(L, pathIndex));
    return luaL_error(L, "Font.load: Error loading font.");
  }
  font->fileName = static_cast<char*>(std::malloc(length + 1));
  if (!font->fileName) {
    freeLoadedFont(font);
    return luaL_error(L, "Font.load: Error loading font.");
  }
  std::memcpy(font->fileName, name, length + 1);
  slot->font = font;
  return 1;
}

static int fontGc(lua_State* L) {
  auto* slot = static_cast<FontPayload*>(checkObject(L, 1, gClass));
  // A script can reach __gc through getmetatable and call it early; the emptied slot keeps the
  // collector's own call (and any later fontPrint) away from freed memory.
  freeLoadedFont(slot->font);
  slot->font = nullptr;
  return 0;
}

static const char* fontName(const LoadedFont* font) { return font && font->fileName ? font->fileName : ""; }

static int fontToString(lua_State* L) {
  size_t length = std::strlen(fontName(checkFont(L, 1)));
  // Pushing a string can run the collector before it copies, and a finaliser may release this
  // font by hand: the name is copied into a block of the state first, and the font looked up
  // again after that allocation (a released font has the empty name).
  char* copy = static_cast<char*>(lua_newuserdata(L, length));
  const char* name = fontName(checkFont(L, 1));
  if (std::strlen(name) != length) length = 0;
  std::memcpy(copy, name, length);
  lua_pushlstring(L, copy, length);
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
  const DrawTargetChoice choice = selectDrawTarget(L);
  checkFont(L, 1);
  int32_t x = checkInteger(L, 2);
  int32_t y = checkInteger(L, 3);
  luaL_checklstring(L, 4, nullptr);
  ColorWord colour = count == 6 ? checkColor(L, 5) : 0xFF000000u;
  // Converting a number as text can run the collector, whose finalisers may release the image or
  // the font by hand: both are looked up only now. Self and the font stay on the stack.
  Surface target = resolveDrawTarget(L, choice);
  LoadedFont* font = checkFont(L, 1);
  if (!font) return 0;
  size_t length = 0;
  const char* text = lua_tolstring(L, 4, &length);

  int64_t lineTop = int64_t{y} + font->ascent + font->descent;
  // The pen runs in 64 bits and each position is clamped: a glyph clamped to the int32 ends lies
  // wholly outside every target (glyphs are at most 255 pixels), so nothing wraps back into view.
  int64_t pen = x;
  auto draw = blendsOntoScreen(choice, colour) ? blendGlyphOntoScreen : drawGlyph;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i + kCodePointBytes <= length; i += kCodePointBytes) {
    uint32_t codePoint = decodeCodePoint(bytes + i);
    const Glyph* glyph = findGlyph(font, codePoint);
    if (!glyph) continue;
    int32_t glyphX = clampToInt32(pen + glyph->xOffset);
    // Scripts see two placements: on the screen a glyph stands on the line S below y, on an
    // image it hangs from y.
    int64_t glyphY = choice.screen ? lineTop - glyph->height - glyph->yOffset : int64_t{y} + glyph->yOffset;
    draw(&target, glyph, glyphX, clampToInt32(glyphY), colour);
    pen += glyph->advance;
  }
  return 0;
}

static const luaL_Reg kFontFunctions[] = {{"load", fontLoad}, {nullptr, nullptr}};
static const luaL_Reg kFontMeta[] = {{"__gc", fontGc}, {"__tostring", fontToString}, {nullptr, nullptr}};

void openFont(lua_State* L) { registerClass(L, gClass, kFontFunctions, kFontMeta); }
