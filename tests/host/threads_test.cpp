// The display buffer shared by the script thread (presenting) and the window thread (uploading).
// Run under ThreadSanitizer in CI: any unguarded access shows up there as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "draw/surface.h"
#include "shared/config.h"
#include "shared/presentation.h"
#include "host/script_thread.h"

TEST(ThreadsDisplayBuffer, WindowCopiesWhileTheScriptPresents) {
  gHostConfig.displayMode = 1;
  ASSERT_TRUE(initScreenState(480, 272));
  std::atomic<bool> stop{false};
  std::atomic<int> uploads{0};
  std::thread window([&] {
    std::vector<uint32_t> copy(480 * 272);
    while (!stop.load()) {
      copyDisplayBuffer(copy.data());
      // A picture is whole rows of one frame or another: each row starts and ends alike.
      for (int row = 0; row < 272; ++row) ASSERT_EQ(copy[row * 480], copy[row * 480 + 479]);
      uploads.fetch_add(1);
    }
  });
  lua_State* L = createScriptEnvironment();
  ASSERT_NE(L, nullptr);
  const char* script =
      "for i = 1, 300 do\n"
      "  local frame = i % 2 == 0 and Color.new(255, 0, 0) or Color.new(0, 0, 255)\n"
      "  screen:clear(frame)\n"
      "  screen.flip()\n"
      "end";
  int status = luaL_loadstring(L, script) || lua_pcall(L, 0, 0, 0);
  std::string message = status ? lua_tostring(L, -1) : "";
  lua_close(L);
  while (uploads.load() < 3) std::this_thread::yield();
  stop.store(true);
  window.join();
  EXPECT_EQ(status, 0) << message;
}
