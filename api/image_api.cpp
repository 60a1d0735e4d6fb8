// Image and the drawing methods shared with screen: each checks its count and its self, reads
// its arguments, then looks up its target's pixels, clips, and calls one primitive. An error is
// raised before any pixel is written.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api/draw_target.h"
#include "api/modules.h"
#include "draw/blit.h"
#include "draw/compat_blend.h"
#include "draw/primitives.h"
#include "draw/text8.h"
#include "shared/mode_rules.h"

namespace {

ClassInfo gClass{"Image", classTag("Imag"), sizeof(ImagePayload)};
constexpr ColorWord kOpaqueBlack = 0xFF000000u;

const char kCreateEmptyMessage[] = "Argument error: Image.createEmpty(w, h) takes two arguments.";
const char kClearMessage[] = "Argument error: Image:clear([color]) zero or one argument.";
const char kPixelMessage[] = "Image:pixel(x, y, [color]) takes two or three arguments, and must be called with a colon.";
const char kSizeMessage[] = "Argument error: Image:width() must be called with a colon, and takes no arguments.";
const char kBlitMessage[] =
    "Argument error: image:blit() takes 3, 4, 7 or 8 arguments, and MUST be called with a colon.";
const char kCountMessage[] = "wrong number of arguments";

int imageCreateEmpty(lua_State* L) {
  if (lua_gettop(L) != 2) return luaL_error(L, kCreateEmptyMessage);
  const int32_t width = checkInteger(L, 1);
  const int32_t height = checkInteger(L, 2);
  if (width <= 0 || height <= 0 || width > gScreen.stride || height > gScreen.stride) {
    return luaL_error(L, "invalid size");
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  // The object comes first so that its __gc owns the surface even if a later step raises.
  ImagePayload* payload = pushImage(L);
  payload->surface = createSurface(width, height);
  if (!payload->surface) return luaL_error(L, "can't create image");
  return 1;
}

int imageClear(lua_State* L) {
  const int count = lua_gettop(L);
  if (count != 1 && count != 2) return luaL_error(L, kClearMessage);
  const ColorWord colour = count == 2 ? checkColor(L, 2) : 0;
  const DrawTargetChoice choice = selectDrawTarget(L);
  Surface target = resolveDrawTarget(L, choice);
  clearSurface(&target, colour);
  return 0;
}

int imageFillRect(lua_State* L) {
  const int count = lua_gettop(L);
  if (count != 5 && count != 6) return luaL_error(L, kCountMessage);
  const DrawTargetChoice choice = selectDrawTarget(L);
  int64_t x = checkInteger(L, 1);
  int64_t y = checkInteger(L, 2);
  int64_t w = checkInteger(L, 3);
  int64_t h = checkInteger(L, 4);
  const ColorWord colour = count == 6 ? checkColor(L, 5) : 0;
  Surface target = resolveDrawTarget(L, choice);
  if (w <= 0 || h <= 0) return 0;
  if (x < 0) {
    w += x;
    x = 0;
    if (w <= 0) return 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
    if (h <= 0) return 0;
  }
  if (x >= target.width || y >= target.height) return 0;
  w = std::min<int64_t>(w, target.width - x);
  h = std::min<int64_t>(h, target.height - y);
  auto fill = blendsOntoScreen(choice, colour) ? blendFillOntoScreen : fillRectangle;
  fill(&target, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w), static_cast<int32_t>(h),
       colour);
  return 0;
}

// Endpoints outside the target are moved onto its edge, not clipped: the slope changes.
int32_t clampCoordinate(int32_t value, int32_t size) {
  if (value < 0) value = 0;
  if (value >= size) value = size - 1;
  return value;
}

int imageDrawLine(lua_State* L) {
  const int count = lua_gettop(L);
  if (count != 5 && count != 6) return luaL_error(L, kCountMessage);
  const DrawTargetChoice choice = selectDrawTarget(L);
  const int32_t x0 = checkInteger(L, 1);
  const int32_t y0 = checkInteger(L, 2);
  const int32_t x1 = checkInteger(L, 3);
  const int32_t y1 = checkInteger(L, 4);
  const ColorWord colour = count == 6 ? checkColor(L, 5) : 0;
  Surface target = resolveDrawTarget(L, choice);
  auto draw = blendsOntoScreen(choice, colour) ? blendLineOntoScreen : rasterLine;
  draw(&target, clampCoordinate(x0, target.width), clampCoordinate(y0, target.height),
       clampCoordinate(x1, target.width), clampCoordinate(y1, target.height), colour);
  return 0;
}

int imagePixel(lua_State* L) {
  const int count = lua_gettop(L);
  if (count != 3 && count != 4) return luaL_error(L, kPixelMessage);
  const DrawTargetChoice choice = selectDrawTarget(L);
  const int32_t x = checkInteger(L, 1);
  const int32_t y = checkInteger(L, 2);
  const ColorWord colour = count == 4 ? checkColor(L, 3) : 0;
  Surface target = resolveDrawTarget(L, choice);
  if (x < 0 || y < 0 || x >= target.width || y >= target.height) return luaL_error(L, "An argument was incorrect.");
  if (count == 4) {
    putPixel(&target, x, y, colour);
    return 0;
  }
  // Read before the new Color is made: making it can run the collector.
  const ColorWord word = readPixel(&target, x, y);
  *pushColor(L) = word;
  return 1;
}

int targetSize(lua_State* L, bool wantWidth) {
  if (lua_gettop(L) != 1) return luaL_error(L, kSizeMessage);
  const DrawTargetChoice choice = selectDrawTarget(L);
  const Surface target = resolveDrawTarget(L, choice);
  lua_pushinteger(L, wantWidth ? target.width : target.height);
  return 1;
}

int imageWidth(lua_State* L) { return targetSize(L, true); }
// Raises the same text as width, which names width: scripts have always seen that text.
int imageHeight(lua_State* L) { return targetSize(L, false); }

// Accepted and ignored: images are never written to files.
int imageSave(lua_State* L) {
  if (lua_gettop(L) != 2) return luaL_error(L, kCountMessage);
  luaL_checkstring(L, 2);
  selectDrawTarget(L);
  return 0;
}

int imageToString(lua_State* L) {
  const Surface* surface = checkImage(L, 1);
  char address[32];
  std::memset(address, 0, sizeof address);
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(surface));
  lua_pushfstring(L, "Image (%s) [%d, %d]", address, static_cast<int>(surface->width),
                  static_cast<int>(surface->height));
  return 1;
}

const luaL_Reg kImageMetamethods[] = {
    {"__gc", imageCollect},
    {"__tostring", imageToString},
    {nullptr, nullptr},
};

}  // namespace

int imageCollect(lua_State* L) {
  auto* payload = static_cast<ImagePayload*>(checkObject(L, 1, gClass));
  freeSurface(payload->surface);
  // A script can reach __gc through the metatable and call it again, or keep using the object.
  payload->surface = nullptr;
  return 0;
}

ImagePayload* pushImage(lua_State* L) { return static_cast<ImagePayload*>(pushObject(L, gClass)); }

// An object whose surface was already released (its __gc called by hand) is refused like a
// value of the wrong type instead of being drawn on.
Surface* checkImage(lua_State* L, int index) {
  Surface* surface = static_cast<ImagePayload*>(checkObject(L, index, gClass))->surface;
  if (!surface) luaL_typerror(L, index, gClass.name);
  return surface;
}

ImagePayload* testImage(lua_State* L, int index) { return static_cast<ImagePayload*>(testObject(L, index, gClass)); }

namespace {

// blit is the call a game makes hundreds of times a frame, so it reads its arguments with self
// still at index 1 instead of paying a stack shift to move it. Messages must number arguments
// as if self were gone: on any doubt self is moved above the arguments and the standard check
// decides (and raises).
struct BlitArguments {
  lua_State* L;
  int shift;  // 1 while self is still at index 1
  DrawTargetChoice target;
};

void dropSelf(BlitArguments* args) {
  if (args->shift == 0) return;
  // Moved, not removed: self must stay reachable until the blit returns.
  lua_pushvalue(args->L, 1);
  lua_remove(args->L, 1);
  args->target.selfIndex = lua_gettop(args->L);
  args->shift = 0;
}

int32_t blitInteger(BlitArguments* args, int argument) {
  const int index = argument + args->shift;
  const lua_Number value = lua_tonumber(args->L, index);
  if (value != 0 || lua_isnumber(args->L, index)) return integerArgument(value);
  dropSelf(args);
  return checkInteger(args->L, argument);
}

// True when the source argument is the screen table; otherwise it has been checked as a live
// Image. Images are tried first: a userdata is never the screen table, and the common case then
// needs no second look.
bool blitSourceIsScreen(BlitArguments* args, int argument) {
  const int index = argument + args->shift;
  const ImagePayload* payload = testImage(args->L, index);
  if (payload && payload->surface) return false;
  if (isScreenTable(args->L, index)) return true;
  dropSelf(args);
  checkImage(args->L, argument);
  return false;
}

// The alpha factor of the compatibility mode's faded blit, as a number argument gives it: read as
// every integer argument, then held to 0 to 255 (NaN reads as 0).
int32_t fadeFactor(lua_Number value) { return std::clamp(integerArgument(value), 0, 255); }

// The body of blit once the alpha value is off the stack (count no longer counts it). kFaded: the
// compatibility mode's fade by factor, compiled apart so that the default blit pays nothing for it.
template <bool kFaded>
int blitWith(lua_State* L, int count, bool alpha, int32_t factor) {
  BlitArguments args{L, 1, chooseDrawTarget(L)};
  BlitRequest request;
  request.dx = blitInteger(&args, 1);
  request.dy = blitInteger(&args, 2);
  const bool sourceIsScreen = blitSourceIsScreen(&args, 3);
  const int sourceIndex = 3 + args.shift;
  if (count == 8) {
    request.sx = blitInteger(&args, 4);
    request.sy = blitInteger(&args, 5);
    request.w = blitInteger(&args, 6);
    request.h = blitInteger(&args, 7);
  }
  // The pixels are looked up only now. Nothing above allocates on the way here (numbers are read
  // in place), but the rule is the same for every drawing method.
  Surface target = resolveDrawTarget(L, args.target);
  Surface source = drawFrameView();
  if (!sourceIsScreen) {
    // Checked as an Image above, so only its surface needs reading again.
    const Surface* image = static_cast<const ImagePayload*>(lua_touserdata(L, sourceIndex))->surface;
    source = image ? *image : *checkImage(L, sourceIndex);
  }
  if (count != 8) {
    request.w = source.width;
    request.h = source.height;
  }
  if (!clipBlit(&request, target.width, target.height)) return 0;
  // Nothing outside the source is ever read: a rectangle reaching past it is cut to it.
  if (!clipBlitToSource(&request, &source)) return 0;
  // Hook: the compatibility mode blends the pixels onto the screen as onto an image; the default
  // mode's keyed copy lets any alpha but 0 replace the pixel.
  if (alpha && args.target.screen && gModeRules.blendOntoScreen) {
    blendRectOntoScreen(&target, &source, request, static_cast<uint32_t>(factor));
    return 0;
  }
  if constexpr (kFaded) {
    // The full factor is the plain alpha blit; 0 draws nothing.
    if (factor == 255) {
      drawBlit(&target, &source, request, true, args.target.screen);
    } else if (factor > 0) {
      blendRectScaled(&target, &source, request, static_cast<uint32_t>(factor));
    }
  } else {
    drawBlit(&target, &source, request, alpha, args.target.screen);
  }
  return 0;
}

}  // namespace

int imageBlit(lua_State* L) {
  int count = lua_gettop(L);
  if (count != 4 && count != 5 && count != 8 && count != 9) return luaL_error(L, kBlitMessage);
  bool alpha = true;
  if (count == 5 || count == 9) {
    // Hook: the compatibility mode reads a number here as an alpha factor for a fade; the default
    // mode reads every value as the alpha flag's truth value.
    if (gModeRules.blitFadeLevel && lua_type(L, count) == LUA_TNUMBER) {
      const int32_t factor = fadeFactor(lua_tonumber(L, count));
      lua_pop(L, 1);
      return blitWith<true>(L, count - 1, true, factor);
    }
    alpha = lua_toboolean(L, count) != 0;
    lua_pop(L, 1);
    --count;
  }
  return blitWith<false>(L, count, alpha, 255);
}

int imagePrint(lua_State* L) {
  const int count = lua_gettop(L);
  if (count != 4 && count != 5) return luaL_error(L, kCountMessage);
  const DrawTargetChoice choice = selectDrawTarget(L);
  const int32_t x = checkInteger(L, 1);
  const int32_t y = checkInteger(L, 2);
  // A number is converted in place, so the text below is the string on the stack.
  luaL_checkstring(L, 3);
  const ColorWord colour = count == 5 ? checkColor(L, 4) : kOpaqueBlack;
  Surface target = resolveDrawTarget(L, choice);
  auto draw = blendsOntoScreen(choice, colour) ? blendText8OntoScreen : drawText8;
  draw(&target, x, y, lua_tostring(L, 3), colour);
  return 0;
}

const luaL_Reg kImageFunctions[] = {
    {"createEmpty", imageCreateEmpty},
    {"load", imageLoad},
    {"loadFromMemory", imageLoadFromMemory},
    {"blit", imageBlit},
    {"clear", imageClear},
    {"fillRect", imageFillRect},
    {"drawLine", imageDrawLine},
    {"pixel", imagePixel},
    {"print", imagePrint},
    {"fontPrint", imageFontPrint},
    {"width", imageWidth},
    {"height", imageHeight},
    {"save", imageSave},
    {nullptr, nullptr},
};

void openImage(lua_State* L) { registerClass(L, gClass, kImageFunctions, kImageMetamethods); }
