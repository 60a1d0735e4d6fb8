// The configuration pass: display mode, screen size and main script name from morvane.lua.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/host_config.h"
#include "support/temp_dir.h"

// One morvane.lua and the values expected from it; every case must be read successfully, even when
// a setting in it is unusable.
struct ConfigCase {
  const char* name;
  const char* script;
  int32_t mode;
  int32_t width, height;
  const char* mainScript;
};

// Halves round to the even neighbour: 1.5 and 2.5 both give 2. A value outside 1 to 4 is kept as
// the mode but gets 640 by 480, and so does a missing or non-numeric one, which becomes 0. The
// last case computes 3 + 1 - 1 = 3, which shows that the SCREEN constants are plain numbers. The
// order matters too: "absent" follows "negative", so its 0 proves that the mode is reset on each
// read.
TEST(ReadConfiguration, ModesSizesAndNames) {
  const ConfigCase cases[] = {
      {"handheld", "screen_res = SCREEN.SCR_PSP index = 'main.lua'", 1, 480, 272, "main.lua"},
      {"640", "screen_res = SCREEN.SCR_640", 2, 640, 480, ""},
      {"800 from a numeric string", "screen_res = '3'", 3, 800, 600, ""},
      {"1024", "screen_res = SCREEN.SCR1024 index = 'g.lua'", 4, 1024, 768, "g.lua"},
      {"1.4 rounds to handheld", "screen_res = 1.4", 1, 480, 272, ""},
      {"1.5 rounds to 2", "screen_res = 1.5", 2, 640, 480, ""},
      {"2.5 rounds to 2", "screen_res = 2.5", 2, 640, 480, ""},
      {"out of int32 range", "screen_res = 1e10", INT32_MIN, 640, 480, ""},
      {"zero", "screen_res = 0", 0, 640, 480, ""},
      {"five", "screen_res = 5", 5, 640, 480, ""},
      {"negative", "screen_res = -1", -1, 640, 480, ""},
      {"absent", "index = 'only.lua'", 0, 640, 480, "only.lua"},
      {"not a number", "screen_res = 'big'", 0, 640, 480, ""},
      {"index as a number", "index = 12", 0, 640, 480, "12"},
      {"index a table", "index = {}", 0, 640, 480, ""},
      {"SCREEN constants", "screen_res = SCREEN.SCR_800 + SCREEN.SCR_PSP - 1", 3, 800, 600, ""},
  };
  TempDir dir;
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir.write("morvane.lua", c.script);
    // No case expects -1 as a size, so an output that is not written fails the checks.
    int32_t width = -1, height = -1;
    ASSERT_TRUE(readConfiguration(file.c_str(), &width, &height));
    EXPECT_EQ(gHostConfig.displayMode, c.mode);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(gHostConfig.mainScript, c.mainScript);
  }
}

// Follows Lua's own truth rule, where only false and nil are false, so the number 0 switches the
// mode on.
TEST(ReadConfiguration, CompatIsAnyTrueValue) {
  struct Case { const char* script; bool compat; } cases[] = {
      {"screen_res = 1", false}, {"compat = true", true}, {"compat = 1", true}, {"compat = 'yes'", true},
      {"compat = 0", true},      {"compat = false", false}, {"compat = nil", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string file = dir.write("morvane.lua", c.script);
    // Starts from the opposite of the expected value, so a read that leaves the setting alone
    // fails, also in the case that does not mention compat.
    gHostConfig.compat = !c.compat;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(readConfiguration(file.c_str(), &width, &height));
    EXPECT_EQ(gHostConfig.compat, c.compat);
  }
}

// Numeric strings count as numbers and fractions are rounded, so '3' gives 3 and 2.4 gives 2.
// Everything else, true included, gives 0, the same as no scale at all.
TEST(ReadConfiguration, ScaleIsAWholeNumberOrNone) {
  struct Case { const char* script; int32_t scale; } cases[] = {
      {"screen_res = 1", 0}, {"scale = 2", 2}, {"scale = '3'", 3}, {"scale = 2.4", 2},
      {"scale = 'big'", 0},  {"scale = true", 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string file = dir.write("morvane.lua", c.script);
    // No case expects 99, so a value left from before cannot pass.
    gHostConfig.scale = 99;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(readConfiguration(file.c_str(), &width, &height));
    EXPECT_EQ(gHostConfig.scale, c.scale);
  }
}

TEST(ReadConfiguration, LongMainScriptNameIsKeptWhole) {
  TempDir dir;
  // At 600 characters the name would be cut by a fixed buffer of 256 or 512 bytes.
  std::string name(600, 'n');
  std::string file = dir.write("morvane.lua", "index = '" + name + "'");
  int32_t width = 0, height = 0;
  ASSERT_TRUE(readConfiguration(file.c_str(), &width, &height));
  EXPECT_EQ(gHostConfig.mainScript, name);
}

TEST(ReadConfiguration, FailuresPrintTheLuaErrorAndResetTheOutputs) {
  // The file is called CFG, so each message can be written without the temporary directory. In the
  // first case print is nil because the script gets no standard functions, although SCREEN is
  // there.
  struct Case { const char* name; const char* script; const char* message; } cases[] = {
      {"no libraries are open", "print('x')", "error: CFG:1: attempt to call global 'print' (a nil value)\n"},
      {"syntax error", "screen_res = = 1", "error: CFG:1: unexpected symbol near '='\n"},
      {"runtime error", "screen_res = SCREEN.nope.x", "error: CFG:1: attempt to index field 'nope' (a nil value)\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir.write("CFG", c.script);
    // These values and the sizes below are all different from the expected zeros and empty name,
    // so the checks at the end prove a reset and not merely untouched defaults.
    gHostConfig.displayMode = 7;
    gHostConfig.mainScript = "stale";
    int32_t width = 9, height = 9;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(readConfiguration(file.c_str(), &width, &height));
    std::string printed = testing::internal::GetCapturedStdout();
    // Chunk names of files carry the path; keep only what follows it.
    std::string expected = c.message;
    // Turns "error: /some/dir/CFG:1: boom" into "error: CFG:1: boom". Without CFG: in the output
    // the text stays whole, and the comparison fails showing all of it.
    size_t at = printed.find("CFG:");
    if (expected.find("CFG:") != std::string::npos && at != std::string::npos) {
      printed = "error: " + printed.substr(at);
    }
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(gHostConfig.displayMode, 0);
    EXPECT_EQ(gHostConfig.mainScript, "");
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
  }
}

// A file that cannot be opened has no chunk name or line, so the message gives the path as it was
// passed, followed by the system's reason.
TEST(ReadConfiguration, MissingFileNamesTheFile) {
  int32_t width = 0, height = 0;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(readConfiguration("/nonexistent/morvane.lua", &width, &height));
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "error: cannot open /nonexistent/morvane.lua: No such file or directory\n");
}
