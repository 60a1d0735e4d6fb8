// Saving a frame as the headless runner does (--shot, --shots): our writer against libpng's
// simplified writer with its defaults (what the runner used before) and stb_image_write, on two
// 480 x 272 frames: a game frame of flat colours, sprites and text, and the photo-like scene decoded
// from its JPEG, as a game with a photo background shows it (the costly case for a compressor).
#include <benchmark/benchmark.h>
#include <png.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "draw/primitives.h"
#include "draw/surface.h"
#include "draw/text8.h"
#include "files/jpeg_decoder.h"
#include "files/png_write.h"

namespace {

struct Frame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // packed rows, top row first, as the runner hands them over
  // Where each writer saves this frame, over and over. The three writers share the one name in
  // turn, and reportBytes removes the file after each run.
  std::string outputName;
};

// A sky shaded row by row, ground, tiles and sprites in a few flat colours, and a line of text.
void drawGameFrame(Frame* frame) {
  constexpr int32_t kWidth = 480, kHeight = 272;
  Surface* surface = createSurface(kWidth, kHeight);
  if (!surface) std::abort();
  for (int32_t y = 0; y < 200; ++y) {
    // Each row is one colour across and the shade changes only downwards. Over rows 0 to 199 blue
    // runs from 120 to 219 and green from 60 to 126, so both fit in their byte of the word and
    // never spill into the next.
    const uint32_t blue = 120 + static_cast<uint32_t>(y) / 2, green = 60 + static_cast<uint32_t>(y) / 3;
    fillRectangle(surface, 0, y, kWidth, 1, 0xFF000000u | blue << 16 | green << 8 | 30);
  }
  fillRectangle(surface, 0, 200, kWidth, kHeight - 200, 0xFF2E7D32u);
  const ColorWord palette[] = {0xFF1565C0u, 0xFFFFD54Fu, 0xFFE53935u, 0xFFFFFFFFu, 0xFF6D4C41u};
  // A fixed seed puts the sprites in the same places on every run, so times and file sizes can be
  // compared between runs.
  uint32_t seed = 0x2545F491u;
  for (int i = 0; i < 60; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The shifts leave at most 24 and 12 bits, so the casts stay non-negative and x lands in 0 to
    // 455, y in 0 to 247. Sprites are 8 to 23 pixels a side (i = 3 gives 11 x 13), so the furthest
    // edges, 478 and 270, are still inside the frame.
    const int32_t x = static_cast<int32_t>(seed >> 8) % (kWidth - 24), y = static_cast<int32_t>(seed >> 20) % (kHeight - 24);
    fillRectangle(surface, x, y, 8 + i % 16, 8 + (i * 7) % 16, palette[i % 5]);
  }
  drawText8(surface, 8, 4, "SCORE 0012340   LIVES 3   TIME 0:42",
            0xFFFFFFFFu);
  frame->width = kWidth;
  frame->height = kHeight;
  frame->pixels.resize(static_cast<size_t>(kWidth) * kHeight);
  // Row by row, because the surface's stride may be longer than its width, while the writers are
  // given rows with no gap between them.
  for (int32_t y = 0; y < kHeight; ++y) {
    std::memcpy(&frame->pixels[static_cast<size_t>(y) * kWidth], surface->pixels + static_cast<size_t>(y) * surface->stride,
                sizeof(uint32_t) * kWidth);
  }
  freeSurface(surface);
}

// False when the file cannot be opened or decoded, with the frame left as it was. The caller sets
// outputName itself.
bool loadFrame(const std::string& jpegName, Frame* frame) {
  std::FILE* file = std::fopen(jpegName.c_str(), "rb");
  if (!file) return false;
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  Surface* surface = decodeJpegBytes(bytes.data(), bytes.size());
  if (!surface) return false;
  frame->width = surface->width;
  frame->height = surface->height;
  frame->pixels.resize(static_cast<size_t>(surface->width) * surface->height);
  for (int32_t y = 0; y < surface->height; ++y) {
    std::memcpy(&frame->pixels[static_cast<size_t>(y) * surface->width],
                surface->pixels + static_cast<size_t>(y) * surface->stride, sizeof(uint32_t) * surface->width);
  }
  freeSurface(surface);
  return true;
}

// Called after the timed loop, so measuring the file costs the benchmark nothing. The size is that
// of the last save; without a file there is simply no counter.
void reportBytes(benchmark::State& state, const Frame* frame) {
  std::FILE* file = std::fopen(frame->outputName.c_str(), "rb");
  if (!file) return;
  std::fseek(file, 0, SEEK_END);
  state.counters["file_bytes"] = static_cast<double>(std::ftell(file));
  std::fclose(file);
  std::remove(frame->outputName.c_str());
}

// The time covers the whole save, compression and file writing together, each iteration replacing
// the file of the one before. SkipWithError does not leave the loop by itself, hence the break
// here and in the two writers below.
void savePngOurs(benchmark::State& state, const Frame* frame) {
  for (auto _ : state) {
    if (!writeOpaquePngFile(frame->outputName.c_str(), frame->pixels.data(), frame->width, frame->height)) {
      state.SkipWithError("our writer failed");
      break;
    }
  }
  reportBytes(state, frame);
}

void savePngLibpngDefaults(benchmark::State& state, const Frame* frame) {
  for (auto _ : state) {
    // libpng wants the structure zeroed and its version set before each write, so it is set up
    // afresh inside the loop.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame->width);
    image.height = static_cast<png_uint_32>(frame->height);
    // The words hold alpha in the top byte and red in the lowest, which on a little-endian machine
    // is the byte order R, G, B, A.
    image.format = PNG_FORMAT_RGBA;
    // The first 0 asks for no conversion to 8 bits, the second, a row stride of 0, means packed
    // rows, and there is no colour map.
    const int ok = png_image_write_to_file(&image, frame->outputName.c_str(), 0, frame->pixels.data(), 0, nullptr);
    png_image_free(&image);
    if (!ok) {
      state.SkipWithError("libpng failed");
      break;
    }
  }
  reportBytes(state, frame);
}

void savePngStb(benchmark::State& state, const Frame* frame) {
  for (auto _ : state) {
    // Four bytes a pixel, and here the stride is given in bytes: 1920 for a 480-pixel row.
    if (!stbi_write_png(frame->outputName.c_str(), frame->width, frame->height, 4, frame->pixels.data(),
                        frame->width * 4)) {
      state.SkipWithError("stb_image_write failed");
      break;
    }
  }
  reportBytes(state, frame);
}

void add(const std::string& name, void (*function)(benchmark::State&, const Frame*), const Frame* frame) {
  benchmark::RegisterBenchmark(name.c_str(), function, frame)->Unit(benchmark::kMillisecond);
}

// The comparisons find their results by name, so the names pushed below must stay the same as
// those registered here.
void addFrame(const char* label, const Frame* frame) {
  const std::string base = std::string("savePng/480x272-") + label;
  add(base + "/ours", savePngOurs, frame);
  add(base + "/libpng-defaults", savePngLibpngDefaults, frame);
  add(base + "/stb", savePngStb, frame);
  const std::string size = std::string("480x272 ") + label;
  comparisons().push_back({"PNG save (headless --shots)", size, base + "/ours", base + "/libpng-defaults",
                           "libpng simplified, defaults", RatioKind::kSpeed, 4.0});
  comparisons().push_back({"PNG save (headless --shots)", size, base + "/ours", base + "/stb", "stb_image_write",
                           RatioKind::kSpeed, 0});
}

}  // namespace

void registerPngWriteBenchmarks(const std::string& inputDirectory) {
  // Static, because the benchmarks run after this function has returned and hold pointers to these
  // frames.
  static Frame game, photo;
  drawGameFrame(&game);
  game.outputName = inputDirectory + "/saved-game-frame.png";
  addFrame("game", &game);
  const std::string jpegName = inputDirectory + "/photo-480x272-420.jpg";
  // The game frame is registered by now, so a missing photo costs only the photo's benchmarks and
  // comparisons.
  if (!loadFrame(jpegName, &photo)) {
    std::fprintf(stderr, "missing benchmark input %s: the photo frame's PNG saves are left out\n", jpegName.c_str());
    return;
  }
  photo.outputName = inputDirectory + "/saved-photo-frame.png";
  addFrame("photo", &photo);
}
