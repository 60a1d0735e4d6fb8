// Run-time choice of the vector paths of the pixel loops.
#include "draw/cpu_features.h"

namespace {

VectorLevel detectVectorLevel() {
#if MORVANE_X86_VECTORS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return VectorLevel::kAvx512;
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
#endif
  return VectorLevel::kScalar;
}

const VectorLevel kSupportedLevel = detectVectorLevel();

}  // namespace

// Declared after kSupportedLevel, so initialised after it.
VectorLevel gVectorLevel = kSupportedLevel;

void limitVectorLevel(VectorLevel limit) { gVectorLevel = limit < kSupportedLevel ? limit : kSupportedLevel; }

VectorLevel supportedVectorLevel() { return kSupportedLevel; }

const char* vectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::kAvx512: return "avx512";
    case VectorLevel::kAvx2: return "avx2";
    case VectorLevel::kScalar: break;
  }
  return "scalar";
}
