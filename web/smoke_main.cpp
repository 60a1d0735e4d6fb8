// morvane-web-smoke: the rooms beneath the host, built for the browser and run under node. Runs a
// script on the handheld screen with the script modules, prints a checksum of the presented
// picture and how many colours it has (up to 16), and compares it with a reference picture (a
// screenshot of the native runner).
//   morvane-web-smoke [--compat] SCRIPT.lua [REFERENCE.png]
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "api/binding.h"
#include "api/modules.h"
#include "draw/surface.h"
#include "files/image_load.h"
#include "shared/config.h"
#include "shared/mode_rules.h"
#include "shared/presentation.h"

namespace {

constexpr int32_t kWidth = 480, kHeight = 272;
// The native screenshot is opaque: only the colour bytes can be compared.
constexpr uint32_t kColourBytes = 0x00FFFFFF;

// FNV-1a over the colour bytes of the picture, top row first, as a screenshot holds them.
uint32_t pictureChecksum(const uint32_t* display) {
  uint32_t hash = 2166136261u;
  for (int32_t y = kHeight - 1; y >= 0; --y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint32_t word = display[static_cast<size_t>(y) * kWidth + x] & kColourBytes;
      for (int shift = 0; shift < 24; shift += 8) hash = (hash ^ ((word >> shift) & 0xFF)) * 16777619u;
    }
  }
  return hash;
}

// Distinct colours in the picture, up to kMaxCounted: a blank or single-colour screen is told
// apart from one that shows what the script drew.
constexpr int kMaxCounted = 16;
int countColours(const uint32_t* display) {
  uint32_t seen[kMaxCounted];
  int count = 0;
  for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight && count < kMaxCounted; ++i) {
    const uint32_t colour = display[i] & kColourBytes;
    int known = 0;
    while (known < count && seen[known] != colour) ++known;
    if (known == count) seen[count++] = colour;
  }
  return count;
}

// Returns 0 when every pixel's colour equals the reference's, 1 when one differs or the reference
// cannot be read.
int compareWithReference(const uint32_t* display, const char* name) {
  Surface* reference = loadPngFile(name);
  if (!reference) {
    std::fprintf(stderr, "morvane-web-smoke: cannot read %s\n", name);
    return 1;
  }
  int result = 0;
  if (reference->width != kWidth || reference->height != kHeight) {
    std::printf("reference is %dx%d, not %dx%d\n", reference->width, reference->height, kWidth, kHeight);
    result = 1;
  }
  for (int32_t y = 0; result == 0 && y < kHeight; ++y) {
    const uint32_t* row = display + static_cast<size_t>(kHeight - 1 - y) * kWidth;
    const ColorWord* expected = reference->pixels + static_cast<size_t>(y) * reference->stride;
    for (int32_t x = 0; x < kWidth; ++x) {
      if ((row[x] & kColourBytes) != (expected[x] & kColourBytes)) {
        std::printf("differs from the reference at %d,%d: %08x, not %08x\n", x, y,
                    static_cast<unsigned>(row[x] & kColourBytes), static_cast<unsigned>(expected[x] & kColourBytes));
        result = 1;
        break;
      }
    }
  }
  if (result == 0) std::printf("matches the reference\n");
  freeSurface(reference);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool compat = argc > 1 && std::strcmp(argv[1], "--compat") == 0;
  if (compat) ++first;
  if (argc - first < 1 || argc - first > 2) {
    std::fprintf(stderr, "usage: morvane-web-smoke [--compat] SCRIPT.lua [REFERENCE.png]\n");
    return 64;
  }
  const char* script = argv[first];
  const char* reference = argc - first == 2 ? argv[first + 1] : nullptr;
  gHostConfig.displayMode = kHandheldMode;
  gHostConfig.compat = compat;
  // The modules a state gets follow the mode's rules, not the switch itself.
  chooseModeRules();
  if (!initScreenState(kWidth, kHeight)) {
    std::fprintf(stderr, "morvane-web-smoke: not enough memory for the screen\n");
    return 1;
  }
  lua_State* L = luaL_newstate();
  if (!L) {
    std::fprintf(stderr, "morvane-web-smoke: not enough memory for Lua\n");
    return 1;
  }
  luaL_openlibs(L);
  openScriptModules(L);
  if (luaL_loadfile(L, script) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    std::printf("error: %s\n", message ? message : "(error object is not a string)");
    lua_close(L);
    return 2;
  }
  lua_close(L);

  static uint32_t display[kWidth * kHeight];
  copyDisplayBuffer(display);
  std::printf("screen checksum %08x, %d colours\n", static_cast<unsigned>(pictureChecksum(display)),
              countColours(display));
  return reference ? compareWithReference(display, reference) : 0;
}
