// The input callbacks called directly: what each mode latches or presses, and the debug lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_config.h"
#include "shared/mode_rules.h"
#include "host/input_capture.h"
#include "shared/input_state.h"

namespace {

// Fires the window callbacks by hand and checks the global state they leave behind. In the desktop
// mode key and mouse presses go to the latches in gInput, which hold the newest event; in the
// handheld mode keys set and clear bits in gLiveButtons, and in the compatibility mode some also
// move gAnalogX and gAnalogY. A test picks the mode first, then calls callbacks, then compares
// single fields or a whole InputSnapshot. Because the state is global, the fixture resets the
// latches and buttons before and after each test and puts the display mode back.
constexpr int32_t kDesktopMode = 2;

// The tests build expected values by position, so the order of the fields matters: {1, 10, 20, 1,
// 0, 0, 0, 0} is a mouse press at 10,20. The defaulted comparison covers all eight fields, so a
// callback that changes one it should leave alone is noticed too. The stick is not part of it.
struct InputSnapshot {
  int32_t mouseEventFlag, mouseX, mouseY, mousePressed, keyEventFlag;
  int keyCode, keyModifier;
  uint32_t buttons;
  bool operator==(const InputSnapshot&) const = default;
};

// The fields are read one after another, which gives a consistent picture here because the
// callbacks run on the calling thread and have returned by then.
InputSnapshot snapshot() {
  return {gInput.mouseEventFlag, gInput.mouseX,  gInput.mouseY,      gInput.mousePressed,
          gInput.keyEventFlag,   gInput.keyCode, gInput.keyModifier, gLiveButtons};
}

// GoogleTest uses this operator to print a snapshot in a failed comparison; without it the message
// would show raw bytes. The buttons are written in hexadecimal, and std::dec then puts the stream
// back.
std::ostream& operator<<(std::ostream& out, const InputSnapshot& s) {
  return out << "{mouse flag " << s.mouseEventFlag << " at " << s.mouseX << "," << s.mouseY << " pressed "
             << s.mousePressed << "; key flag " << s.keyEventFlag << " code " << s.keyCode << " modifier "
             << s.keyModifier << "; buttons 0x" << std::hex << s.buttons << std::dec << "}";
}

// SetUp leaves a capture of standard error open and TearDown closes it. GoogleTest allows one such
// capture at a time, so a test that wants to read the debug lines has to close the fixture's
// capture first and open another before it ends.
class InputCaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    savedMode_ = gHostConfig.displayMode;
    resetInputState();
    gLiveButtons = 0;
    // The debug lines go to standard error; keep them out of the test's own output.
    testing::internal::CaptureStderr();
  }
  void TearDown() override {
    testing::internal::GetCapturedStderr();
    resetInputState();
    gLiveButtons = 0;
    gHostConfig.displayMode = savedMode_;
  }
  // Writes only the setting, so it has to come before the callbacks whose behaviour is being
  // tested.
  void useMode(int32_t mode) { gHostConfig.displayMode = mode; }

 private:
  int32_t savedMode_ = 0;
};

}  // namespace

TEST_F(InputCaptureTest, EveryCallbackWritesItsDebugLine) {
  struct Case {
    const char* name;
    void (*fire)();
    // The exact text, including the space after the full stop in the mouse lines. Character 255
    // must print as 0xff, not as a sign-extended number, and special codes print whole: 0x16d
    // stays 0x16d here although the desktop latch keeps only 0x6d.
    const char* line;
  };
  const Case cases[] = {
      {"keyboard", [] { keyboard('c', 5, 6); }, " keyboard () 0x63.\n"},
      {"keyboard 255", [] { keyboard(255, 0, 0); }, " keyboard () 0xff.\n"},
      {"keyboardUp", [] { keyboardUp(' ', 5, 6); }, " keyboardUp () 0x20.\n"},
      {"special", [] { special(101, 5, 6); }, " special () 0x65.\n"},
      {"specialUp", [] { specialUp(0x16d, 5, 6); }, " specialUp () 0x16d.\n"},
      {"processMouse", [] { processMouse(2, 1, -3, 40); }, " processMouse (2, 1, -3, 40). \n"},
      {"active motion", [] { processMouseActiveMotion(7, -8); }, " processMouseActiveMotion (7, -8). \n"},
      {"passive motion", [] { processMousePassiveMotion(9, 10); }, " processMousePassiveMotion (9, 10). \n"},
      {"entry", [] { processMouseEntry(1); }, " processMouseEntry (1). \n"},
  };
  // Ends the capture opened by SetUp, so that each callback below can have one of its own.
  testing::internal::GetCapturedStderr();
  // The debug lines do not depend on the mode, so the same table must hold in both.
  for (int32_t mode : {kHandheldMode, kDesktopMode}) {
    useMode(mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(mode));
      testing::internal::CaptureStderr();
      c.fire();
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
  }
  // Opens a capture again, because TearDown will close one.
  testing::internal::CaptureStderr();
}

TEST_F(InputCaptureTest, HandheldKeysPressTheirButtons) {
  struct Case {
    const char* name;
    // Chooses the callback, since the two number their keys separately: 100 is the letter d for
    // keyboard, which presses square (0x8000), and the left arrow for special, which presses 0x80.
    bool isSpecial;
    int key;
    // The exact mask after the press, 0 for a key that names no button. Space presses three bits
    // at once: 0x10000, 0x20000 and 0x800000 make 0x830000.
    uint32_t buttons;
  };
  const Case cases[] = {
      {"a select", false, 'a', 0x1},        {"s start", false, 's', 0x8},
      {"q l", false, 'q', 0x100},           {"w r", false, 'w', 0x200},
      {"r triangle", false, 'r', 0x1000},   {"f circle", false, 'f', 0x2000},
      {"c cross", false, 'c', 0x4000},      {"d square", false, 'd', 0x8000},
      {"space home hold note", false, ' ', 0x830000},
      {"upper-case A", false, 'A', 0},      {"upper-case C", false, 'C', 0},
      {"unnamed letter e", false, 'e', 0},  {"enter", false, 13, 0},
      {"up", true, 101, 0x10},              {"right", true, 102, 0x20},
      {"down", true, 103, 0x40},            {"left", true, 100, 0x80},
      {"F1", true, 1, 0},                   {"home key", true, 106, 0},
      // Compared as whole integers: only the low byte matches the up arrow.
      {"0x165", true, 0x165, 0},
  };
  useMode(kHandheldMode);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLiveButtons = 0;
    if (c.isSpecial) {
      special(c.key, 0, 0);
    } else {
      keyboard(static_cast<unsigned char>(c.key), 0, 0);
    }
    EXPECT_EQ(gLiveButtons.load(), c.buttons);
    if (c.isSpecial) {
      specialUp(c.key, 0, 0);
    } else {
      keyboardUp(static_cast<unsigned char>(c.key), 0, 0);
    }
    // This holds for the rows with mask 0 as well: releasing a key that names no button leaves the
    // mask empty.
    EXPECT_EQ(gLiveButtons.load(), 0u) << "after the release";
    // The handheld mode never touches the desktop latches.
    EXPECT_EQ(gInput.keyEventFlag.load(), 0);
    EXPECT_EQ(gInput.keyCode.load(), 0);
  }
}

TEST_F(InputCaptureTest, HandheldReleasesClearOnlyTheirOwnButtons) {
  useMode(kHandheldMode);
  keyboard('a', 0, 0);
  keyboard('c', 0, 0);
  special(101, 0, 0);
  keyboard(' ', 0, 0);
  // Select, cross, up and the three bits of space add up to 0x834011. One release of space takes
  // its three bits away together.
  EXPECT_EQ(gLiveButtons.load(), 0x1u | 0x4000 | 0x10 | 0x830000);
  keyboardUp(' ', 0, 0);
  EXPECT_EQ(gLiveButtons.load(), 0x1u | 0x4000 | 0x10);
  // With Shift held the release of a arrives as A, and releases select all the same.
  keyboardUp('A', 0, 0);
  EXPECT_EQ(gLiveButtons.load(), 0x4000u | 0x10);
  // Select is already free, so this second release of the same key changes nothing.
  keyboardUp('a', 0, 0);
  specialUp(101, 0, 0);
  EXPECT_EQ(gLiveButtons.load(), 0x4000u);
  // A press of an already pressed key keeps the others.
  keyboard('c', 0, 0);
  keyboard('d', 0, 0);
  // Cross has been held since the start, so its second press leaves the bit set, and square joins
  // it: 0x4000 with 0x8000 is 0xC000.
  EXPECT_EQ(gLiveButtons.load(), 0xC000u);
}

// Hold a key, press Shift (GLUT reports no event for it), release the key: the release arrives in
// upper case and must still free the button. Presses keep their case.
TEST_F(InputCaptureTest, HandheldReleasesIgnoreLetterCase) {
  struct Case {
    const char* name;
    unsigned char press, release;
    // Zero in the Caps Lock row, because in the default mode an upper-case press names no button;
    // its release then has nothing to free.
    uint32_t heldAfterPress;
  };
  const Case cases[] = {
      {"a then A", 'a', 'A', 0x1},       {"s then S", 's', 'S', 0x8},      {"q then Q", 'q', 'Q', 0x100},
      {"w then W", 'w', 'W', 0x200},     {"r then R", 'r', 'R', 0x1000},   {"f then F", 'f', 'F', 0x2000},
      {"c then C", 'c', 'C', 0x4000},    {"d then D", 'd', 'D', 0x8000},   {"c then c", 'c', 'c', 0x4000},
      {"C then C (Caps Lock)", 'C', 'C', 0},
  };
  useMode(kHandheldMode);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps a bit that one row failed to release from spoiling the next.
    gLiveButtons = 0;
    keyboard(c.press, 0, 0);
    EXPECT_EQ(gLiveButtons.load(), c.heldAfterPress);
    keyboardUp(c.release, 0, 0);
    EXPECT_EQ(gLiveButtons.load(), 0u);
  }
  // Only the released letter's own buttons go.
  gLiveButtons = 0;
  keyboard('c', 0, 0);
  keyboard('d', 0, 0);
  keyboard(' ', 0, 0);
  keyboardUp('C', 0, 0);
  // The upper-case C takes away only 0x4000, and 0x838000 stays held.
  EXPECT_EQ(gLiveButtons.load(), 0x8000u | 0x830000);
  // An upper-case letter that names no button releases nothing; nor does character 0 (Ctrl+Space),
  // which a case fold by bit 0x20 alone would turn into space.
  for (unsigned char other : {'E', '\0'}) {
    SCOPED_TRACE(static_cast<int>(other));
    keyboardUp(other, 0, 0);
    EXPECT_EQ(gLiveButtons.load(), 0x8000u | 0x830000);
  }
}

TEST_F(InputCaptureTest, HandheldMouseChangesNothing) {
  useMode(kHandheldMode);
  InputSnapshot before = snapshot();
  processMouse(0, kGlutDown, 10, 20);
  processMouse(0, kGlutUp, 10, 20);
  // Both coordinates change here, a move that the desktop mode would latch, so this would show if
  // the handheld mode let it through.
  processMousePassiveMotion(30, 40);
  processMouseActiveMotion(50, 60);
  processMouseEntry(1);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(InputCaptureTest, DesktopLatchesKeyPresses) {
  struct Case {
    const char* name;
    bool isSpecial;
    int key;
    // Characters and special keys share one code field, so the letter e and the up arrow would
    // both be latched as 101. Only the low byte of a special code is kept: 0x16d becomes 0x6d. Esc
    // is an ordinary key here, latched as 27, while in the handheld mode it ends the program.
    int latched;
  };
  const Case cases[] = {
      {"a", false, 'a', 97},          {"upper-case A", false, 'A', 65},
      {"Esc", false, 27, 27},         {"byte 255", false, 255, 255},
      {"up arrow", true, 101, 101},   {"left arrow", true, 100, 100},
      {"F1", true, 1, 1},             {"low byte only", true, 0x16d, 0x6d},
  };
  useMode(kDesktopMode);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared by hand, so that a 1 afterwards can only come from this row's key.
    gInput.keyEventFlag = 0;
    gInput.keyModifier = 7;  // proves the modifier is written with every key
    if (c.isSpecial) {
      special(c.key, 0, 0);
    } else {
      keyboard(static_cast<unsigned char>(c.key), 0, 0);
    }
    EXPECT_EQ(gInput.keyEventFlag.load(), 1);
    EXPECT_EQ(gInput.keyCode.load(), c.latched);
    EXPECT_EQ(gInput.keyModifier.load(), 0);
    EXPECT_EQ(gLiveButtons.load(), 0u) << "desktop keys press no console button";
  }
}

TEST_F(InputCaptureTest, DesktopKeepsOnlyTheNewestKeyAndIgnoresReleases) {
  useMode(kDesktopMode);
  keyboard('a', 0, 0);
  keyboard('b', 0, 0);
  // There is one slot for a key and no queue: b has replaced a before anything read it.
  EXPECT_EQ(gInput.keyCode.load(), 'b');
  // With the flag down before the snapshot, a release or mouse event that wrongly raised it would
  // show in the comparison.
  gInput.keyEventFlag = 0;
  InputSnapshot before = snapshot();
  keyboardUp('b', 0, 0);
  specialUp(101, 0, 0);
  processMouse(0, kGlutUp, 10, 20);
  processMouseActiveMotion(30, 40);
  processMouseEntry(0);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(InputCaptureTest, DesktopLatchesButtonPressesFromAnyButton) {
  useMode(kDesktopMode);
  for (int button : {0, 1, 2, 3}) {
    SCOPED_TRACE(button);
    resetInputState();
    processMouse(button, kGlutDown, 10 + button, 20);
    // A press sets the event flag, the position and the pressed state, but the button number is
    // not recorded. Shifting x by the button number shows that the latch belongs to this press.
    EXPECT_EQ(snapshot(), (InputSnapshot{1, 10 + button, 20, 1, 0, 0, 0, 0}));
  }
}

TEST_F(InputCaptureTest, DesktopPassiveMovesLatchOnlyWhenBothCoordinatesChange) {
  struct Step {
    int x, y;
    // Every step starts from 10,10. Going to 20,10 changes only x and is ignored, while 21,19
    // changes both and is latched.
    bool latches;
  };
  const Step steps[] = {
      {20, 10, false},  // horizontal only
      {10, 20, false},  // vertical only
      {10, 10, false},  // no move
      {20, 20, true},
      {21, 19, true},
  };
  useMode(kDesktopMode);
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "move to " << step.x << "," << step.y);
    resetInputState();
    processMouse(0, kGlutDown, 10, 10);
    // The press has set the last position and the pressed state; clearing only the flag keeps
    // those two and lets the move show whether it raises the flag itself.
    gInput.mouseEventFlag = 0;
    processMousePassiveMotion(step.x, step.y);
    // A latched move raises the flag, stores the new position and clears the pressed state. An
    // ignored one leaves the press as it was, at 10,10 with pressed still 1.
    InputSnapshot expected = step.latches ? InputSnapshot{1, step.x, step.y, 0, 0, 0, 0, 0}
                                          : InputSnapshot{0, 10, 10, 1, 0, 0, 0, 0};
    EXPECT_EQ(snapshot(), expected);
  }
}

TEST(InputCaptureDeathTest, EscEndsTheHandheldProgramWithCodeZero) {
  // In this style the child process starts the test program again and runs this test from its top,
  // so the mode set before EXPECT_EXIT is in force there too. The exit happens in the child, and
  // the parent goes on to restore the mode.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int32_t savedMode = gHostConfig.displayMode;
  gHostConfig.displayMode = kHandheldMode;
  EXPECT_EXIT(keyboard(27, 0, 0), testing::ExitedWithCode(0), "");
  gHostConfig.displayMode = savedMode;
}

// The compatibility mode: letters press in either case, and i/j/k/l move the stick.
TEST_F(InputCaptureTest, CompatibilityModeLettersInEitherCaseAndStickKeys) {
  struct Step {
    bool down;
    int key;
    uint32_t buttons;
    int32_t x, y;
  };
  struct Case {
    const char* name;
    // The steps of a case build on each other, and each states the mask and stick expected after
    // it. In the last case j gives -128, adding l gives 0, and letting go of j leaves l alone at
    // 127, so opposite keys are tracked separately and the newest does not simply win.
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"Shift+a is select", {{true, 'A', 0x1, 0, 0}, {false, 'a', 0, 0, 0}}},
      {"Caps Lock c is cross, let go in either case", {{true, 'C', 0x4000, 0, 0}, {false, 'C', 0, 0, 0}}},
      {"j is full left, I full up", {{true, 'j', 0, -128, 0}, {true, 'I', 0, -128, -128}}},
      {"l and k: right and down", {{true, 'l', 0, 127, 0}, {true, 'K', 0, 127, 127}, {false, 'k', 0, 127, 0}}},
      {"opposite keys rest", {{true, 'j', 0, -128, 0}, {true, 'l', 0, 0, 0}, {false, 'J', 0, 127, 0}}},
  };
  useMode(kHandheldMode);
  // The fixture restores only the display mode, so this test has to put compat back itself. As in
  // the gamepad tests, each change of compat is followed by chooseModeRules.
  const bool savedCompat = gHostConfig.compat;
  gHostConfig.compat = true;
  chooseModeRules();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Step& step : c.steps) {
      if (step.down) {
        keyboard(static_cast<unsigned char>(step.key), 0, 0);
      } else {
        keyboardUp(static_cast<unsigned char>(step.key), 0, 0);
      }
      EXPECT_EQ(gLiveButtons.load(), step.buttons);
      EXPECT_EQ(gAnalogX.load(), step.x);
      EXPECT_EQ(gAnalogY.load(), step.y);
    }
    // Some cases end with stick keys still held, such as j and I, and nothing else resets the
    // stick between cases. Letting go of all four brings it to rest for the next case; releasing a
    // key that is not held does no harm.
    for (int key : {'i', 'j', 'k', 'l'}) keyboardUp(static_cast<unsigned char>(key), 0, 0);
    EXPECT_EQ(gAnalogX.load(), 0);
    EXPECT_EQ(gAnalogY.load(), 0);
  }
  gHostConfig.compat = false;
  chooseModeRules();
  // The same keys moved the stick and pressed select under the compatibility rules, so zeros here
  // show that switching back took effect within the same process.
  keyboard('j', 0, 0);
  keyboard('A', 0, 0);
  EXPECT_EQ(gAnalogX.load(), 0) << "the default mode has no stick keys";
  EXPECT_EQ(gLiveButtons.load(), 0u) << "nor upper-case presses";
  keyboardUp('j', 0, 0);
  gHostConfig.compat = savedCompat;
  chooseModeRules();
}
