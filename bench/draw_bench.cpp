// The frame's hot paths (clear, fill, the three blit paths, the compatibility mode's blend onto the
// screen, presentation) side by side with the memory-speed limit (memset, memcpy), pixman's OVER
// and SDL2's software blitter on the same pixels at the same places.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "bench/bench_common.h"
#include "draw/blit.h"
#include "draw/compat_blend.h"
#include "draw/cpu_features.h"
#include "draw/primitives.h"
#include "draw/surface.h"
#include "shared/presentation.h"

namespace {

// The screen for everything but clearing and presentation, which take their sizes from
// kFrameSizes. It is also the size of blendTarget, so one BlitRequest fits both targets.
constexpr int32_t kScreenWidth = 480;
constexpr int32_t kScreenHeight = 272;
// An odd spot, as a sprite's usually is: rows start off any vector alignment.
constexpr int32_t kSpotX = 101;
// A 64 x 64 rectangle placed here ends at column 165 and row 121, well inside the screen. Anything
// wider than 379 or taller than 215 would run over the edge, and the memset and memcpy peers do no
// clipping.
constexpr int32_t kSpotY = 57;
// Red is in the low byte, as in the pixman and SDL views below: alpha FF, blue 33, green 66, red
// CC. The four bytes differ, so no single-byte memset could write this colour.
constexpr ColorWord kFillColour = 0xFF3366CCu;

struct RectSize {
  int32_t w;
  int32_t h;
};
// A new size here also needs its own slot in spriteFor, which tells sizes apart by width.
constexpr RectSize kRectSizes[] = {{32, 32}, {64, 64}, {480, 272}};
constexpr RectSize kFrameSizes[] = {{480, 272}, {1024, 768}};

std::string sizeName(RectSize size) { return std::to_string(size.w) + "x" + std::to_string(size.h); }

// Small deterministic generator, so every run blits the same pictures.
uint32_t nextRandom(uint32_t* state) {
  *state ^= *state << 13;
  *state ^= *state >> 17;
  *state ^= *state << 5;
  // A xorshift step turns zero into zero, so a seed must not be zero; from any other seed the
  // state never reaches it.
  return *state;
}

// Re-creates the screen only when the size changes, since benchmarks run interleaved.
void useScreen(int32_t width, int32_t height) {
  // A screen that is reused keeps whatever the last benchmark drew. Those whose work depends on
  // the pixels underneath call fillScreenWithNoise afterwards.
  if (gScreen.ready && gScreen.width == width && gScreen.height == height) return;
  if (!initScreenState(width, height)) std::abort();
}

// The spot where a rectangle of this size lands: whole-screen rectangles start at the corner.
BlitRequest requestFor(RectSize size) {
  BlitRequest request;
  request.w = size.w;
  request.h = size.h;
  // A 480 x 272 rectangle goes to (0, 0), since from column 101 it would reach column 581. A 32 x
  // 32 one goes to (101, 57).
  const bool whole = size.w == kScreenWidth && size.h == kScreenHeight;
  request.dx = whole ? 0 : kSpotX;
  request.dy = whole ? 0 : kSpotY;
  return request;
}

// A sprite about half of whose pixels are transparent, in rings as drawn shapes have them, with
// a soft edge; the rest opaque in varied colours.
Surface* makeKeyedSprite(RectSize size) {
  Surface* sprite = createSurface(size.w, size.h);
  uint32_t seed = 0x9E3779B9u;
  for (int32_t y = 0; y < size.h; ++y) {
    for (int32_t x = 0; x < size.w; ++x) {
      const int32_t cx = x - size.w / 2, cy = y - size.h / 2;
      // The distance from the centre times 4, modulo 24, repeats every 6 pixels: about 3
      // transparent, then about 3 drawn. At (3, 4) from the centre the distance is 5 and ring is
      // 20, so opaque; at (3, 0) ring is 12, the soft edge with alpha 128; the centre itself is
      // transparent.
      const int32_t ring = static_cast<int32_t>(std::sqrt(static_cast<double>(cx * cx + cy * cy)) * 4) % 24;
      uint32_t alpha = ring < 12 ? 0 : 255;
      if (ring == 12 || ring == 23) alpha = 128;
      // A colour is drawn even for transparent pixels, so changing the ring pattern leaves the
      // colours of the other pixels as they were.
      const uint32_t colour = nextRandom(&seed) & 0x00FFFFFFu;
      // Transparent pixels are zero in all four channels. pixman's OVER takes the source as
      // premultiplied, so colour left under a zero alpha would be added to the target.
      sprite->pixels[y * sprite->stride + x] = alpha == 0 ? 0 : (alpha << 24 | colour);
    }
  }
  return sprite;
}

// Every alpha between 1 and 254, colours at random.
Surface* makeBlendSprite(RectSize size) {
  Surface* sprite = createSurface(size.w, size.h);
  uint32_t seed = 0x2545F491u;
  for (int32_t i = 0; i < size.w * size.h; ++i) {
    // The remainder is 0 to 253, so alpha is 1 to 254. No pixel is fully transparent or fully
    // opaque, and each one needs real blending.
    const uint32_t alpha = 1 + nextRandom(&seed) % 254;
    sprite->pixels[i] = alpha << 24 | (nextRandom(&seed) & 0x00FFFFFFu);
  }
  return sprite;
}

// Opaque, varied pixels: a background or a sprite copied without alpha.
Surface* makeOpaqueSprite(RectSize size) {
  Surface* sprite = createSurface(size.w, size.h);
  uint32_t seed = 0x1234567u;
  for (int32_t i = 0; i < size.w * size.h; ++i) sprite->pixels[i] = 0xFF000000u | (nextRandom(&seed) & 0x00FFFFFFu);
  return sprite;
}

// Gives the screen the same opaque random pixels each time, since the seed is fixed. It writes
// through drawFrame, so it must come after useScreen. The loop runs over stride times height and
// so covers any padding at the row ends.
void fillScreenWithNoise() {
  uint32_t seed = 0xC0FFEEu;
  ColorWord* frame = drawFrame();
  for (int32_t i = 0; i < gScreen.stride * gScreen.height; ++i) frame[i] = 0xFF000000u | nextRandom(&seed);
}

// Wraps the pixels without copying them, so they must outlive the view, and the caller must unref
// it. Strides are counted in pixels in this file and in bytes by pixman: 480 becomes 1920.
pixman_image_t* pixmanView(ColorWord* pixels, int32_t width, int32_t height, int32_t stride) {
  return pixman_image_create_bits(PIXMAN_a8b8g8r8, width, height, reinterpret_cast<uint32_t*>(pixels),
                                  stride * static_cast<int32_t>(sizeof(ColorWord)));
}

// The same layout as pixmanView, again without a copy and with the stride turned into bytes.
// SDL_FreeSurface on such a view frees only SDL's own structure and leaves the pixels alone.
SDL_Surface* sdlView(ColorWord* pixels, int32_t width, int32_t height, int32_t stride) {
  return SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, stride * static_cast<int>(sizeof(ColorWord)),
                                            SDL_PIXELFORMAT_ABGR8888);
}

// Call it after the loop, when the iteration count is final. It counts the pixels of the rectangle
// and no row padding: 64 x 64 is 16,384 bytes an iteration. Transparent pixels count as well, so
// rates for keyed sprites compare directly with memcpy's. The product starts from a 64-bit count,
// so it is not worked out in 32 bits.
void countBytes(benchmark::State& state, RectSize size) {
  state.SetBytesProcessed(state.iterations() * int64_t{size.w} * size.h * int64_t{sizeof(ColorWord)});
}

// --- clear

void clearOurs(benchmark::State& state, RectSize frame) {
  useScreen(frame.w, frame.h);
  for (auto _ : state) {
    Surface target = drawFrameView();
    clearSurface(&target, kFillColour);
    benchmark::ClobberMemory();
  }
  countBytes(state, frame);
}

void clearMemset(benchmark::State& state, RectSize frame) {
  useScreen(frame.w, frame.h);
  // One memset over the whole frame, padding included, while countBytes below counts only the
  // visible pixels.
  const size_t bytes = static_cast<size_t>(gScreen.stride) * gScreen.height * sizeof(ColorWord);
  for (auto _ : state) {
    // memset repeats a single byte, so it cannot write kFillColour. Only its speed matters here,
    // not the picture.
    std::memset(drawFrame(), 0x5A, bytes);
    benchmark::ClobberMemory();
  }
  countBytes(state, frame);
}

void clearSdl(benchmark::State& state, RectSize frame) {
  useScreen(frame.w, frame.h);
  // The view holds the address of the draw frame, so it must be made after useScreen, which may
  // re-create the screen.
  SDL_Surface* target = sdlView(drawFrame(), frame.w, frame.h, gScreen.stride);
  for (auto _ : state) {
    // A null rectangle means the whole surface. SDL takes the colour as a pixel value in the
    // target's own format, so kFillColour goes in unconverted.
    SDL_FillRect(target, nullptr, kFillColour);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(target);
  countBytes(state, frame);
}

// --- fillRect

void fillOurs(benchmark::State& state, RectSize size) {
  useScreen(kScreenWidth, kScreenHeight);
  const BlitRequest spot = requestFor(size);
  for (auto _ : state) {
    Surface target = drawFrameView();
    fillRectangle(&target, spot.dx, spot.dy, size.w, size.h, kFillColour);
    benchmark::ClobberMemory();
  }
  countBytes(state, size);
}

void fillMemset(benchmark::State& state, RectSize size) {
  useScreen(kScreenWidth, kScreenHeight);
  const BlitRequest spot = requestFor(size);
  const size_t rowBytes = static_cast<size_t>(size.w) * sizeof(ColorWord);
  for (auto _ : state) {
    // With a stride of 480 the first pixel is at 57 * 480 + 101 = 27,461. The loop then steps by
    // the screen's stride while each memset covers only the rectangle's width.
    ColorWord* row = drawFrame() + static_cast<ptrdiff_t>(spot.dy) * gScreen.stride + spot.dx;
    for (int32_t y = 0; y < size.h; ++y, row += gScreen.stride) std::memset(row, 0x5A, rowBytes);
    benchmark::ClobberMemory();
  }
  countBytes(state, size);
}

void fillSdl(benchmark::State& state, RectSize size) {
  useScreen(kScreenWidth, kScreenHeight);
  const BlitRequest spot = requestFor(size);
  SDL_Surface* target = sdlView(drawFrame(), gScreen.width, gScreen.height, gScreen.stride);
  // SDL_FillRect does not change its rectangle, so one made outside the loop serves all
  // iterations, unlike the target rectangle in sdlBlit.
  SDL_Rect rect{spot.dx, spot.dy, size.w, size.h};
  for (auto _ : state) {
    SDL_FillRect(target, &rect, kFillColour);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(target);
  countBytes(state, size);
}

// --- blits onto the screen. One sprite per size and kind, made once.

enum class SpriteKind { kOpaque, kKeyed, kBlend };

// Makes each sprite on first use and keeps it for the whole run, so ours and the peers read the
// very same pixels. The value of kind is the row in the table, so a new kind needs another row
// there and a case in the choice below.
Surface* spriteFor(SpriteKind kind, RectSize size) {
  static Surface* made[3][3] = {};
  // Only the width is looked at, and any width other than 32 or 64 lands in slot 2. Two such sizes
  // would share one sprite, and the second would get the first one's dimensions.
  int index = size.w == 32 ? 0 : size.w == 64 ? 1 : 2;
  Surface*& slot = made[static_cast<int>(kind)][index];
  if (!slot) {
    slot = kind == SpriteKind::kOpaque  ? makeOpaqueSprite(size)
           : kind == SpriteKind::kKeyed ? makeKeyedSprite(size)
                                        : makeBlendSprite(size);
  }
  return slot;
}

void copyRectOurs(benchmark::State& state, RectSize size) {
  useScreen(kScreenWidth, kScreenHeight);
  const Surface* sprite = spriteFor(SpriteKind::kOpaque, size);
  const BlitRequest request = requestFor(size);
  for (auto _ : state) {
    copyRect(sprite, drawFrame(), gScreen.stride, request);
    benchmark::ClobberMemory();
  }
  countBytes(state, size);
}

// The limit for any blit: memcpy of each row. Also the peer of the keyed copy's second target.
void copyRowsMemcpy(benchmark::State& state, RectSize size, SpriteKind kind) {
  useScreen(kScreenWidth, kScreenHeight);
  const Surface* sprite = spriteFor(kind, size);
  const BlitRequest request = requestFor(size);
  const size_t rowBytes = static_cast<size_t>(size.w) * sizeof(ColorWord);
  for (auto _ : state) {
    ColorWord* to = drawFrame() + static_cast<ptrdiff_t>(request.dy) * gScreen.stride + request.dx;
    const ColorWord* from = sprite->pixels;
    // Sprite and screen have strides of their own, so the two pointers move separately. Copying
    // row by row leaves the screen to the left and right of the rectangle untouched.
    for (int32_t y = 0; y < size.h; ++y, to += gScreen.stride, from += sprite->stride) std::memcpy(to, from, rowBytes);
    benchmark::ClobberMemory();
  }
  countBytes(state, size);
}

// SDL's software blit of the same sprite onto target pixels: a plain copy or an alpha blend.
void sdlBlit(benchmark::State& state, RectSize size, SpriteKind kind, SDL_BlendMode mode, ColorWord* targetPixels,
             int32_t width, int32_t height, int32_t stride) {
  // Both views are made and freed outside the timed loop, so only the blit itself is measured.
  // targetPixels must have room for the rectangle at the place requestFor gives it.
  Surface* sprite = spriteFor(kind, size);
  const BlitRequest request = requestFor(size);
  SDL_Surface* source = sdlView(sprite->pixels, size.w, size.h, sprite->stride);
  SDL_Surface* target = sdlView(targetPixels, width, height, stride);
  // SDL turns blending on by default for a surface with an alpha channel, so a plain copy has to
  // ask for SDL_BLENDMODE_NONE explicitly.
  SDL_SetSurfaceBlendMode(source, mode);
  for (auto _ : state) {
    SDL_Rect from{0, 0, size.w, size.h};
    // SDL_BlitSurface writes the clipped rectangle back into its target argument, so it is set
    // afresh for each blit.
    SDL_Rect to{request.dx, request.dy, size.w, size.h};
    SDL_BlitSurface(source, &from, target, &to);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(source);
  SDL_FreeSurface(target);
  countBytes(state, size);
}

void copyRectSdl(benchmark::State& state, RectSize size) {
  // This must come first: the arguments below read gScreen and drawFrame, which may change when
  // the screen is re-created.
  useScreen(kScreenWidth, kScreenHeight);
  sdlBlit(state, size, SpriteKind::kOpaque, SDL_BLENDMODE_NONE, drawFrame(), gScreen.width, gScreen.height,
          gScreen.stride);
}

void keyedOurs(benchmark::State& state, RectSize size) {
  useScreen(kScreenWidth, kScreenHeight);
  // The noise is laid down once, outside the timing. Each later iteration draws over what the one
  // before left.
  fillScreenWithNoise();
  const Surface* sprite = spriteFor(SpriteKind::kKeyed, size);
  const BlitRequest request = requestFor(size);
  for (auto _ : state) {
    copyRectKeyed(sprite, drawFrame(), gScreen.stride, request);
    benchmark::ClobberMemory();
  }
  countBytes(state, size);
}

// pixman's OVER of the same sprite onto target pixels (the screen or an image).
void pixmanOver(benchmark::State& state, RectSize size, SpriteKind kind, ColorWord* targetPixels, int32_t width,
                int32_t height, int32_t stride) {
  Surface* sprite = spriteFor(kind, size);
  const BlitRequest request = requestFor(size);
  pixman_image_t* source = pixmanView(sprite->pixels, size.w, size.h, sprite->stride);
  pixman_image_t* target = pixmanView(targetPixels, width, height, stride);
  for (auto _ : state) {
    // There is no mask, and the zeros are the starting points in source and mask, so the sprite is
    // read from its top-left corner. Only the target position comes from the request.
    pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, request.dx, request.dy, size.w,
                             size.h);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(source);
  pixman_image_unref(target);
  countBytes(state, size);
}

// The same noise and the same sprite as keyedOurs, so the two differ only in who does the drawing.
void keyedPixman(benchmark::State& state, RectSize size) {
  useScreen(kScreenWidth, kScreenHeight);
  fillScreenWithNoise();
  pixmanOver(state, size, SpriteKind::kKeyed, drawFrame(), gScreen.width, gScreen.height, gScreen.stride);
}

void keyedSdl(benchmark::State& state, RectSize size) {
  useScreen(kScreenWidth, kScreenHeight);
  fillScreenWithNoise();
  sdlBlit(state, size, SpriteKind::kKeyed, SDL_BLENDMODE_BLEND, drawFrame(), gScreen.width, gScreen.height,
          gScreen.stride);
}

// --- blend onto an image of the screen's size.

Surface* blendTarget() {
  // One image shared by all the blendRect benchmarks and never refilled, so each starts from what
  // the last one left.
  static Surface* target = nullptr;
  if (!target) {
    target = createSurface(kScreenWidth, kScreenHeight);
    uint32_t seed = 0xBADC0DEu;
    // Unlike the screen's noise, these pixels keep a random alpha, so the blend has a translucent
    // target to deal with and not just an opaque one.
    for (int32_t i = 0; i < kScreenWidth * kScreenHeight; ++i) target->pixels[i] = nextRandom(&seed);
  }
  return target;
}

// The target is an image and not the screen, so neither useScreen nor the noise is needed.
void blendOurs(benchmark::State& state, RectSize size) {
  const Surface* sprite = spriteFor(SpriteKind::kBlend, size);
  Surface* target = blendTarget();
  const BlitRequest request = requestFor(size);
  for (auto _ : state) {
    blendRect(sprite, target, request);
    benchmark::ClobberMemory();
  }
  countBytes(state, size);
}

void blendPixman(benchmark::State& state, RectSize size) {
  Surface* target = blendTarget();
  pixmanOver(state, size, SpriteKind::kBlend, target->pixels, target->width, target->height, target->stride);
}

void blendSdl(benchmark::State& state, RectSize size) {
  Surface* target = blendTarget();
  sdlBlit(state, size, SpriteKind::kBlend, SDL_BLENDMODE_BLEND, target->pixels, target->width, target->height,
          target->stride);
}

// --- the compatibility mode's blend onto the screen: a fade's veil or a translucent bar.

void screenBlendOurs(benchmark::State& state, RectSize size) {
  // This group differs from the blendRect one in its target: the sprites are the same, but the
  // screen's pixels start out opaque.
  useScreen(kScreenWidth, kScreenHeight);
  fillScreenWithNoise();
  const Surface* sprite = spriteFor(SpriteKind::kBlend, size);
  const BlitRequest request = requestFor(size);
  for (auto _ : state) {
    Surface target = drawFrameView();
    blendRectOntoScreen(&target, sprite, request, 255);
    benchmark::ClobberMemory();
  }
  countBytes(state, size);
}

void screenBlendPixman(benchmark::State& state, RectSize size) {
  useScreen(kScreenWidth, kScreenHeight);
  fillScreenWithNoise();
  pixmanOver(state, size, SpriteKind::kBlend, drawFrame(), gScreen.width, gScreen.height, gScreen.stride);
}

void screenBlendSdl(benchmark::State& state, RectSize size) {
  useScreen(kScreenWidth, kScreenHeight);
  fillScreenWithNoise();
  sdlBlit(state, size, SpriteKind::kBlend, SDL_BLENDMODE_BLEND, drawFrame(), gScreen.width, gScreen.height,
          gScreen.stride);
}

// --- presentation

void presentOurs(benchmark::State& state, RectSize frame) {
  // Nothing is drawn between iterations, so the same frame is presented again and again and only
  // the presentation is timed.
  useScreen(frame.w, frame.h);
  for (auto _ : state) {
    presentShownFrame();
    benchmark::ClobberMemory();
  }
  countBytes(state, frame);
}

void presentMemcpy(benchmark::State& state, RectSize frame) {
  useScreen(frame.w, frame.h);
  const size_t rowBytes = static_cast<size_t>(frame.w) * sizeof(ColorWord);
  for (auto _ : state) {
    const ColorWord* shown = shownFrame();
    for (int32_t row = 0; row < frame.h; ++row) {
      // Turns the picture upside down: with 272 rows, display row 0 comes from shown row 271 and
      // display row 271 from shown row 0. The display buffer's rows lie frame.w pixels apart, the
      // shown frame's a full stride apart.
      std::memcpy(gScreen.displayBuffer + static_cast<ptrdiff_t>(row) * frame.w,
                  shown + static_cast<ptrdiff_t>(frame.h - 1 - row) * gScreen.stride, rowBytes);
    }
    benchmark::ClobberMemory();
  }
  countBytes(state, frame);
}

// Runs one of ours at a given vector level (at most the processor's), as a processor with only
// that level would.
template <VectorLevel kLevel, void (*Function)(benchmark::State&, RectSize)>
void atLevel(benchmark::State& state, RectSize size) {
  // The limit must be set before Function runs and raised after it, or the benchmarks that follow
  // would run at this level too. Function is a template argument, so each atLevel has the plain
  // signature that add expects.
  limitVectorLevel(kLevel);
  Function(state, size);
  limitVectorLevel(VectorLevel::kAvx512);
}

template <typename Function, typename... Extra>
void add(const std::string& name, Function function, RectSize size, Extra... extra) {
  // The lambda runs long after registration, when the caller's loop variables are gone, so it
  // captures size and extra by value. extra carries further arguments, such as the sprite kind for
  // copyRowsMemcpy.
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { function(state, size, extra...); });
}

// Names are put together with snprintf: GCC 12 misreads chains of std::string + at -O3
// (a false -Wrestrict).
std::string name(const char* operation, RectSize size, const char* who) {
  // This text ties a table line to its benchmarks: add registers under it and compare refers to
  // it, so operation, size and who must be the same in both calls.
  char text[96];
  std::snprintf(text, sizeof text, "%s/%dx%d/%s", operation, size.w, size.h, who);
  return text;
}

// One table line: ours (or a variant of ours) against a peer, both run on size.
void compare(const char* operation, RectSize size, const char* ours, const char* peer, const char* peerLabel,
             double target, const char* shownAs = nullptr) {
  // shownAs changes only the title of the line; the benchmarks are still looked up under
  // operation.
  comparisons().push_back({shownAs ? shownAs : operation, sizeName(size), name(operation, size, ours),
                           name(operation, size, peer), peerLabel, RatioKind::kSpeed, target});
}

const char* levelLabel(VectorLevel level) {
  // Wording for the table only. Benchmark names use vectorLevelName instead.
  return level == VectorLevel::kAvx512 ? "AVX-512" : level == VectorLevel::kAvx2 ? "AVX2" : "scalar";
}

// One of ours at each level that has a form of its own, and a table line for each form against
// the next narrower one: a wider form is kept only where it gains at least kWidthGain.
template <void (*Function)(benchmark::State&, RectSize)>
void addLevels(const char* operation, RectSize size, std::initializer_list<VectorLevel> levels) {
  // levels must run from narrow to wide, because each is compared with the one listed before it.
  // Scalar, AVX2, AVX-512 gives two lines: AVX2 against scalar, then AVX-512 against AVX2. If AVX2
  // is left out, AVX-512 is compared with scalar.
  const VectorLevel* previous = nullptr;
  for (const VectorLevel& level : levels) {
    char who[32];
    std::snprintf(who, sizeof who, "level-%s", vectorLevelName(level));
    // level is known only at run time while atLevel needs it as a template argument, so all three
    // instantiations are named here and one is chosen.
    add(name(operation, size, who),
        level == VectorLevel::kAvx512 ? atLevel<VectorLevel::kAvx512, Function>
        : level == VectorLevel::kAvx2 ? atLevel<VectorLevel::kAvx2, Function>
                                      : atLevel<VectorLevel::kScalar, Function>,
        size);
    // The narrowest level has nothing to be compared with, so it is registered without a table
    // line.
    if (previous) {
      char narrower[32], shown[96], label[32];
      std::snprintf(narrower, sizeof narrower, "level-%s", vectorLevelName(*previous));
      std::snprintf(shown, sizeof shown, "%s, %s form", operation, levelLabel(level));
      std::snprintf(label, sizeof label, "%s form", levelLabel(*previous));
      compare(operation, size, who, narrower, label, kWidthGain, shown);
    }
    // level is a reference into the caller's list, which lives until this call returns, so the
    // pointer stays valid in the next round. With a copy as the loop variable it would not.
    previous = &level;
  }
}

}  // namespace

// Only registers benchmarks and table lines; nothing is drawn and no sprite is made until a
// benchmark runs. Each compare must name a who that an add registers for the same operation and
// size.
void registerDrawBenchmarks() {
  for (RectSize frame : kFrameSizes) {
    add(name("clearScreen", frame, "ours"), clearOurs, frame);
    add(name("clearScreen", frame, "memset"), clearMemset, frame);
    add(name("clearScreen", frame, "sdl"), clearSdl, frame);
    compare("clearScreen", frame, "ours", "memset", "memset", 0.8);
    compare("clearScreen", frame, "ours", "sdl", "SDL_FillRect", 0);
  }
  for (RectSize size : kRectSizes) {
    add(name("fillRectangle", size, "ours"), fillOurs, size);
    add(name("fillRectangle", size, "memset"), fillMemset, size);
    add(name("fillRectangle", size, "sdl"), fillSdl, size);
    compare("fillRectangle", size, "ours", "memset", "memset rows", 0.8);
    compare("fillRectangle", size, "ours", "sdl", "SDL_FillRect", 0);
  }
  for (RectSize size : kRectSizes) {
    add(name("copyRect", size, "ours"), copyRectOurs, size);
    add(name("copyRect", size, "memcpy"), copyRowsMemcpy, size, SpriteKind::kOpaque);
    add(name("copyRect", size, "sdl"), copyRectSdl, size);
    compare("copyRect", size, "ours", "memcpy", "memcpy rows", 0.8);
    compare("copyRect", size, "ours", "sdl", "SDL blit", 0);
  }
  for (RectSize size : kRectSizes) {
    add(name("copyRectKeyed", size, "ours"), keyedOurs, size);
    add(name("copyRectKeyed", size, "pixman"), keyedPixman, size);
    // Copies the keyed sprite's pixels, transparent ones included, as the limit for a copy that
    // has to look at alpha.
    add(name("copyRectKeyed", size, "memcpy"), copyRowsMemcpy, size, SpriteKind::kKeyed);
    add(name("copyRectKeyed", size, "sdl"), keyedSdl, size);
    compare("copyRectKeyed", size, "ours", "pixman", "pixman OVER", 2.5);
    compare("copyRectKeyed", size, "ours", "memcpy", "memcpy rows", 0.6);
    compare("copyRectKeyed", size, "ours", "sdl", "SDL blend", 0);
  }
  for (RectSize size : kRectSizes) {
    add(name("blendRect", size, "ours"), blendOurs, size);
    add(name("blendRect", size, "pixman"), blendPixman, size);
    add(name("blendRect", size, "sdl"), blendSdl, size);
    compare("blendRect", size, "ours", "pixman", "pixman OVER", 1.2);
    compare("blendRect", size, "ours", "sdl", "SDL blend", 0);
  }
  for (RectSize size : kRectSizes) {
    add(name("blendOntoScreen", size, "ours"), screenBlendOurs, size);
    add(name("blendOntoScreen", size, "pixman"), screenBlendPixman, size);
    add(name("blendOntoScreen", size, "sdl"), screenBlendSdl, size);
    // The benchmarks are named blendOntoScreen, while the table shows the title given last.
    compare("blendOntoScreen", size, "ours", "pixman", "pixman OVER", 1.2, "blendRectOntoScreen (compat)");
    compare("blendOntoScreen", size, "ours", "sdl", "SDL blend", 0, "blendRectOntoScreen (compat)");
  }
  for (RectSize size : kRectSizes) {
    // Two levels give a single line, AVX-512 against scalar. The operations with an AVX2 entry get
    // two lines for each size.
    addLevels<fillOurs>("fillRectangle", size, {VectorLevel::kScalar, VectorLevel::kAvx512});
    addLevels<copyRectOurs>("copyRect", size, {VectorLevel::kScalar, VectorLevel::kAvx512});
    addLevels<keyedOurs>("copyRectKeyed", size, {VectorLevel::kScalar, VectorLevel::kAvx2, VectorLevel::kAvx512});
    addLevels<blendOurs>("blendRect", size, {VectorLevel::kScalar, VectorLevel::kAvx2, VectorLevel::kAvx512});
    addLevels<screenBlendOurs>("blendOntoScreen", size,
                               {VectorLevel::kScalar, VectorLevel::kAvx2, VectorLevel::kAvx512});
  }
  // Presentation goes through whole frames, so it uses the frame sizes, and useScreen re-creates
  // the screen when a run moves from one to the other.
  for (RectSize frame : kFrameSizes) {
    add(name("presentShownFrame", frame, "ours"), presentOurs, frame);
    add(name("presentShownFrame", frame, "memcpy"), presentMemcpy, frame);
    compare("presentShownFrame", frame, "ours", "memcpy", "reversed memcpy rows", 0.9);
  }
}
