// The C library's rand and srand, as the desktop's C library (glibc) has them, for the browser
// build, whose own C library draws another sequence. Lua's math.random and math.randomseed are
// rand and srand, so without this a game seeded the same would deal other cards in the page than
// on the desktop, and the page's pictures would not be the headless runner's.
// glibc's generator: an additive feedback generator over 31 words, r[i] = r[i - 31] + r[i - 3],
// seeded by a multiplicative one, its first 310 results dropped, the lowest bit of each dropped.
#include <cstdint>

namespace {

constexpr int kDegree = 31;
constexpr int kSeparation = 3;

int32_t gState[kDegree];
int gFront = kSeparation;
int gRear = 0;
bool gSeeded = false;

int32_t nextRandom() {
  const uint32_t value = static_cast<uint32_t>(gState[gFront]) + static_cast<uint32_t>(gState[gRear]);
  gState[gFront] = static_cast<int32_t>(value);
  if (++gFront >= kDegree) gFront = 0;
  if (++gRear >= kDegree) gRear = 0;
  return static_cast<int32_t>(value >> 1);
}

void seedRandom(unsigned int seed) {
  if (seed == 0) seed = 1;
  int64_t word = static_cast<int32_t>(seed);
  gState[0] = static_cast<int32_t>(word);
  for (int i = 1; i < kDegree; ++i) {
    // 16807 * word mod (2^31 - 1), by Schrage's method as glibc computes it.
    const int64_t high = word / 127773, low = word % 127773;
    word = static_cast<int32_t>(static_cast<uint32_t>(16807 * low - 2836 * high));
    if (word < 0) word += 2147483647;
    gState[i] = static_cast<int32_t>(word);
  }
  gFront = kSeparation;
  gRear = 0;
  for (int i = 0; i < 10 * kDegree; ++i) nextRandom();
  gSeeded = true;
}

}  // namespace

extern "C" {

void srand(unsigned int seed) { seedRandom(seed); }

// Unseeded, the sequence of seed 1, as in glibc.
int rand() {
  if (!gSeeded) seedRandom(1);
  return nextRandom();
}

}  // extern "C"
