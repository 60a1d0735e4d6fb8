// Gamepads, through SDL's virtual joystick: a controller plugged in while the game runs, its
// buttons and stick read by a script through Controls.read(), in both modes; unplugged, it lets go.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "api/binding.h"
#include "devices/gamepad_device.h"
#include "host/host_config.h"
#include "shared/mode_rules.h"
#include "host/input_capture.h"
#include "host/script_thread.h"
#include "shared/input_state.h"

#if MORVANE_HAVE_SDL2
#include <SDL.h>

namespace {

// What the script reads: the button mask and the stick, as "mask x y".
std::string readPad(lua_State* L) {
  // The mask is printed in hexadecimal without a prefix and the stick in decimal, so cross held
  // with the stick at rest reads "4000 0 0". The expected strings in the tests below have this
  // form.
  static const char kChunk[] =
      "local pad = Controls.read() return string.format('%x %d %d', pad:buttons(), pad:analogX(), pad:analogY())";
  // The call runs only if the chunk compiled. Either failure leaves one message on top of the Lua
  // stack, and returning it as text lets a failed comparison show it, since no expected reading
  // starts with "error: ".
  if (luaL_loadstring(L, kChunk) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string message = std::string("error: ") + lua_tostring(L, -1);
    lua_pop(L, 1);
    return message;
  }
  // The text is copied before the pop, because Lua keeps the characters alive only while the value
  // can still be reached.
  std::string text = lua_tostring(L, -1);
  lua_pop(L, 1);
  return text;
}

// The gamepad thread polls on its own; the script sees a change within a few polls. Reading until
// the expected text shows up (or two seconds pass) gives the last reading either way.
std::string readPadUntil(lua_State* L, const std::string& expected) {
  std::string seen;
  for (int i = 0; i < 400; ++i) {
    seen = readPad(L);
    if (seen == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return seen;
}

// The parameter is the compatibility switch, so each test runs once with it off and once with it
// on. The fixture starts the device with no pad attached; a test calls plugIn itself, and the
// controller therefore arrives after the start.
class GamepadTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    gHostConfig.displayMode = kHandheldMode;
    gHostConfig.compat = GetParam();
    chooseModeRules();
    resetInputState();
    gLiveButtons.store(0);
    ASSERT_TRUE(gamepadDevice().start());
    L = createScriptEnvironment();
    ASSERT_NE(L, nullptr);
  }
  // GoogleTest runs this even when an assertion in SetUp stopped it early, so L may still be null,
  // and stick is null if no pad was plugged in. The pad is closed and detached before the device
  // stops.
  void TearDown() override {
    unplug();
    if (L) lua_close(L);
    gamepadDevice().stop();
    gHostConfig.compat = false;
    chooseModeRules();
  }

  void plugIn() {
    SDL_VirtualJoystickDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // The tests pass SDL_CONTROLLER_BUTTON_* and SDL_CONTROLLER_AXIS_* values straight to the raw
    // joystick setters as indexes. The pad needs as many buttons and axes as those enumerations
    // have, or some of the indexes would not exist.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Morvane test pad";
    deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(deviceIndex, 0) << SDL_GetError();
    stick = SDL_JoystickOpen(deviceIndex);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
  }
  // Clearing stick makes a second call do nothing, so TearDown can call this after a test has
  // already unplugged its pad.
  void unplug() {
    if (!stick) return;
    SDL_JoystickClose(stick);
    stick = nullptr;
    SDL_JoystickDetachVirtual(deviceIndex);
  }
  void release() {
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(stick, b, SDL_RELEASED);
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) SDL_JoystickSetVirtualAxis(stick, a, 0);
  }

  lua_State* L = nullptr;
  SDL_Joystick* stick = nullptr;
  int deviceIndex = -1;
};

TEST_P(GamepadTest, ButtonsAndStickReachControlsRead) {
  const bool compat = GetParam();
  plugIn();
  struct Case {
    const char* name;
    int button;     // SDL_CONTROLLER_BUTTON_*, or -1
    // Raw SDL values, negative for left and up. The compatibility column expects them divided by
    // 256 and rounded down: -30000 gives -118, 16000 gives 62 and -16000 gives -63. In both modes
    // the stick also presses d-pad bits beyond a threshold: 16000 presses nothing, 16500 presses
    // right (0x20).
    int axisX, axisY;
    const char* expected;        // default mode: mask, then the stick that mode never moves
    const char* expectedCompat;  // the compatibility mode
  } cases[] = {
      {"south is cross", SDL_CONTROLLER_BUTTON_A, 0, 0, "4000 0 0", "4000 0 0"},
      {"east is circle", SDL_CONTROLLER_BUTTON_B, 0, 0, "2000 0 0", "2000 0 0"},
      {"west is square", SDL_CONTROLLER_BUTTON_X, 0, 0, "8000 0 0", "8000 0 0"},
      {"north is triangle", SDL_CONTROLLER_BUTTON_Y, 0, 0, "1000 0 0", "1000 0 0"},
      {"left shoulder is L", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, 0, "100 0 0", "100 0 0"},
      {"right shoulder is R", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0, 0, "200 0 0", "200 0 0"},
      {"start", SDL_CONTROLLER_BUTTON_START, 0, 0, "8 0 0", "8 0 0"},
      {"back is select", SDL_CONTROLLER_BUTTON_BACK, 0, 0, "1 0 0", "1 0 0"},
      {"guide is home", SDL_CONTROLLER_BUTTON_GUIDE, 0, 0, "10000 0 0", "10000 0 0"},
      {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, 0, 0, "10 0 0", "10 0 0"},
      {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 0, "20 0 0", "20 0 0"},
      {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, 0, "40 0 0", "40 0 0"},
      {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, 0, "80 0 0", "80 0 0"},
      {"stick full left and up", -1, -32768, -32768, "90 0 0", "90 -128 -128"},
      {"stick full left", -1, -32768, 0, "80 0 0", "80 -128 0"},
      {"stick up", -1, 0, -30000, "10 0 0", "10 0 -118"},
      {"stick full right and down", -1, 32767, 32767, "60 0 0", "60 127 127"},
      {"stick inside the dead zone", -1, 16000, -16000, "0 0 0", "0 62 -63"},
      {"stick just past the dead zone", -1, 16500, 0, "20 0 0", "20 64 0"},
      {"a button and the stick at once", SDL_CONTROLLER_BUTTON_A, -20000, 0, "4080 0 0", "4080 -79 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    release();
    // Each case starts from a neutral reading, so a press left over from the previous case cannot
    // satisfy this one. If the pad never comes to rest the later cases mean nothing, and the
    // assertion ends the test.
    ASSERT_EQ(readPadUntil(L, "0 0 0"), "0 0 0");
    if (c.button >= 0) SDL_JoystickSetVirtualButton(stick, c.button, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(c.axisX));
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(c.axisY));
    const std::string expected = compat ? c.expectedCompat : c.expected;
    // The button and the two axes are set by separate calls, so a poll may fall between them. In
    // the last case a script could read 4000 before 4080 (cross 0x4000 with left 0x80); waiting
    // for the full text passes over such halves.
    EXPECT_EQ(readPadUntil(L, expected), expected);
  }
}

TEST_P(GamepadTest, UnpluggingLetsGoOfItsButtonsOnlyAndAPadPluggedInLaterWorks) {
  const bool compat = GetParam();
  // Select held on the keyboard (a) stays held whatever the pad does.
  keyboard('a', 0, 0);
  plugIn();
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  // Cross 0x4000, right 0x20 from the stick and select 0x1 from the keyboard share one mask,
  // giving 4021.
  const std::string held = compat ? "4021 127 0" : "4021 0 0";
  EXPECT_EQ(readPadUntil(L, held), held);
  unplug();
  // Only the keyboard's bit is left, and in the compatibility mode the stick has to return from
  // 127 to 0 as well.
  EXPECT_EQ(readPadUntil(L, "1 0 0"), "1 0 0");
  plugIn();
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
  // Start 0x8 from the new pad joins select 0x1, which is still held on the keyboard. Letting go
  // of the key then leaves 8, so neither source clears the other's bit.
  EXPECT_EQ(readPadUntil(L, "9 0 0"), "9 0 0");
  keyboardUp('a', 0, 0);
  EXPECT_EQ(readPadUntil(L, "8 0 0"), "8 0 0");
}

// The generator names the two runs Default and Compat in the test list, where GoogleTest would
// otherwise number them.
INSTANTIATE_TEST_SUITE_P(Modes, GamepadTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Compat" : "Default"; });

}  // namespace

#else

// Without SDL2 the device object still exists and can be called, but it reports itself unavailable
// and refuses to start.
TEST(Gamepad, NotInThisBuild) {
  EXPECT_FALSE(gamepadDevice().available());
  EXPECT_FALSE(gamepadDevice().start());
}

#endif
