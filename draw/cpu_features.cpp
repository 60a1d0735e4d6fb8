// Run-time choice of the vector paths of the pixel loops.
#include "draw/cpu_features.h"

namespace {

VectorLevel detectVectorLevel() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return VectorLevel::kAvx512;
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
#endif
  return VectorLevel::kScalar;
}

// Asked on first use rather than at static initialisation, so no start-up order can see it unset.
VectorLevel supportedLevel() {
  static const VectorLevel level = detectVectorLevel();
  return level;
}

// Script thread only, like the pixels; tests lower it between drawing calls.
VectorLevel gLimit = VectorLevel::kAvx512;

}  // namespace

VectorLevel vectorLevel() {
  const VectorLevel supported = supportedLevel();
  return gLimit < supported ? gLimit : supported;
}

void limitVectorLevel(VectorLevel limit) { gLimit = limit; }
