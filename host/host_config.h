// The configuration pass: morvane.lua, run in a bare Lua state, gives the display mode and the
// main script's name.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

struct lua_State;

constexpr int32_t kHandheldMode = 1;

// Written by readConfiguration on the main thread before the script thread exists; read-only after.
struct HostConfig {
  int32_t displayMode = 0;
  std::string mainScript;  // held without a length limit
};

extern HostConfig gHostConfig;

// Rounds to nearest, ties to even; NaN and values outside int32 give -2147483648.
// Inline and without a library call: every integer argument of every drawing call comes here.
inline int32_t roundToInt32(double value) {
#if defined(__x86_64__)
  // cvtsd2si rounds by the current mode (nearest, ties to even) and gives INT64_MIN for NaN and
  // for anything outside int64, which the range test below turns into the same answer.
  const int64_t rounded = _mm_cvtsd_si64(_mm_set_sd(value));
  if (rounded < INT32_MIN || rounded > INT32_MAX) return INT32_MIN;
  return static_cast<int32_t>(rounded);
#else
  if (std::isnan(value)) return INT32_MIN;
  const double rounded = std::nearbyint(value);
  if (rounded < -2147483648.0 || rounded > 2147483647.0) return INT32_MIN;
  return static_cast<int32_t>(rounded);
#endif
}

int32_t configGetNumber(lua_State* L, const char* name);
void setNumberField(lua_State* L, const char* name, int32_t value);

// Screen size of a display mode: 1 is 480 x 272; 2, 3, 4 are 640 x 480, 800 x 600, 1024 x 768;
// any other value 640 x 480.
void screenSizeForMode(int32_t mode, int32_t* width, int32_t* height);

// Runs the configuration script; fills gHostConfig and the screen size in *width, *height.
// On failure prints "error: %s\n" on standard output and returns false.
bool readConfiguration(const char* fileName, int32_t* width, int32_t* height);
