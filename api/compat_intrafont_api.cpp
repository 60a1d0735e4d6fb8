// The compatibility mode's IntraFont: fonts that games load from the console's own font files and
// draw on the screen with a style (scale, colour, shadow, alignment). The console's font format is
// not read: a bundled face stands in for each of its files.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "api/compat_files.h"
#include "api/modules.h"
#include "api/outside_memory.h"
#include "files/truetype_font.h"
#include "files/whole_file.h"

namespace {

// Our own values; games name them, and may add them together.
constexpr int kAlignLeft = 0;
constexpr int kAlignCenter = 1;
constexpr int kAlignRight = 2;
constexpr int kAlignMask = 3;
constexpr int kScrollThrough = 4;
constexpr int kCacheAll = 8;

// A scale of 1.0 draws text of about this many pixels.
constexpr double kPixelsAtScaleOne = 16.0;

struct IntraFontState {
  TrueTypeFont* font = nullptr;  // owned
  double scale = 1.0;
  ColorWord colour = 0xFFFFFFFFu;
  ColorWord shadow = 0;
  int options = 0;
  // Where the text of the last scrolling column stands, and what that column showed.
  int64_t scrollOffset = 0;
  uint64_t scrollText = 0;
  int32_t scrollWidth = -1;
};

struct IntraFontPayload {
  ClassTag tag;
  IntraFontState* state;  // owned; nullptr once unloaded
};

ClassInfo gClass{"IntraFont", classTag("IFnt"), sizeof(IntraFontPayload)};

void freeState(IntraFontState* state) {
  if (!state) return;
  freeTrueTypeFont(state->font);
  delete state;
}

// The live state of the IntraFont at index; an unloaded one raises the type error of a bad self.
IntraFontState* checkState(lua_State* L, int index) {
  auto* payload = static_cast<IntraFontPayload*>(checkObject(L, index, gClass));
  if (!payload->state) luaL_typerror(L, index, gClass.name);
  return payload->state;
}

bool startsWithIgnoringCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
  }
  return true;
}

bool endsWithIgnoringCase(const char* text, const char* suffix) {
  size_t length = std::strlen(text);
  size_t tail = std::strlen(suffix);
  return length >= tail && startsWithIgnoringCase(text + length - tail, suffix);
}

// The console's Latin fonts ltn0 to ltn15: by the number's lowest three bits, sans and serif in
// turn, then italic, then bold; 8 to 15 repeat 0 to 7 at a smaller design size.
const BundledFace kLatinFaces[8] = {
    BundledFace::Sans,        BundledFace::Serif,     BundledFace::SansOblique,     BundledFace::SerifItalic,
    BundledFace::SansBold,    BundledFace::SerifBold, BundledFace::SansBoldOblique, BundledFace::SerifBoldItalic,
};

// The face for a console font file name: ltnN.pgf by its number, anything else the sans face.
BundledFace substituteFace(const char* name) {
  const char* slash = std::strrchr(name, '/');
  const char* base = slash ? slash + 1 : name;
  if (startsWithIgnoringCase(base, "ltn") && std::isdigit(static_cast<unsigned char>(base[3]))) {
    int number = base[3] - '0';
    const char* rest = base + 4;
    if (std::isdigit(static_cast<unsigned char>(*rest))) number = number * 10 + (*rest++ - '0');
    if (number <= 15 && endsWithIgnoringCase(rest, ".pgf") && std::strlen(rest) == 4) return kLatinFaces[number % 8];
  }
  return BundledFace::Sans;
}

// Each substitution is told once per name and state: the state keeps the names told under this key.
const char kToldSubstitutionsKey[] = "morvane.IntraFontSubstitutions";
using ToldSubstitutions = std::set<std::string>;

void tellSubstitution(ToldSubstitutions* told, const char* name, BundledFace face) noexcept {
  try {
    if (told && !told->insert(name).second) return;
  } catch (const std::bad_alloc&) {
    return;
  }
  std::fprintf(stderr, "morvane: IntraFont.load: \"%s\" is drawn with %s (the console's font files are not read)\n",
               name, bundledFaceFile(face));
}

int32_t pixelsForScale(double scale) {
  double pixels = scale * kPixelsAtScaleOne + 0.5;
  if (!(pixels >= 1)) return 1;
  if (pixels > kMaxTrueTypePixels) return kMaxTrueTypePixels;
  return static_cast<int32_t>(pixels);
}

// A colour as a Color or as a number holding the colour word (alpha in the top byte).
ColorWord checkColourValue(lua_State* L, int index, ColorWord absent) {
  if (lua_isnoneornil(L, index)) return absent;
  if (lua_type(L, index) == LUA_TNUMBER) {
    const lua_Number value = lua_tonumber(L, index);
    if (!(value >= -2147483648.0 && value < 4294967296.0)) return 0;
    return static_cast<ColorWord>(static_cast<int64_t>(value));
  }
  return checkColor(L, index);
}

int intraFontLoad(lua_State* L) {
  luaL_checklstring(L, 1, nullptr);
  const char* name = lua_tostring(L, 1);
  const bool consoleFont = isConsoleFontName(name);
  bool found = false;
  const int pathIndex = lua_gettop(L) + 1;
  pushResolvedName(L, 1, PathUse::Read, &found);
  auto* payload = static_cast<IntraFontPayload*>(pushObject(L, gClass));
  name = lua_tostring(L, 1);
  TrueTypeFont* font = nullptr;
  if (endsWithIgnoringCase(name, ".pgf")) {
    // The console always has its own fonts; a file beside the game must be there.
    if (consoleFont || found) {
      const BundledFace face = substituteFace(name);
      font = openBundledFace(face);
      if (font) tellSubstitution(findStateData<ToldSubstitutions>(L, kToldSubstitutionsKey), name, face);
    }
  } else {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (readWholeFile(lua_tostring(L, pathIndex), kMaxTrueTypeFileBytes, &bytes, &size)) {
      font = openTrueTypeBytes(bytes, size);
    }
  }
  IntraFontState* state = font ? new (std::nothrow) IntraFontState() : nullptr;
  if (!state) {
    freeTrueTypeFont(font);
    return luaL_error(L, "IntraFont.load: Error loading font.");
  }
  state->font = font;
  setTrueTypePixelSizes(font, 0, pixelsForScale(state->scale));
  payload->state = state;
  holdOutsideMemory(L, trueTypeFontHeldBytes(font));
  return 1;
}

// setStyle(size, colour, shadowColour, options): games call it before every line, so an unchanged
// scale costs a comparison and a changed one a look-up among the face's sizes.
int intraFontSetStyle(lua_State* L) {
  checkState(L, 1);
  const double scale = luaL_checknumber(L, 2);
  const ColorWord colour = checkColourValue(L, 3, 0xFFFFFFFFu);
  const ColorWord shadow = checkColourValue(L, 4, 0);
  const int options = lua_isnoneornil(L, 5) ? 0 : checkInteger(L, 5);
  IntraFontState* state = checkState(L, 1);
  if (scale != state->scale) {
    state->scale = scale;
    setTrueTypePixelSizes(state->font, 0, pixelsForScale(scale));
  }
  state->colour = colour;
  state->shadow = shadow;
  state->options = options;
  return 0;
}

// The text argument at index (a string or a number) after every conversion; the state is looked up
// again by the caller, since converting a number can run finalisers.
const char* textArgument(lua_State* L, int index, size_t* length) {
  luaL_checklstring(L, index, nullptr);
  return lua_tolstring(L, index, length);
}

// Draws the text (shadow first, one pixel down and right) starting at left, clipped to
// [clipLeft, clipRight); returns the pen after it.
int64_t drawStyled(IntraFontState* state, int64_t left, int64_t y, const char* text, size_t length,
                   int64_t clipLeft, int64_t clipRight) {
  Surface target = drawFrameView();
  const TextForm form = guessTextForm(text, length);
  if (state->shadow >> 24) {
    drawTrueTypeText(&target, state->font, left + 1, y + 1, text, length, form, state->shadow, clipLeft, clipRight);
  }
  return drawTrueTypeText(&target, state->font, left, y, text, length, form, state->colour, clipLeft, clipRight);
}

int64_t alignedLeft(int options, int64_t anchor, int64_t width) {
  switch (options & kAlignMask) {
    case kAlignCenter: return anchor - width / 2;
    case kAlignRight: return anchor - width;
    default: return anchor;
  }
}

// print(x, y, text): y is the baseline, x the anchor of the alignment; returns the x after the text.
int intraFontPrint(lua_State* L) {
  checkState(L, 1);
  const int32_t x = checkInteger(L, 2);
  const int32_t y = checkInteger(L, 3);
  size_t length = 0;
  const char* text = textArgument(L, 4, &length);
  IntraFontState* state = checkState(L, 1);
  const int64_t width = measureTrueTypeText(state->font, text, length, guessTextForm(text, length)).width;
  const int64_t end = drawStyled(state, alignedLeft(state->options, x, width), y, text, length, INT64_MIN, INT64_MAX);
  lua_pushnumber(L, static_cast<lua_Number>(end));
  return 1;
}

uint64_t hashText(const char* text, size_t length) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
  return hash;
}

// printColumn(x, y, width, text): the text within the column [x, x + width). Text that fits is
// aligned in it. Text wider than the column, with SCROLL_THROUGH, moves one pixel left per call,
// enters again from the right once it has left, and starts over when the text or the width
// changes. Returns the x to give next time: the column's, so games that feed it back stay put.
int intraFontPrintColumn(lua_State* L) {
  checkState(L, 1);
  const int32_t x = checkInteger(L, 2);
  const int32_t y = checkInteger(L, 3);
  const int32_t width = checkInteger(L, 4);
  size_t length = 0;
  const char* text = textArgument(L, 5, &length);
  IntraFontState* state = checkState(L, 1);
  lua_pushnumber(L, x);
  if (width <= 0) return 1;
  const int64_t right = int64_t{x} + width;
  const int64_t textWidth = measureTrueTypeText(state->font, text, length, guessTextForm(text, length)).width;
  if ((state->options & kScrollThrough) && textWidth > width) {
    const uint64_t hash = hashText(text, length);
    if (hash != state->scrollText || width != state->scrollWidth) {
      state->scrollText = hash;
      state->scrollWidth = width;
      state->scrollOffset = 0;
    }
    drawStyled(state, int64_t{x} - state->scrollOffset, y, text, length, x, right);
    state->scrollOffset += 1;
    if (state->scrollOffset > textWidth) state->scrollOffset = -int64_t{width};
    return 1;
  }
  int64_t left = x;
  if ((state->options & kAlignMask) == kAlignCenter) left = x + (width - textWidth) / 2;
  if ((state->options & kAlignMask) == kAlignRight) left = right - textWidth;
  drawStyled(state, left, y, text, length, x, right);
  return 1;
}

int intraFontMeasureText(lua_State* L) {
  checkState(L, 1);
  size_t length = 0;
  const char* text = textArgument(L, 2, &length);
  IntraFontState* state = checkState(L, 1);
  lua_pushnumber(L, static_cast<lua_Number>(measureTrueTypeText(state->font, text, length, guessTextForm(text, length)).width));
  return 1;
}

// unload and __gc: an unloaded font raises on later use; a second unload does nothing.
int intraFontUnload(lua_State* L) {
  auto* payload = static_cast<IntraFontPayload*>(checkObject(L, 1, gClass));
  IntraFontState* state = payload->state;
  payload->state = nullptr;
  if (state) releaseOutsideMemory(L, trueTypeFontHeldBytes(state->font));
  freeState(state);
  return 0;
}

int intraFontToString(lua_State* L) {
  checkObject(L, 1, gClass);
  lua_pushliteral(L, "IntraFont");
  return 1;
}

const luaL_Reg kIntraFontFunctions[] = {
    {"load", intraFontLoad},
    {"setStyle", intraFontSetStyle},
    {"print", intraFontPrint},
    {"printColumn", intraFontPrintColumn},
    {"measureText", intraFontMeasureText},
    {"unload", intraFontUnload},
    {nullptr, nullptr},
};
const luaL_Reg kIntraFontMeta[] = {{"__gc", intraFontUnload}, {"__tostring", intraFontToString}, {nullptr, nullptr}};

}  // namespace

void openCompatIntraFont(lua_State* L) {
  openStateData<ToldSubstitutions>(L, kToldSubstitutionsKey);
  registerClass(L, gClass, kIntraFontFunctions, kIntraFontMeta);
  lua_getglobal(L, gClass.name);
  const struct {
    const char* name;
    int value;
  } constants[] = {{"ALIGN_LEFT", kAlignLeft},         {"ALIGN_CENTER", kAlignCenter}, {"ALIGN_RIGHT", kAlignRight},
                   {"SCROLL_THROUGH", kScrollThrough}, {"CACHE_ALL", kCacheAll}};
  for (const auto& constant : constants) {
    lua_pushinteger(L, constant.value);
    lua_setfield(L, -2, constant.name);
  }
  lua_pop(L, 1);
}
