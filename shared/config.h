// What start-up decided and every room reads: the display mode and the main script.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kHandheldMode = 1;

// Written by start-up on the main thread before the script thread exists; read-only after.
struct HostConfig {
  int32_t displayMode = 0;
  std::string mainScript;  // held without a length limit
};

extern HostConfig gHostConfig;
