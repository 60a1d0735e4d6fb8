// From the input callbacks to what a script reads through Controls and Input, in one process with
// a real script environment; and the two threads running at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "api/binding.h"
#include "draw/surface.h"
#include "host/host_config.h"
#include "host/input_capture.h"
#include "shared/input_state.h"
#include "host/script_thread.h"

namespace {

constexpr int32_t kDesktopMode = 2;

// Runs a chunk and gives its results as text joined by blanks, or "error: " and the message.
std::string runChunk(lua_State* L, const std::string& chunk) {
  int base = lua_gettop(L);
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    std::string message = std::string("error: ") + lua_tostring(L, -1);
    lua_settop(L, base);
    return message;
  }
  std::string text;
  lua_getglobal(L, "tostring");
  for (int i = base + 1; i < lua_gettop(L); ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (!text.empty()) text += " ";
    text += lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  lua_settop(L, base);
  return text;
}

// Makes the global function name return the flag's value, so a script loop can run until the
// other thread is finished.
void exposeFlag(lua_State* L, const char* name, std::atomic<bool>* flag) {
  lua_pushlightuserdata(L, flag);
  lua_pushcclosure(
      L,
      [](lua_State* state) -> int {
        lua_pushboolean(state, static_cast<std::atomic<bool>*>(lua_touserdata(state, lua_upvalueindex(1)))->load());
        return 1;
      },
      1);
  lua_setglobal(L, name);
}

constexpr int kStressRounds = 20000;

class ScriptInputTest : public testing::Test {
 protected:
  void TearDown() override {
    if (L_) lua_close(L_);
    resetInputState();
    gLiveButtons = 0;
    gHostConfig.displayMode = savedMode_;
  }
  void start(int32_t mode) {
    savedMode_ = gHostConfig.displayMode;
    gHostConfig.displayMode = mode;
    resetInputState();
    gLiveButtons = 0;
    ASSERT_TRUE(initScreenState(mode == kHandheldMode ? 480 : 640, mode == kHandheldMode ? 272 : 480));
    L_ = createScriptEnvironment();
    ASSERT_NE(L_, nullptr);
    // The callbacks' debug lines are not what these tests look at.
    testing::internal::CaptureStderr();
    capturing_ = true;
  }
  std::string run(const std::string& chunk) { return runChunk(L_, chunk); }
  ~ScriptInputTest() override {
    if (capturing_) testing::internal::GetCapturedStderr();
  }

  lua_State* L_ = nullptr;

 private:
  int32_t savedMode_ = 0;
  bool capturing_ = false;
};

const char kButtonNames[][9] = {"select", "start", "up",     "right",  "down",   "left", "l",   "r",
                                "triangle", "circle", "cross", "square", "home", "hold", "note"};
const uint32_t kButtonBits[] = {0x1,    0x8,    0x10,   0x20,    0x40,    0x80,     0x100,   0x200,
                                0x1000, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x800000};

}  // namespace

TEST_F(ScriptInputTest, EachButtonMethodReadsItsOwnBit) {
  start(kHandheldMode);
  for (size_t pressed = 0; pressed < 15; ++pressed) {
    SCOPED_TRACE(kButtonNames[pressed]);
    gLiveButtons = kButtonBits[pressed];
    std::string expected;
    std::string chunk = "local c = Controls.read() return ";
    for (size_t button = 0; button < 15; ++button) {
      chunk += std::string(button ? ", " : "") + "c:" + kButtonNames[button] + "()";
      expected += std::string(button ? " " : "") + (button == pressed ? "true" : "false");
    }
    chunk += ", c:buttons(), c:analogX(), c:analogY()";
    expected += " " + std::to_string(kButtonBits[pressed]) + " 0 0";
    EXPECT_EQ(run(chunk), expected);
  }
}

TEST_F(ScriptInputTest, KeysReachControlsThroughTheCallbacks) {
  start(kHandheldMode);
  keyboard('c', 0, 0);
  special(101, 0, 0);
  EXPECT_EQ(run("held = Controls.read() return held:cross(), held:up(), held:buttons(), tostring(held)"),
            "true true 16400 Controls (16400)");
  keyboardUp('c', 0, 0);
  specialUp(101, 0, 0);
  keyboard(' ', 0, 0);
  EXPECT_EQ(run("local c = Controls.read() return c:home(), c:hold(), c:note(), c:buttons(), c:cross()"),
            "true true true 8585216 false");
  // A snapshot keeps what was held when it was taken, and equal buttons compare equal.
  EXPECT_EQ(run("return held:cross(), held:buttons(), held == Controls.read()"), "true 16400 false");
  keyboardUp(' ', 0, 0);
  keyboard('c', 0, 0);
  special(101, 0, 0);
  EXPECT_EQ(run("local now = Controls.read() return now == held, rawequal(now, held)"), "true false");
}

// Hold c, press Shift, release c: the release comes as C, and the script must see cross let go.
TEST_F(ScriptInputTest, ReleaseWithShiftHeldLetsTheButtonGo) {
  start(kHandheldMode);
  keyboard('c', 0, 0);
  EXPECT_EQ(run("return Controls.read():cross()"), "true");
  keyboardUp('C', 0, 0);
  EXPECT_EQ(run("local c = Controls.read() return c:cross(), c:buttons()"), "false 0");
}

TEST_F(ScriptInputTest, InputReadsAndClearsTheLatches) {
  start(kDesktopMode);
  EXPECT_EQ(run("return Input.checkkey(), Input.checkmouse(), Input.getkey()"), "false false 0 0");
  EXPECT_EQ(run("return Input.getmouse()"), "0 0 0");
  keyboard('a', 0, 0);
  EXPECT_EQ(run("return Input.checkkey(), Input:checkkey(), Input.getkey()"), "true false 97 0");
  EXPECT_EQ(run("return Input.getkey()"), "97 0");
  special(100, 0, 0);  // the left arrow and d share the low byte
  EXPECT_EQ(run("return Input.getkey()"), "100 0");
  processMouse(0, kGlutDown, 10, 20);
  processMouse(0, kGlutUp, 30, 40);
  EXPECT_EQ(run("return Input.checkmouse(), Input.checkmouse(), Input.getmouse()"), "true false 1 10 20");
  EXPECT_EQ(run("return Input:getmouse()"), "0 10 20");
  processMouse(0, kGlutDown, 1, 2);
  processMousePassiveMotion(5, 6);
  EXPECT_EQ(run("return Input.checkmouse(), Input.getmouse()"), "true 0 5 6");
}

// Scripts poll while the window thread fires events; run under ThreadSanitizer this shows that
// every shared field is read and written whole.
TEST_F(ScriptInputTest, HandheldPollingWhileKeysArrive) {
  start(kHandheldMode);
  std::atomic<bool> done{false};
  exposeFlag(L_, "windowDone", &done);
  std::thread window([&done] {
    const unsigned char keys[] = {'a', 'c', ' ', 'q'};
    for (int i = 0; i < kStressRounds; ++i) {
      unsigned char key = keys[i % 4];
      keyboard(key, 0, 0);
      special(101 + i % 3, 0, 0);
      keyboardUp(key, 0, 0);
      specialUp(101 + i % 3, 0, 0);
    }
    done = true;
  });
  // Only bits of the fired keys may ever appear, and the script must see some of them.
  std::string result = run(
      "local allowed = 0x1 + 0x4000 + 0x830000 + 0x100 + 0x10 + 0x20 + 0x40 "
      "local seen = 0 "
      "while not windowDone() do "
      "  local b = Controls.read():buttons() "
      "  for bit = 0, 31 do "
      "    local m = 2 ^ bit "
      "    if math.floor(b / m) % 2 == 1 and math.floor(allowed / m) % 2 == 0 then return 'stray bit in ' .. b end "
      "  end "
      "  if b ~= 0 then seen = seen + 1 end "
      "end "
      "return seen > 0, Controls.read():buttons()");
  window.join();
  EXPECT_EQ(result, "true 0") << "every press was released in the end";
}

TEST_F(ScriptInputTest, DesktopPollingWhileEventsArrive) {
  start(kDesktopMode);
  std::atomic<bool> done{false};
  exposeFlag(L_, "windowDone", &done);
  std::thread window([&done] {
    for (int i = 1; i <= kStressRounds; ++i) {
      keyboard(static_cast<unsigned char>('a' + i % 3), 0, 0);
      special(101, 0, 0);
      processMouse(0, kGlutDown, i % 100, i % 100);
      processMousePassiveMotion(i % 100 + 1, i % 100 + 1);
      processMouse(0, kGlutUp, 0, 0);
    }
    done = true;
  });
  std::string result = run(
      "local keys, mice = 0, 0 "
      "while not windowDone() do "
      "  if Input.checkkey() then "
      "    local code, modifier = Input.getkey() "
      "    if modifier ~= 0 or not (code == 97 or code == 98 or code == 99 or code == 101) then "
      "      return 'bad key ' .. code .. ' ' .. modifier end "
      "    keys = keys + 1 "
      "  end "
      "  if Input.checkmouse() then "
      "    local pressed, x, y = Input.getmouse() "
      "    if (pressed ~= 0 and pressed ~= 1) or x < 0 or x > 100 or y < 0 or y > 100 then "
      "      return 'bad mouse ' .. pressed .. ' ' .. x .. ' ' .. y end "
      "    mice = mice + 1 "
      "  end "
      "end "
      "return keys > 0, mice > 0, Input.getkey()");
  window.join();
  EXPECT_EQ(result, "true true 101 0");
}

// Esc arrives on the window thread while the script thread is busy in its loop.
TEST(ScriptInputDeathTest, EscEndsTheProgramWhileTheScriptRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto escWhileScriptRuns = [] {
    gHostConfig.displayMode = kHandheldMode;
    gLiveButtons = 0;
    if (!initScreenState(480, 272)) return;
    std::atomic<bool> looping{false};
    std::thread script([&looping] {
      lua_State* L = createScriptEnvironment();
      lua_pushlightuserdata(L, &looping);
      lua_pushcclosure(
          L,
          [](lua_State* state) -> int {
            static_cast<std::atomic<bool>*>(lua_touserdata(state, lua_upvalueindex(1)))->store(true);
            return 0;
          },
          1);
      lua_setglobal(L, "announce");
      runChunk(L, "announce() while true do Controls.read() end");
    });
    script.detach();
    while (!looping.load()) std::this_thread::yield();
    keyboard(27, 0, 0);
    std::abort();  // not reached when Esc ends the process
  };
  EXPECT_EXIT(escWhileScriptRuns(), testing::ExitedWithCode(0), "");
}
