// SDL's lifetime between the devices: what one holds outlives another letting go, SDL itself is
// quit when the last lets go (which clears its hints), and two threads holding and letting go at
// once leave it quit (the thread sanitizer's build sees the lock).
#include "devices/sdl_lifetime.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr char kMarker[] = "MORVANE_TEST_MARKER";

class SdlLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u) << "another test left SDL running";
  }
  // Set after SDL starts; only SDL_Quit takes it away.
  static void mark() { SDL_SetHint(kMarker, "1"); }
  static bool quit() { return SDL_GetHint(kMarker) == nullptr && SDL_WasInit(SDL_INIT_EVERYTHING) == 0; }
};

TEST_F(SdlLifetime, SdlRunsUntilTheLastHolderLetsGo) {
  struct Order {
    const char* name;
    uint32_t first, second;  // held in this order, let go of first to second
  } orders[] = {{"sound, then gamepads", SDL_INIT_AUDIO, SDL_INIT_GAMECONTROLLER},
                {"gamepads, then sound", SDL_INIT_GAMECONTROLLER, SDL_INIT_AUDIO}};
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    ASSERT_TRUE(holdSdl(order.first)) << SDL_GetError();
    ASSERT_TRUE(holdSdl(order.second)) << SDL_GetError();
    mark();
    releaseSdl(order.first);
    EXPECT_EQ(SDL_WasInit(order.first), 0u);
    EXPECT_EQ(SDL_WasInit(order.second), order.second) << "the other holder's subsystem stopped";
    EXPECT_FALSE(quit()) << "SDL quit under a holder";
    releaseSdl(order.second);
    EXPECT_TRUE(quit()) << "SDL kept running after the last holder";
  }
  // The same subsystem held twice (a restarted game's sound before the first let go).
  ASSERT_TRUE(holdSdl(SDL_INIT_AUDIO));
  ASSERT_TRUE(holdSdl(SDL_INIT_AUDIO));
  mark();
  releaseSdl(SDL_INIT_AUDIO);
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_FALSE(quit());
  releaseSdl(SDL_INIT_AUDIO);
  EXPECT_TRUE(quit());
}

// Each thread holds and lets go of one subsystem, again and again, returning how often holding
// failed. SDL's own threads: SDL frees what it keeps for a thread when one of its own ends.
int churn(void* subsystem) {
  int failures = 0;
  for (int i = 0; i < 40; ++i) {
    if (!holdSdl(*static_cast<uint32_t*>(subsystem))) {
      ++failures;
      continue;
    }
    releaseSdl(*static_cast<uint32_t*>(subsystem));
  }
  return failures;
}

TEST_F(SdlLifetime, TwoThreadsHoldingAndLettingGoLeaveItQuit) {
  uint32_t audio = SDL_INIT_AUDIO, gamepads = SDL_INIT_GAMECONTROLLER;
  SDL_Thread* sound = SDL_CreateThread(churn, "sound", &audio);
  SDL_Thread* pads = SDL_CreateThread(churn, "gamepads", &gamepads);
  ASSERT_NE(sound, nullptr) << SDL_GetError();
  ASSERT_NE(pads, nullptr) << SDL_GetError();
  int soundFailures = -1, padFailures = -1;
  SDL_WaitThread(sound, &soundFailures);
  SDL_WaitThread(pads, &padFailures);
  EXPECT_EQ(soundFailures, 0);
  EXPECT_EQ(padFailures, 0);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

}  // namespace
