// What start-up decided and every room reads: the display mode, the main script and the mode switch.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kHandheldMode = 1;

// Written by start-up on the main thread before the script thread exists; read-only after.
struct HostConfig {
  int32_t displayMode = 0;
  std::string mainScript;  // held without a length limit
  // The compatibility mode: compat = true in morvane.lua, or a game folder started without one.
  // Off, every behaviour is the specified one; on, api/compat_*.cpp add their modules and rules.
  bool compat = false;
  // morvane.lua's scale: window pixels per screen pixel; 0 when it names none.
  int32_t scale = 0;
};

extern HostConfig gHostConfig;
