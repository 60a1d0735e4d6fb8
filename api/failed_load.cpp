// A fixed buffer: recording happens just before a Lua error and must neither allocate nor raise.
#include "api/failed_load.h"

#include <cstring>

namespace {
char gFailedLoad[4096];
}

void recordFailedLoad(const char* name) {
  const size_t length = std::strlen(name);
  if (length >= sizeof gFailedLoad) {
    gFailedLoad[0] = '\0';
    return;
  }
  std::memcpy(gFailedLoad, name, length + 1);
}

const char* lastFailedLoad() { return gFailedLoad; }
