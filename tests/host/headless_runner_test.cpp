// The headless runner end to end: configuration, exit codes, frame limits, screenshots, timeouts.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/picture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the headless program as a command line and judges it from outside, by its exit code, its
// standard output and the PNG files it leaves. Each run gets a temporary directory into which the
// test writes morvane.lua, the configuration, and usually a main.lua that the configuration names
// as its index. The tests that take pictures check the exit code first, then load the files with
// readPng and compare sizes and pixels. No state passes from one run to the next except through
// files, and each run has its own directory.
std::string runner() { return MORVANE_HEADLESS; }

// The options go into the command line as they stand, so one string can carry several. Standard
// error is dropped; the "error:" lines that the tests expect therefore have to come from standard
// output.
ProgramResult runIn(const TempDir& dir, const std::string& options) {
  return runProgram(runner() + " -C " + dir.path.string() + " " + options + " 2>/dev/null");
}

}  // namespace

TEST(HeadlessRunner, ExitCodesAndErrorLines) {
  struct Case {
    const char* name;
    const char* config;
    const char* script;
    const char* options;
    // In this table 0 is a normal end or a reached frame limit, 1 a failing configuration, 2 a
    // main script that cannot be opened, compiled or run to its end, 3 a timeout and 64 a bad
    // option. A script that calls os.exit supplies its own code.
    int exitCode;
    // The whole of standard output, compared exactly. With --frames 3 and a wait in each pass, the
    // third wait ends the run before the third print, so only 1 and 2 appear.
    const char* output;
  } cases[] = {
      {"normal end", "index = 'main.lua'", "print('hello')", "", 0, "hello\n"},
      {"script error", "index = 'main.lua'", "print('before') error('boom')", "", 2,
       "before\nerror: main.lua:1: boom\n"},
      {"syntax error", "index = 'main.lua'", "x = = 1", "", 2,
       "error: main.lua:1: unexpected symbol near '='\n"},
      {"error value not a string", "index = 'main.lua'", "error({})", "", 2,
       "error: (error object is not a string)\n"},
      {"missing main script", "index = 'absent.lua'", "", "", 2,
       "error: cannot open absent.lua: No such file or directory\n"},
      {"no index", "screen_res = 1", "", "", 2, "error: cannot open : No such file or directory\n"},
      {"configuration fails", "print('x')", "", "", 1,
       "error: morvane.lua:1: attempt to call global 'print' (a nil value)\n"},
      {"os.exit keeps its code and flushes", "index = 'main.lua'", "io.write('unflushed') os.exit(5)", "", 5,
       "unflushed"},
      {"frame limit ends an endless loop", "index = 'main.lua'", "while true do screen.flip() end",
       "--frames 3", 0, ""},
      {"frames count wait steps too", "index = 'main.lua'",
       "for i = 1, 5 do screen.waitVblankStart() print(i) end", "--frames 3 --virtual-clock", 0, "1\n2\n"},
      {"timeout", "index = 'main.lua'", "while true do end", "--timeout 0.5", 3, ""},
      {"bad option", "index = 'main.lua'", "", "--no-such-option", 64, ""},
      {"configuration globals stay behind", "index = 'main.lua' extra = 1",
       "print(extra, SCREEN, screen_res, index)", "", 0, "nil\tnil\tnil\tnil\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Both files are written for every row, even when the script is empty. The rows about a
    // missing script fail because of what index says, not because main.lua is absent.
    dir.write("morvane.lua", c.config);
    dir.write("main.lua", c.script);
    ProgramResult result = runIn(dir, c.options);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST(HeadlessRunner, ModeDecidesTheScreenSizeAndTheInputModule) {
  // Values outside 1 to 4, here 0 and 7, give 640 by 480, the same size as mode 2.
  struct Case { const char* mode; const char* size; } cases[] = {
      {"1", "480 272"}, {"2", "640 480"}, {"3", "800 600"}, {"4", "1024 768"}, {"0", "640 480"}, {"7", "640 480"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    dir.write("morvane.lua", std::string("screen_res = ") + c.mode + " index = 'main.lua'");
    dir.write("main.lua", "print(screen:width() .. ' ' .. screen:height())");
    ProgramResult result = runIn(dir, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, std::string(c.size) + "\n");
  }
}

TEST(HeadlessRunner, ShotIsTheLastPresentedPictureTopRowFirst) {
  TempDir dir;
  dir.write("morvane.lua", "screen_res = 1 index = 'main.lua'");
  // Top row white, the rest red; flip twice so the picture reaches the display buffer.
  dir.write("main.lua",
            "screen:clear(Color.new(255, 0, 0)) screen:fillRect(0, 0, 480, 1, Color.new(255, 255, 255))"
            " screen.flip() screen.flip()");
  std::string shot = dir.file("shot.png");
  ProgramResult result = runIn(dir, "--shot " + shot);
  ASSERT_EQ(result.exitCode, 0);
  Picture picture;
  ASSERT_TRUE(readPng(shot, &picture));
  // The loops below step through the pixels with a fixed row length of 480, so the size must be
  // right before any pixel is read.
  ASSERT_EQ(picture.width, 480);
  ASSERT_EQ(picture.height, 272);
  for (int y = 0; y < 272; ++y) {
    // Red sits in the lowest byte of a pixel and alpha in the highest, so opaque red is
    // 0xFF0000FF. The white row must be row 0; in a picture stored bottom row first it would be
    // row 271.
    uint32_t expected = y == 0 ? 0xFFFFFFFFu : 0xFF0000FFu;
    for (int x = 0; x < 480; ++x) {
      if (picture.pixels[static_cast<size_t>(y) * 480 + x] != expected) {
        // FAIL returns from the test, so a wrong picture reports its first bad pixel and not up to
        // 130560 of them.
        FAIL() << "pixel " << x << "," << y;
      }
    }
  }
}

// The window ignores alpha, so the pictures must too: colour 0 is shown black, and a colour drawn
// with alpha 0 (fills replace pixels, alpha included) shows its red, green and blue.
TEST(HeadlessRunner, PicturesAreOpaqueAsTheWindowShowsThem) {
  TempDir dir;
  dir.write("morvane.lua", "screen_res = 1 index = 'main.lua'");
  dir.write("main.lua",
            "screen:clear(Color.new(0, 0, 0, 0)) screen:fillRect(0, 0, 480, 1, Color.new(255, 0, 0, 0))"
            " screen.flip() screen.flip()");
  // Both ways of saving a picture are checked in one run: --shot writes shot.png, and --every 2
  // with two flips writes the second presentation as frame-000002.png.
  ProgramResult result = runIn(dir, "--shot " + dir.file("shot.png") + " --shots " + dir.path.string() + " --every 2");
  ASSERT_EQ(result.exitCode, 0);
  for (const char* name : {"shot.png", "frame-000002.png"}) {
    SCOPED_TRACE(name);
    Picture picture;
    ASSERT_TRUE(readPng(dir.file(name), &picture));
    ASSERT_EQ(picture.width, 480);
    ASSERT_EQ(picture.height, 272);
    for (int y = 0; y < 272; ++y) {
      // The script drew both colours with alpha 0, yet the top byte must be 0xFF: red becomes
      // 0xFF0000FF and black 0xFF000000.
      uint32_t expected = y == 0 ? 0xFF0000FFu : 0xFF000000u;
      for (int x = 0; x < 480; ++x) {
        uint32_t actual = picture.pixels[static_cast<size_t>(y) * 480 + x];
        if (actual != expected) FAIL() << "pixel " << x << "," << y << " is 0x" << std::hex << actual;
      }
    }
  }
}

TEST(HeadlessRunner, ShotsEveryKthPresentation) {
  TempDir dir;
  dir.write("morvane.lua", "screen_res = 1 index = 'main.lua'");
  dir.write("main.lua", "for i = 1, 6 do screen.flip() end");
  ProgramResult result = runIn(dir, "--shots " + dir.path.string() + " --every 2");
  ASSERT_EQ(result.exitCode, 0);
  Picture picture;
  // Presentations are counted from 1 and the number goes into the file name with six digits. Six
  // flips with --every 2 include pictures 2 and 6, while 3 must not exist.
  EXPECT_TRUE(readPng(dir.file("frame-000002.png"), &picture));
  EXPECT_TRUE(readPng(dir.file("frame-000006.png"), &picture));
  EXPECT_FALSE(readPng(dir.file("frame-000003.png"), &picture));
}

TEST(HeadlessRunner, BadInputFileIsRefused) {
  TempDir dir;
  dir.write("morvane.lua", "index = 'main.lua'");
  dir.write("main.lua", "");
  dir.write("events.txt", "# comment\n0 key a\n1 wobble 3\n");
  ProgramResult result = runIn(dir, "--input " + dir.file("events.txt"));
  // A bad events file ends with the same code as an unknown option. The script is empty, so it
  // adds no error of its own that could be mistaken for the refusal.
  EXPECT_EQ(result.exitCode, 64);
}
