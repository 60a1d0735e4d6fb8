// Which vector instructions the pixel loops may use, decided once from the processor at start.
// Every level gives exactly the same pixels; the level only changes the speed.
#pragma once

enum class VectorLevel { kScalar = 0, kAvx2 = 1, kAvx512 = 2 };

// The widest level this processor runs, lowered by limitVectorLevel.
VectorLevel vectorLevel();
// Lets tests run the narrower paths on a processor that would pick a wider one; a limit wider
// than the processor supports is ignored.
void limitVectorLevel(VectorLevel limit);

// The vector paths are written for x86-64 with GCC or Clang; elsewhere only the scalar loops exist.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVANE_X86_VECTORS 1
#else
#define MORVANE_X86_VECTORS 0
#endif
