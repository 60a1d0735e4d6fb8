// Which vector instructions the pixel loops may use, decided once from the processor at start.
// Every level gives exactly the same pixels; the level only changes the speed.
#pragma once

enum class VectorLevel { kScalar = 0, kAvx2 = 1, kAvx512 = 2 };

// The level the loops use: the widest this processor runs, unless lowered by limitVectorLevel.
// Read on every drawing call, so it is a plain variable; before start-up has set it, it reads
// as scalar, which is always safe. Script thread only.
extern VectorLevel gVectorLevel;

inline VectorLevel vectorLevel() { return gVectorLevel; }
// Lets tests run the narrower paths on a processor that would pick a wider one; a limit wider
// than the processor supports gives the widest it supports.
void limitVectorLevel(VectorLevel limit);
// The widest level this processor runs, whatever the limit: a test of a wider level would run a
// narrower path and prove nothing, so it skips.
VectorLevel supportedVectorLevel();
// "scalar", "avx2" or "avx512".
const char* vectorLevelName(VectorLevel level);

// The vector paths are written for x86-64 with GCC or Clang; elsewhere only the scalar loops exist.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVANE_X86_VECTORS 1
#else
#define MORVANE_X86_VECTORS 0
#endif
