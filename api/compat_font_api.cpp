// The compatibility mode's fonts: Font.load of TrueType and OpenType files, the built-in faces,
// setPixelSizes and getTextSize, and fontPrint with such fonts: plain UTF-8, L's text or a
// number, placed on its baseline, white unless a colour is given.
#include <cstdlib>
#include <cstring>

#include "api/compat_files.h"
#include "api/draw_target.h"
#include "api/failed_load.h"
#include "api/modules.h"
#include "api/outside_memory.h"
#include "files/file_signatures.h"
#include "files/font_file.h"
#include "files/truetype_font.h"
#include "files/whole_file.h"

namespace {

const char kLoadError[] = "Font.load: Error loading font.";

// Pushes a new Font owning the outline font; raises message (having freed it) when it is null.
int pushOutlineFont(lua_State* L, FontPayload* slot, TrueTypeFont* outline, const char* name, const char* message) {
  LoadedFont* font = outline ? allocLoadedFont() : nullptr;
  if (!font) {
    freeTrueTypeFont(outline);
    return luaL_error(L, message);
  }
  font->outline = outline;
  if (name) {
    const size_t length = std::strlen(name);
    font->fileName = static_cast<char*>(std::malloc(length + 1));
    if (!font->fileName) {
      freeLoadedFont(font);
      return luaL_error(L, message);
    }
    std::memcpy(font->fileName, name, length + 1);
  }
  slot->font = font;
  holdOutsideMemory(L, trueTypeFontHeldBytes(outline));
  return 1;
}

// Upvalue 1: the default mode's Font.load, which reads every file that is not an outline font.
int compatFontLoad(lua_State* L) {
  if (lua_gettop(L) != 1) return lua_tocfunction(L, lua_upvalueindex(1))(L);
  luaL_checklstring(L, 1, nullptr);
  const int pathIndex = pushFileNameToOpen(L, 1);
  // The object comes before the file it will own, so that a memory error while making it cannot
  // leak the bytes; from the read on nothing raises until they are handed over.
  FontPayload* slot = pushFont(L);
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!readWholeFile(lua_tostring(L, pathIndex), kMaxTrueTypeFileBytes, &bytes, &size) ||
      !hasOutlineFontSignature(bytes, size)) {
    std::free(bytes);
    lua_settop(L, 1);
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
  }
  TrueTypeFont* outline = openTrueTypeBytes(bytes, size);
  if (!outline) reportFailedLoad(LoadKind::OutlineFont, lua_tostring(L, 1), lua_tostring(L, pathIndex));
  return pushOutlineFont(L, slot, outline, lua_tostring(L, 1), kLoadError);
}

int createFace(lua_State* L, BundledFace face, const char* message) {
  FontPayload* slot = pushFont(L);
  return pushOutlineFont(L, slot, openBundledFace(face), nullptr, message);
}

int fontCreateProportional(lua_State* L) {
  return createFace(L, BundledFace::Sans, "Font.createProportional: Error loading font.");
}

int fontCreateMonoSpaced(lua_State* L) {
  return createFace(L, BundledFace::Mono, "Font.createMonoSpaced: Error loading font.");
}

// A bitmap font keeps the one size it was made at.
int fontSetPixelSizes(lua_State* L) {
  checkFont(L, 1);
  const int32_t width = checkInteger(L, 2);
  const int32_t height = checkInteger(L, 3);
  LoadedFont* font = checkFont(L, 1);
  if (font && font->outline) setTrueTypePixelSizes(font->outline, width, height);
  return 0;
}

// width: the pen's travel; height: the pixel height of an outline font, the line height of a
// bitmap font.
int fontGetTextSize(lua_State* L) {
  checkFont(L, 1);
  luaL_checklstring(L, 2, nullptr);
  // Converting a number as text can run finalisers, which may release the font: looked up after.
  LoadedFont* font = checkFont(L, 1);
  size_t length = 0;
  const char* text = lua_tolstring(L, 2, &length);
  const TextForm form = guessTextForm(text, length);
  lua_Number width = 0;
  lua_Number height = 0;
  if (font && font->outline) {
    width = static_cast<lua_Number>(measureTrueTypeText(font->outline, text, length, form).width);
    height = font->outline->pixelHeight;
  } else if (font) {
    size_t position = 0;
    while (position < length) {
      const Glyph* glyph = findGlyph(font, readTextCodePoint(text, length, &position, form));
      if (glyph) width += glyph->advance;
    }
    height = font->ascent + font->descent;
  }
  lua_createtable(L, 0, 2);
  lua_pushnumber(L, width);
  lua_setfield(L, -2, "width");
  lua_pushnumber(L, height);
  lua_setfield(L, -2, "height");
  return 1;
}

// fontPrint: an outline font draws here; every other call is the default mode's fontPrint.
int compatFontPrint(lua_State* L) {
  const int count = lua_gettop(L);
  LoadedFont* probe = count == 5 || count == 6 ? testFont(L, 2) : nullptr;
  if (!probe || !probe->outline) return imageFontPrint(L);
  const DrawTargetChoice choice = selectDrawTarget(L);
  checkFont(L, 1);
  const int32_t x = checkInteger(L, 2);
  const int32_t y = checkInteger(L, 3);
  luaL_checklstring(L, 4, nullptr);
  const ColorWord colour = count == 6 ? checkColor(L, 5) : 0xFFFFFFFFu;
  // As in the default fontPrint: the target and the font only after the last conversion.
  Surface target = resolveDrawTarget(L, choice);
  LoadedFont* font = checkFont(L, 1);
  if (!font || !font->outline) return 0;
  size_t length = 0;
  const char* text = lua_tolstring(L, 4, &length);
  drawTrueTypeText(&target, font->outline, x, y, text, length, guessTextForm(text, length), colour, INT64_MIN,
                   INT64_MAX);
  return 0;
}

// Font's __gc here: the outline font's accounts are settled before upvalue 1, the default mode's
// __gc, frees it.
int compatFontCollect(lua_State* L) {
  LoadedFont* font = testFont(L, 1);
  if (font && font->outline) releaseOutsideMemory(L, trueTypeFontHeldBytes(font->outline));
  return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

const luaL_Reg kCompatFontFunctions[] = {
    {"createProportional", fontCreateProportional},
    {"createMonoSpaced", fontCreateMonoSpaced},
    {"setPixelSizes", fontSetPixelSizes},
    {"getTextSize", fontGetTextSize},
    {nullptr, nullptr},
};

}  // namespace

void openCompatFont(lua_State* L) {
  // flash0:/font/ names the console's own fonts; here the bundled faces stand in for them.
  if (CompatFileNames* names = compatFileNames(L)) {
    try {
      names->roots.fontsFolder = bundledFacesFolder();
    } catch (const std::bad_alloc&) {
      // The console's fonts are then missing, as they are in a build without the bundled faces.
    }
  }
  lua_getglobal(L, "Font");
  luaL_register(L, nullptr, kCompatFontFunctions);
  lua_getfield(L, -1, "load");
  lua_pushcclosure(L, compatFontLoad, 1);
  lua_setfield(L, -2, "load");
  lua_pop(L, 1);
  luaL_getmetatable(L, "Font");
  lua_getfield(L, -1, "__gc");
  lua_pushcclosure(L, compatFontCollect, 1);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
  for (const char* table : {"Image", "screen"}) {
    lua_getglobal(L, table);
    lua_pushcfunction(L, compatFontPrint);
    lua_setfield(L, -2, "fontPrint");
    lua_pop(L, 1);
  }
}
