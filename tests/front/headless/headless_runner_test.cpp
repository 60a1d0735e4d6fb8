// The headless runner end to end: configuration, exit codes, frame limits, screenshots, timeouts.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/picture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the headless program as a child process on small games written into temporary folders, then
// checks the exit code, the output and the pictures or files left behind. Many tests are tables
// whose rows start from a fresh TempDir, so no row sees another row's files. runIn builds the
// shell command and drops standard error; tests that compare error text call runProgramWithErrors
// instead. The expected exit codes form one scheme: 0 for a good end, 1 for a failed
// configuration, 2 for a script error, 3 for a time-out, 64 for refused options or input, 73 for
// an unwritten picture, or the script's own os.exit code.
std::string runner() { return MORVANE_HEADLESS; }

// Each {name} in text replaced by its value.
std::string filledIn(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  // The pairs are applied in order to the same text, so a later key is also found inside a value
  // that an earlier pair put in. A key that does not occur leaves the text as it is.
  for (const auto& [name, value] : values) {
    const std::string key = "{" + name + "}";
    // The search goes on behind the inserted value, so a value that contains its own key cannot
    // loop for ever. With root as /t/x, "{root}/a {root}/b" becomes "/t/x/a /t/x/b".
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

// The options are pasted into a shell command without quotes, so "--frames 3 --virtual-clock"
// arrives as three arguments and a path among them must hold no spaces. With standard error
// dropped, the result's output is what the runner wrote to standard output.
ProgramResult runIn(const TempDir& dir, const std::string& options) {
  return runProgram(runner() + " -C " + dir.path.string() + " " + options + " 2>/dev/null");
}

}  // namespace

TEST(HeadlessRunner, ExitCodesAndErrorLines) {
  struct Case {
    const char* name;
    const char* config;
    // Written to main.lua in every row, even where the configuration names another file, so the
    // row with absent.lua fails for the name in index and not for want of a script.
    const char* script;
    const char* options;
    // A frame limit is a good end, code 0, while a time-out gives 3. With --frames 3 the third
    // presentation ends the run inside waitVblankStart, before print(3), which is why that row
    // expects just 1 and 2.
    int exitCode;
    // Compared as a whole. The line for a script error is expected on standard output, after what
    // the script had printed: "before" comes first, then "error: main.lua:1: boom".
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
    dir.write("morvane.lua", c.config);
    dir.write("main.lua", c.script);
    ProgramResult result = runIn(dir, c.options);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST(HeadlessRunner, ModeDecidesTheScreenSizeAndTheInputModule) {
  // Modes 1 to 4 have sizes of their own; 0 and 7 lie just outside or well past that range and
  // must fall back to 640 x 480, the size of mode 2.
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
  // Top row white, the rest red; flip twice so the picture reaches the display buffer.
  dir.writeHandheldGame(
      "screen:clear(Color.new(255, 0, 0)) screen:fillRect(0, 0, 480, 1, Color.new(255, 255, 255))"
      " screen.flip() screen.flip()");
  std::string shot = dir.file("shot.png");
  ProgramResult result = runIn(dir, "--shot " + shot);
  ASSERT_EQ(result.exitCode, 0);
  Picture picture;
  ASSERT_TRUE(readPng(shot, &picture));
  // The size is asserted before the loops because they index with a fixed width of 480; a smaller
  // picture would be read past its end.
  ASSERT_EQ(picture.width, 480);
  ASSERT_EQ(picture.height, 272);
  for (int y = 0; y < 272; ++y) {
    // Red sits in the lowest byte and alpha in the highest, so opaque red is 0xFF0000FF; swapped
    // red and blue would show as 0xFFFF0000. A picture stored bottom row first would have its
    // white row at y 271 and fail at pixel 0,0.
    uint32_t expected = y == 0 ? 0xFFFFFFFFu : 0xFF0000FFu;
    for (int x = 0; x < 480; ++x) {
      if (picture.pixels[static_cast<size_t>(y) * 480 + x] != expected) {
        // FAIL returns from the test at the first wrong pixel, which keeps a wrong picture from
        // reporting up to 130560 of them.
        FAIL() << "pixel " << x << "," << y;
      }
    }
  }
}

// A flip presents the frame the wait before it presented, which the runtime need not copy again;
// whatever writes that frame in between must still reach the picture.
TEST(HeadlessRunner, ShotFollowsWritesToTheShownFrameBetweenPresentations) {
  struct Case {
    const char* name;
    const char* options;
    const char* between;  // after the red frame was presented by the wait
    // The value expected in the shot, red in the low byte: 0xFF0000FF is red and 0xFFFF0000 blue.
    // In the first row the last flip presents the red frame again while the blue one waits its
    // turn; in the second, slowClear has turned the shown frame blue as well.
    uint32_t shown;
  } cases[] = {
      {"drawing goes to the other frame", "", "screen:clear(Color.new(0, 0, 255))", 0xFF0000FFu},
      {"slowClear clears the shown frame too", "--compat", "screen:slowClear(Color.new(0, 0, 255))", 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.writeHandheldGame(std::string("screen:clear(Color.new(255, 0, 0)) screen.flip() screen.waitVblankStart() ") +
                          c.between + " screen.flip()");
    std::string shot = dir.file("shot.png");
    ProgramResult result = runIn(dir, std::string(c.options) + " --reading-step 0 --shot " + shot);
    ASSERT_EQ(result.exitCode, 0);
    Picture picture;
    ASSERT_TRUE(readPng(shot, &picture));
    ASSERT_EQ(picture.pixels.size(), size_t{480 * 272});
    // The first and last pixels can stand for the picture because a clear fills the whole frame.
    // The size check above keeps both indexes, 0 and 130559, in range.
    EXPECT_EQ(picture.pixels[0], c.shown);
    EXPECT_EQ(picture.pixels[480 * 272 - 1], c.shown);
  }
}

// The window ignores alpha, so the pictures must too: colour 0 is shown black, and a colour drawn
// with alpha 0 (fills replace pixels, alpha included) shows its red, green and blue.
TEST(HeadlessRunner, PicturesAreOpaqueAsTheWindowShowsThem) {
  TempDir dir;
  dir.writeHandheldGame("screen:clear(Color.new(0, 0, 0, 0)) screen:fillRect(0, 0, 480, 1, Color.new(255, 0, 0, 0))"
                        " screen.flip() screen.flip()");
  // One run feeds both ways of writing pictures. The script presents twice, so with --every 2 the
  // numbered file holds the same presentation as the shot, and both must pass the same check.
  ProgramResult result = runIn(dir, "--shot " + dir.file("shot.png") + " --shots " + dir.path.string() + " --every 2");
  ASSERT_EQ(result.exitCode, 0);
  for (const char* name : {"shot.png", "frame-000002.png"}) {
    SCOPED_TRACE(name);
    Picture picture;
    ASSERT_TRUE(readPng(dir.file(name), &picture));
    ASSERT_EQ(picture.width, 480);
    ASSERT_EQ(picture.height, 272);
    for (int y = 0; y < 272; ++y) {
      // Alpha is expected as 255 although the script drew with 0, and the colour bytes must stay
      // as drawn: the top row keeps its red, the rest is black.
      uint32_t expected = y == 0 ? 0xFF0000FFu : 0xFF000000u;
      for (int x = 0; x < 480; ++x) {
        uint32_t actual = picture.pixels[static_cast<size_t>(y) * 480 + x];
        // The hexadecimal value shows which part is wrong: a red pixel whose alpha stayed 0 prints
        // as 0xff, since leading zeros are dropped.
        if (actual != expected) FAIL() << "pixel " << x << "," << y << " is 0x" << std::hex << actual;
      }
    }
  }
}

TEST(HeadlessRunner, ShotsEveryKthPresentation) {
  TempDir dir;
  dir.writeHandheldGame("for i = 1, 6 do screen.flip() end");
  ProgramResult result = runIn(dir, "--shots " + dir.path.string() + " --every 2");
  ASSERT_EQ(result.exitCode, 0);
  Picture picture;
  // Files are numbered by presentation, not by how many were written: six flips with --every 2
  // leave pictures 2, 4 and 6. The third file is therefore frame-000006.png, and frame-000003.png
  // must not exist.
  EXPECT_TRUE(readPng(dir.file("frame-000002.png"), &picture));
  EXPECT_TRUE(readPng(dir.file("frame-000006.png"), &picture));
  EXPECT_FALSE(readPng(dir.file("frame-000003.png"), &picture));
}

TEST(HeadlessRunner, BadInputFileIsRefused) {
  TempDir dir;
  dir.write("morvane.lua", "index = 'main.lua'");
  dir.write("main.lua", "");
  // The third line, with an unknown event, is what must be refused. main.lua is empty and would
  // end with exit code 0, so a runner that skipped the bad line would be noticed.
  dir.write("events.txt", "# comment\n0 key a\n1 wobble 3\n");
  ProgramResult result = runIn(dir, "--input " + dir.file("events.txt"));
  EXPECT_EQ(result.exitCode, 64);
}

// Both frames are red before the ending, so whichever the last presentation showed, the shot is red.
TEST(HeadlessRunner, EveryEndingKeepsWrittenFilesAndWritesTheShot) {
  // The script neither closes nor flushes its two files, one written through a handle and one as
  // the default output. Their text reaches the disk just when the ending flushes them, which is
  // what the rows compare.
  const std::string prologue =
      "local file = io.open('data.txt', 'w') file:write('saved line\\n')\n"
      "io.output('log.txt') io.write('written line\\n')\n"
      "for i = 1, 2 do screen:clear(Color.new(255, 0, 0)) screen.flip() end\n";
  struct Case {
    const char* name;
    const char* ending;
    const char* options;
    int exitCode;
  } cases[] = {
      {"normal end", "", "", 0},
      {"script error", "error('boom')", "", 2},
      {"os.exit", "os.exit(3)", "", 3},
      {"Esc", "while true do screen.flip() end", "--input {dir}/events.txt", 0},
      {"frame limit", "while true do screen.flip() end", "--frames 5", 0},
      {"timeout", "while true do end", "--timeout 0.5", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.writeHandheldGame(prologue + c.ending);
    // Present in every row but read in the Esc row alone. The prologue presents twice, so an event
    // due after presentation 3 fires in the ending's loop, once both frames are red.
    dir.write("events.txt", "3 key esc\n");
    std::string shot = dir.file("shot.png");
    ProgramResult result = runIn(dir, filledIn(c.options, {{"dir", dir.path.string()}}) + " --shot " + shot);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(dir.read("data.txt"), "saved line\n");
    EXPECT_EQ(dir.read("log.txt"), "written line\n");
    Picture picture;
    EXPECT_TRUE(readPng(shot, &picture));
    // Comparing whole vectors checks the size and the pixels at once. EXPECT_TRUE instead of
    // EXPECT_EQ keeps pixel values out of the failure message.
    EXPECT_TRUE(picture.pixels == std::vector<uint32_t>(480 * 272, 0xFF0000FFu)) << "the shot is not all red";
  }
}

// The flush at the end waits for every stream, standard input too, which a script reading it
// holds while it waits for a line: the runner ends all the same, with the files it wrote flushed.
TEST(HeadlessRunner, EndsWhileTheScriptWaitsForAnInputLine) {
  TempDir dir;
  dir.writeHandheldGame("local file = io.open('data.txt', 'w') file:write('saved line\\n') io.read()");
  // The test needs to hold the other end of the runner's standard input, so it makes the pipe and
  // forks by itself instead of going through runIn.
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The read end has to be duplicated onto standard input before the original descriptors are
    // closed. The copy stays open across execl, and the runner then sees the pipe as its standard
    // input.
    dup2(input[0], STDIN_FILENO);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    close(input[0]);
    close(input[1]);
    // Started without a shell in between, so pid is the runner itself: its exit code is the one
    // waited for, and a kill reaches it directly.
    execl(MORVANE_HEADLESS, MORVANE_HEADLESS, "-C", dir.path.c_str(), "--timeout", "0.5",
          static_cast<char*>(nullptr));
    // Reached when execl fails. _exit skips the exit handlers and stdio buffers that the child
    // inherited from the test program, and 127 cannot be mistaken for the expected 3.
    _exit(127);
  }
  close(input[0]);
  // The pipe stays open and silent: the read would never return.
  int code = waitExit(pid, 20000);
  // With -1 there is no exit code to judge, so the runner is killed and then reaped, lest it
  // outlive the test or remain as a zombie. The comma puts both calls under the if.
  if (code == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  // Closed after the wait on purpose. With the write end gone, io.read() would meet the end of the
  // input and the script could finish by itself, so the time-out would not be tested.
  close(input[1]);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(dir.read("data.txt"), "saved line\n");
}

// The virtual clock as scripts see it: it starts where a running process would be, a reading right
// after another one moves it 1 ms (a busy-wait ends), and sleeps move it exactly.
TEST(HeadlessRunner, VirtualClockReadings) {
  struct Case {
    const char* name;
    // In the row with two timers, making a reads the clock at T and making b reads T+1; b:time()
    // then reads T+2 and a:time() T+3, which gives 1 and 3. The order of the calls is part of the
    // expected output.
    const char* script;
    const char* options;
    const char* output;
  } cases[] = {
      {"a timer made before the first sleep runs", "local t = Timer.new() System.sleep(50) print(t:time())", "", "50\n"},
      {"a busy-wait on a timer ends",
       "local t = Timer.new() local now = 0 while now < 100 do now = t:time() end print(now)", "", "100\n"},
      {"frame-rate caps that busy-wait end",
       "local t = Timer.new() local now = 0 "
       "for frame = 1, 3 do while now < frame * 16 do now = t:time() end screen.flip() end print(now)",
       "--frames 10", "48\n"},
      {"each reading after a reading is 1 ms on", "local a = Timer.new() local b = Timer.new() print(b:time(), a:time())",
       "", "1\t3\n"},
      {"a step of 0 keeps the clock still between sleeps",
       "local t = Timer.new() for i = 1, 1000 do t:time() end print(t:time()) System.sleep(10) print(t:time())",
       "--reading-step 0", "0\n10\n"},
      {"a larger step", "local t = Timer.new() print(t:time(), t:time())", "--reading-step 5", "5\t10\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.writeHandheldGame(c.script);
    // The time-out guards the busy-wait rows: if readings stopped moving the virtual clock, the
    // loop would end with exit code 3 after 20 seconds instead of hanging the tests.
    ProgramResult result = runIn(dir, std::string("--virtual-clock --timeout 20 ") + c.options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, c.output);
  }
}

// A game run on the virtual clock with an input file, which must end by itself (exit 0) and print
// output.
struct TimedRun {
  const char* name;
  // One event a line. A plain number counts presentations, and @ gives a virtual time in
  // milliseconds. The clock stands at 1000 when the script starts, so an event at @1500 is seen
  // when a timer made at the start reads 500.
  const char* events;
  const char* script;
  const char* output;
  // The default lets rows leave the options out, which works because this is the last member of
  // the initializer.
  const char* options = "";
};

// Taking the array by reference lets N be deduced from the table, so rows can be added without a
// count to keep in step.
template <size_t N>
void expectTimedRuns(const TimedRun (&cases)[N]) {
  for (const TimedRun& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.writeHandheldGame(c.script);
    dir.write("events.txt", c.events);
    ProgramResult result =
        runIn(dir, std::string(c.options) + " --virtual-clock --timeout 20 --input " + dir.file("events.txt"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, c.output);
  }
}

// Input at virtual times reaches a script that polls without presenting, whether its loop reads
// the clock, sleeps or reads nothing but the input; events after presentations keep working beside
// them.
TEST(HeadlessRunner, TimedInputReachesAScriptThatNeverPresents) {
  // The lines of an events file need not be in firing order: in the row beside presentation
  // counts, the keyup at @2000 stands before the key press it follows. In the row for times up to
  // the start, 49152 is 32768 + 16384, two button bits, so both keys are already down at the
  // script's first read.
  const TimedRun cases[] = {
      {"polling with readings", "0 key c\n@1500 keyup c\n",
       "local t = Timer.new() local now = 0 while Controls.read():cross() do now = t:time() end print(now)", "500\n"},
      {"polling with sleeps", "0 key c\n@1500 keyup c\n",
       "local t = Timer.new() while Controls.read():cross() do System.sleep(10) end print(t:time())", "500\n"},
      {"released with Shift held", "@1200 key c\n@1300 keyup C\n",
       "while not Controls.read():cross() do System.sleep(10) end print('held') "
       "while Controls.read():cross() do System.sleep(10) end print('released')",
       "held\nreleased\n"},
      {"times up to the start fire before the script", "@0 key c\n@1000 key d\n",
       "print(Controls.read():buttons())", "49152\n"},
      {"beside presentation counts", "@2000 keyup c\n1 key c\n",
       "screen.flip() local t = Timer.new() while Controls.read():cross() do System.sleep(100) end print('done')",
       "done\n"},
      {"a busy-wait on the buttons alone", "@1500 key c\n",
       "repeat until Controls.read():cross() print('pressed')", "pressed\n"},
      {"a busy-wait on the keyboard alone", "@1500 key a\n", "repeat until Input.checkkey() print(Input.getkey())",
       "97\t0\n", "--mode 2"},
      {"a busy-wait on the mouse alone", "@1500 mousedown 0 10 20\n",
       "repeat until Input.checkmouse() print(Input.getmouse())", "1\t10\t20\n", "--mode 2"},
  };
  expectTimedRuns(cases);
}

// The stick from the input file, after presentations and at virtual times, in the compatibility
// mode; the default mode's Controls keep it at rest.
TEST(HeadlessRunner, TheStickFromTheInputFile) {
  // 127 and -128 are the ends of a stick axis, the last values taken before
  // BadEventLinesAreRefused expects a refusal. The first row flips twice because its second event
  // is due after presentation 2.
  const TimedRun cases[] = {
      {"after presentations", "0 analog 5 -6\n2 analog 127 -128\n",
       "local pad = Controls.read() print(pad:analogX(), pad:analogY()) screen.flip() screen.flip() "
       "pad = Controls.read() print(pad:analogX(), pad:analogY())",
       "5\t-6\n127\t-128\n", "--compat"},
      {"at virtual times", "@1200 analog -128 127\n@1300 analog 0 0\n",
       "repeat until Controls.read():analogX() ~= 0 local pad = Controls.read() print(pad:analogX(), pad:analogY()) "
       "repeat until Controls.read():analogY() == 0 print('at rest')",
       "-128\t127\nat rest\n", "--compat"},
      {"the default mode", "0 analog 5 -6\n", "local pad = Controls.read() print(pad:analogX(), pad:analogY())",
       "0\t0\n"},
  };
  expectTimedRuns(cases);
}

// The default mode writes a line for every input event; the compatibility mode keeps standard
// error for the player unless MORVANE_DEBUG asks for them.
TEST(HeadlessRunner, EventLinesOnStandardError) {
  // The first line belongs to the key event, 0x63 being the character c, and the second to the
  // mouse event at 3, 4. Rows expect both lines or neither.
  const std::string lines = " keyboard () 0x63.\n processMouse (0, 0, 3, 4). \n";
  struct Case {
    const char* name;
    const char* options;
    const char* debug;  // MORVANE_DEBUG, or null for none
    std::string errors;
  } cases[] = {
      {"default mode", "", nullptr, lines},
      {"default mode, MORVANE_DEBUG=0", "", "0", lines},
      {"compat", "--compat", nullptr, ""},
      {"compat, MORVANE_DEBUG=1", "--compat", "1", lines},
      {"compat, MORVANE_DEBUG=0", "--compat", "0", ""},
      {"compat, MORVANE_DEBUG empty", "--compat", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The flip is needed for the second event, which is due after presentation 1; without it the
    // script would end before that event fired.
    dir.writeHandheldGame("screen.flip() print('done')");
    dir.write("events.txt", "0 key c\n1 mousedown 0 3 4\n");
    // Without a value the variable is removed explicitly, or one set in the shell that runs the
    // tests would leak into the rows that expect it absent. An empty value is a case of its own
    // and still passes through the first branch.
    const std::string environment =
        c.debug ? std::string("env MORVANE_DEBUG='") + c.debug + "' " : std::string("env -u MORVANE_DEBUG ");
    ProgramOutputs run = runProgramWithErrors(environment + runner() + " -C " + dir.path.string() + " " +
                                                  c.options + " --input " + dir.file("events.txt"),
                                              dir.file("stderr.txt"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "done\n");
    EXPECT_EQ(run.errors, c.errors);
  }
}

TEST(HeadlessRunner, BadEventLinesAreRefused) {
  struct Case {
    const char* name;
    // The first row's line is well formed and is refused for lack of --virtual-clock. The axis
    // values 128 and -129 lie one step outside the accepted range.
    const char* events;
    const char* options;
  } cases[] = {
      {"no virtual clock", "@1500 key c\n", ""},
      {"no time", "@ key c\n", "--virtual-clock"},
      {"negative time", "@-5 key c\n", "--virtual-clock"},
      {"not a number", "@soon key c\n", "--virtual-clock"},
      {"no event", "@1500\n", "--virtual-clock"},
      {"a stick axis past its end", "0 analog 128 0\n", ""},
      {"a stick axis below its end", "@1500 analog 0 -129\n", "--virtual-clock"},
      {"a stick with one axis", "0 analog 5\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.writeHandheldGame("print('ran')");
    dir.write("events.txt", c.events);
    ProgramResult result = runIn(dir, std::string(c.options) + " --input " + dir.file("events.txt"));
    EXPECT_EQ(result.exitCode, 64);
    // The script would print "ran", so empty output shows that the file was refused before the
    // game started.
    EXPECT_EQ(result.output, "");
  }
}

// Typed in caller/ with -C ../game: relative names are the caller's, and a picture asked for that
// cannot be written fails a run that would otherwise succeed, after the run, with exit code 73.
TEST(HeadlessRunner, CallersPathsAndPicturesThatCannotBeWritten) {
  // Two presentations give --every 2 one picture to write and plain --shots two, hence "2 pictures
  // not written". The print comes last, so its text proves that the run went on to its end in
  // spite of a failed picture.
  const char* kTwoFrames = "screen.flip() screen.flip() print('ran')";
  struct Case {
    const char* name;
    const char* script;
    const char* options;  // {root} is the folder that holds caller/ and game/
    // 73 takes the place of success alone: os.exit(0) with an unwritten picture gives 73, while
    // os.exit(5) stays 5.
    int exitCode;
    const char* output;
    const char* errors;      // exact, {caller} is caller/'s full path
    const char* written;     // a file the run must leave, under {root}; null for none
    // Where set beside a relative --shot, this is the same name below game/, which would appear if
    // the path were resolved after the change to the game's folder.
    const char* notWritten;  // one it must not
  } cases[] = {
      {"--shot", kTwoFrames, "--shot out.png", 0, "ran\n", "", "caller/out.png", "game/out.png"},
      {"--shot with an absolute name", kTwoFrames, "--shot {root}/game/out.png", 0, "ran\n", "", "game/out.png",
       "caller/out.png"},
      {"--shots", kTwoFrames, "--shots frames --every 2", 0, "ran\n", "", "caller/frames/frame-000002.png",
       "caller/frames/frame-000001.png"},
      {"--input", "while true do screen.flip() end", "--compat --input events.txt", 0, "", "", nullptr, nullptr},
      {"--main", "print('game')", "--main other.lua", 7, "", "", nullptr, nullptr},
      {"--input that is missing names the path tried", kTwoFrames, "--input absent.txt", 64, "",
       "morvane-headless: cannot open input file {caller}/absent.txt: No such file or directory\n", nullptr, nullptr},
      {"--input that is a folder", kTwoFrames, "--input frames", 64, "",
       "morvane-headless: cannot read input file {caller}/frames: Is a directory\n", nullptr, nullptr},
      {"--shot into a missing folder", kTwoFrames, "--shot none/out.png", 73, "ran\n",
       "morvane-headless: cannot write {caller}/none/out.png: No such file or directory\n", nullptr, nullptr},
      {"--shots into a missing folder: the first failure and the count", kTwoFrames, "--shots none", 73, "ran\n",
       "morvane-headless: cannot write {caller}/none/frame-000001.png: No such file or directory\n"
       "morvane-headless: 2 pictures not written\n",
       nullptr, nullptr},
      {"one of --shot and --shots written", kTwoFrames, "--shot out.png --shots none --every 2", 73, "ran\n",
       "morvane-headless: cannot write {caller}/none/frame-000002.png: No such file or directory\n",
       "caller/out.png", nullptr},
      {"os.exit(0) and a picture not written", "screen.flip() os.exit(0)", "--shot none/out.png", 73, "",
       "morvane-headless: cannot write {caller}/none/out.png: No such file or directory\n", nullptr, nullptr},
      {"the run's own failure code stands", "screen.flip() os.exit(5)", "--shot none/out.png", 5, "",
       "morvane-headless: cannot write {caller}/none/out.png: No such file or directory\n", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Both caller/ and game/ get a frames folder, so --shots resolved against the wrong one would
    // still succeed in writing, and the check for the written file has to catch it.
    std::filesystem::create_directories(dir.path / "caller" / "frames");
    std::filesystem::create_directories(dir.path / "game" / "frames");
    dir.write("game/morvane.lua", "screen_res = 1 index = 'main.lua'");
    dir.write("game/main.lua", c.script);
    // other.lua exists in caller/ alone and has an exit code of its own: 7 shows that --main found
    // it there, and that game/main.lua did not run instead.
    dir.write("caller/other.lua", "os.exit(7)");
    dir.write("caller/events.txt", "2 key esc\n");
    // The error texts are compared exactly and hold full paths, so symbolic links in the temporary
    // folder's path are resolved before it is used in either the command or the expected text.
    const std::string root = std::filesystem::canonical(dir.path).string();
    const std::vector<std::pair<std::string, std::string>> values = {{"root", root}, {"caller", root + "/caller"}};
    // The outer timeout stops a hung runner after 60 seconds and kills it 5 seconds later if
    // needed. MORVANE_DEBUG is removed because event lines on standard error would break the exact
    // comparison in the --compat row.
    ProgramOutputs run = runProgramWithErrors("cd " + root + "/caller && env -u MORVANE_DEBUG timeout -k 5 60 " +
                                                  runner() + " -C ../game " + filledIn(c.options, values),
                                              root + "/errors.txt");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, filledIn(c.errors, values));
    if (c.written) {
      EXPECT_TRUE(std::filesystem::exists(dir.path / c.written)) << c.written;
    }
    if (c.notWritten) {
      EXPECT_FALSE(std::filesystem::exists(dir.path / c.notWritten)) << c.notWritten;
    }
  }
}

// The time-out runs from the start, the configuration pass and the input file included, and takes
// only a length it can count.
TEST(HeadlessRunner, TimeoutsCoverTheStartAndRefuseWhatTheyCannotCount) {
  const char* kGame = "index = 'main.lua'";
  struct Case {
    const char* name;
    const char* config;
    const char* options;  // {dir} is the game folder, which holds a FIFO nothing writes to
    int exitCode;
    const char* output;
    // The limit itself is accepted: 1e9 runs, while 1e19 is refused with a message that names the
    // maximum. 1e-400 is below what a double can hold and becomes 0, so it is refused like zero.
    const char* errors;
  } cases[] = {
      {"a morvane.lua that loops", "while true do end", "--timeout 0.5", 3, "",
       "morvane-headless: timeout after 0.5 seconds\n"},
      {"an input file that never opens", kGame, "--timeout 0.5 --input {dir}/silent", 3, "",
       "morvane-headless: timeout after 0.5 seconds\n"},
      {"the picture of a run ended before its screen", "while true do end", "--timeout 0.5 --shot {dir}/out.png", 3,
       "",
       "morvane-headless: timeout after 0.5 seconds\n"
       "morvane-headless: {dir}/out.png not written: the run ended before the game's screen existed\n"},
      {"the longest time-out", kGame, "--timeout 1e9", 0, "ran\n", ""},
      {"nan", kGame, "--timeout nan", 64, "",
       "morvane-headless: bad number for --timeout: 'nan' (seconds above 0 expected; try --help)\n"},
      {"infinity", kGame, "--timeout inf", 64, "",
       "morvane-headless: bad number for --timeout: 'inf' (seconds above 0 expected; try --help)\n"},
      {"zero", kGame, "--timeout 0", 64, "",
       "morvane-headless: bad number for --timeout: '0' (seconds above 0 expected; try --help)\n"},
      {"below zero", kGame, "--timeout -1", 64, "",
       "morvane-headless: bad number for --timeout: '-1' (seconds above 0 expected; try --help)\n"},
      {"too small to tell from zero", kGame, "--timeout 1e-400", 64, "",
       "morvane-headless: bad number for --timeout: '1e-400' (seconds above 0 expected; try --help)\n"},
      {"trailing text", kGame, "--timeout 5s", 64, "",
       "morvane-headless: bad number for --timeout: '5s' (seconds above 0 expected; try --help)\n"},
      {"past what the clock counts", kGame, "--timeout 1e19", 64, "",
       "morvane-headless: --timeout 1e19 is too long: at most 1000000000 seconds (try --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("morvane.lua", c.config);
    // Prints a word so that the output tells whether the script was reached; the refused and
    // timed-out rows expect none.
    dir.write("main.lua", "print('ran')");
    const std::string folder = std::filesystem::canonical(dir.path).string();
    // Opening a FIFO for reading blocks until something opens it for writing, which stands in for
    // an input file that never opens. Asserted, because without it the row would meet a missing
    // file instead.
    ASSERT_EQ(mkfifo((folder + "/silent").c_str(), 0600), 0);
    // The outer 60-second limit is for the case under test going wrong: a runner whose own
    // time-out did not cover the configuration or the input file would otherwise hang here.
    ProgramOutputs run =
        runProgramWithErrors("timeout -k 5 60 " + runner() + " -C " + folder + " " + filledIn(c.options, {{"dir", folder}}),
                             folder + "/errors.txt");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, filledIn(c.errors, {{"dir", folder}}));
  }
}
