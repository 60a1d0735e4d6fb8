// What the terminal shows after a script error or a failed load, seen through the headless
// runner in both modes: the error line on standard output exactly as before, the traceback and
// the load's reason on standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Writes morvane.lua anew on each call, so one folder can be run in both modes one after the
// other, as the progressive JPEG test does. The main.lua it names must be in the folder before the
// call.
ProgramOutputs runGame(const TempDir& dir, bool compat) {
  // Without compat the setting is left out rather than set to false, so that run shows the mode a
  // game gets by default.
  dir.write("morvane.lua", std::string("screen_res = 1 index = 'main.lua'") + (compat ? " compat = true" : ""));
  // The path goes into a shell command without quotes, so it must hold no spaces. Standard input
  // is empty, and the error file lies in the game's own folder.
  return runProgramWithErrors(std::string(MORVANE_HEADLESS) + " -C " + dir.path.string() + " </dev/null",
                              dir.file("stderr.txt"));
}

// Binary mode keeps the picture bytes as they are. A file that cannot be opened gives an empty
// string, not an error, so a caller that needs the contents must check the size.
std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard error without the compatibility hint, which has tests of its own.
std::string withoutHint(const std::string& errors) {
  std::string kept;
  size_t start = 0;
  while (start < errors.size()) {
    size_t end = errors.find('\n', start);
    // One past the line break, which stays with its line; a last line without one ends where the
    // text ends. Either way start moves forward, so the loop ends.
    end = end == std::string::npos ? errors.size() : end + 1;
    std::string line = errors.substr(start, end - start);
    // A backward search from position 0 can only match there, so this asks whether the line starts
    // with the prefix. The same words further along a line are kept.
    if (line.rfind("morvane: hint:", 0) != 0) kept += line;
    start = end;
  }
  return kept;
}

}  // namespace

// Both modes are held to the same text, and both streams are compared whole. An empty errors text
// therefore means that no traceback may appear, as for the errors a script handles itself.
TEST(ErrorReport, TracebackFollowsTheUnchangedErrorLine) {
  struct Case {
    const char* name;
    const char* script;
    const char* output;
    const char* errors;
  } cases[] = {
      {"error raised in nested functions",
       "local function f()\n  error('boom')\nend\nlocal function g() f() end\ng()\n", "error: main.lua:2: boom\n",
       "stack traceback:\n\t[C]: in function 'error'\n\tmain.lua:2: in function 'f'\n"
       "\tmain.lua:4: in function 'g'\n\tmain.lua:5: in main chunk\n"},
      {"runtime error in an anonymous function", "local t = {}\n(function() return t.x.y end)()\n",
       "error: main.lua:2: attempt to index field 'x' (a nil value)\n",
       "stack traceback:\n\tmain.lua:2: in function <main.lua:2>\n\tmain.lua:2: in main chunk\n"},
      {"error value that is not a string", "error({})", "error: (error object is not a string)\n",
       "stack traceback:\n\t[C]: in function 'error'\n\tmain.lua:1: in main chunk\n"},
      {"syntax error: nothing ran", "x = = 1", "error: main.lua:1: unexpected symbol near '='\n",
       "stack traceback:\n\t[C]: ?\n"},
      {"an error the script caught leaves no traceback", "print(pcall(error, 'caught'))", "false\tcaught\n", ""},
      {"a handler of the script's own is left alone",
       "print(xpcall(function() error('x', 0) end, function(m) return 'handled ' .. m end))", "false\thandled x\n",
       ""},
  };
  for (bool compat : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (compat ? " (compat)" : ""));
      TempDir dir;
      dir.write("main.lua", c.script);
      ProgramOutputs run = runGame(dir, compat);
      EXPECT_EQ(run.output, c.output);
      EXPECT_EQ(withoutHint(run.errors), c.errors);
    }
  }
}

TEST(ErrorReport, EndlessRecursionKeepsItsMessageAndAShortTraceback) {
  TempDir dir;
  // The addition keeps the call from being a tail call. With a plain "return r()" Lua would reuse
  // the stack level and loop for ever instead of overflowing.
  dir.write("main.lua", "local function r() return 1 + r() end\nr()\n");
  ProgramOutputs run = runGame(dir, false);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "error: main.lua:1: stack overflow\n");
  std::string expected = "stack traceback:\n";
  // Of a much deeper stack 21 levels are shown: the 11 innermost, then the dots, then the 10
  // outermost, which are nine calls of r and the main chunk.
  for (int i = 0; i < 11; ++i) expected += "\tmain.lua:1: in function 'r'\n";
  expected += "\t...\n";
  for (int i = 0; i < 9; ++i) expected += "\tmain.lua:1: in function 'r'\n";
  expected += "\tmain.lua:2: in main chunk\n";
  EXPECT_EQ(run.errors, expected);
}

// Lua's own debug.traceback, taken in the function that then fails on the same line, lists the
// same levels: the runner's traceback must equal it at every depth around where both shorten it.
TEST(ErrorReport, TracebackMatchesLuasOwnAtEveryDepth) {
  // Depth n leaves n + 1 calls of f above the main chunk, since the call inside f is no tail call:
  // 0 gives 2 levels, 20 gives 22. The shortened traceback in the test above shows 21 levels, 11
  // of them before the dots, so the depths crowd around those two counts.
  for (int depth : {0, 8, 9, 10, 11, 19, 20, 21, 22, 40}) {
    SCOPED_TRACE(depth);
    TempDir dir;
    // Level 1 starts the listing at f itself, and sub(2) drops the line break that follows the
    // empty message, so the text begins with its heading just as the runner's does.
    dir.write("main.lua",
              "local function f(n)\n"
              "  if n == 0 then io.stderr:write(debug.traceback('', 1):sub(2), '\\n') local x = nil + 1 end\n"
              "  f(n - 1)\n"
              "end\n"
              "f(" + std::to_string(depth) + ")\n");
    ProgramOutputs run = runGame(dir, false);
    EXPECT_EQ(run.output, "error: main.lua:2: attempt to perform arithmetic on a nil value\n");
    // Searching from 1 passes over the heading at the very start, which belongs to the listing the
    // script wrote before it failed. The match is where the runner's traceback begins.
    const size_t second = run.errors.find("stack traceback:", 1);
    ASSERT_NE(second, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.substr(0, second), run.errors.substr(second));
  }
}

TEST(ErrorReport, FailedLoadsSayWhichFileAndWhy) {
  const std::string png = readFile(MORVANE_SOURCE_DIR "/tests/leak/picture.png");
  const std::string jpeg = readFile(MORVANE_SOURCE_DIR "/tests/leak/picture.jpg");
  const std::string font = readFile(MORVANE_SOURCE_DIR "/tests/leak/font.mfont");
  // The cuts at 100 and 300 bytes must really drop something: substr on a shorter picture would
  // return it whole, and the "cut short" cases would then load.
  ASSERT_GT(png.size(), 100u);
  ASSERT_GT(jpeg.size(), 300u);
  // Before the CRC come 8 bytes of signature, 4 of length, 4 of type and 13 of data, 29 in all.
  // XOR with a value other than zero changes the byte whatever it was, and the refusal is expected
  // at byte 33, just past the CRC.
  std::string badHeaderCrc = png;
  badHeaderCrc[30] = static_cast<char>(badHeaderCrc[30] ^ 0x55);  // inside IHDR's CRC, bytes 29 to 32
  // A frame header of 20000 x 20000 and a scan header: the decoder refuses the size at the scan.
  const std::string hugeJpeg("\xFF\xD8\xFF\xC0\x00\x11\x08\x4E\x20\x4E\x20\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00"
                             "\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00",
                             35);
  // The font magic and a thousand glyphs claimed in a file of 20 bytes.
  const std::string shortFont("\x06\x8E\x82\xD2\xE8\x03\x00\x00\x0A\xFE\x00" "123456789", 20);
  // The handmade binary files are built with explicit lengths because a bare literal would end at
  // its first zero byte. png.jpg and jpeg.png hold the unchanged pictures, so only their names can
  // be the reason for refusing them.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Pic.png", png},       {"cut.png", png.substr(0, 100)}, {"cut.jpg", jpeg.substr(0, 300)},
      {"png.jpg", png},       {"jpeg.png", jpeg},              {"text.png", "hello\n"},
      {"empty.png", ""},      {"crc.png", badHeaderCrc},       {"huge.jpg", hugeJpeg},
      {"font.mfont", font},   {"outline.ttf", std::string("\x00\x01\x00\x00", 4) + std::string(60, '\0')},
      {"short.mfont", shortFont},
  };
  struct Case {
    const char* name;
    const char* load;
    const char* line;
    bool compatLoads;  // the compatibility mode finds the file in another letter case
    const char* compatLine = nullptr;  // when the compatibility mode says otherwise
  } cases[] = {
      {"missing", "Image.load('missing.png')", "Image.load: cannot load \"missing.png\": no such file", false},
      {"other letter case", "Image.load('pic.png')",
       "Image.load: cannot load \"pic.png\": no such file (\"Pic.png\" exists, in another letter case)", true},
      {"cut short", "Image.load('cut.png')", "Image.load: cannot load \"cut.png\": damaged data at byte 100", false},
      {"JPEG cut short", "Image.load('cut.jpg')", "Image.load: cannot load \"cut.jpg\": damaged data at byte 300", false},
      {"damaged header", "Image.load('crc.png')", "Image.load: cannot load \"crc.png\": damaged data at byte 33", false},
      {"PNG named as JPEG", "Image.load('png.jpg')",
       "Image.load: cannot load \"png.jpg\": holds PNG data but is named as a JPEG file", false},
      {"JPEG named as PNG", "Image.load('jpeg.png')",
       "Image.load: cannot load \"jpeg.png\": holds JPEG data but is not named .jpg or .jpeg", false},
      {"neither", "Image.load('text.png')", "Image.load: cannot load \"text.png\": not a PNG or JPEG file", false},
      {"empty", "Image.load('empty.png')", "Image.load: cannot load \"empty.png\": empty file", false},
      {"folder", "Image.load('.')", "Image.load: cannot load \".\": a folder, not a file", false},
      {"too large", "Image.load('huge.jpg')", "Image.load: cannot load \"huge.jpg\": too large (20000 x 20000 pixels)", false},
      {"font in another letter case", "Font.load('FONT.MFONT')",
       "Font.load: cannot load \"FONT.MFONT\": no such file (\"font.mfont\" exists, in another letter case)", true},
      {"outline font", "Font.load('outline.ttf')",
       "Font.load: cannot load \"outline.ttf\": a TrueType or OpenType font, not a bitmap font: morvane-font "
       "converts it", false, "Font.load: cannot load \"outline.ttf\": damaged TrueType or OpenType data"},
      {"not a font", "Font.load('text.png')", "Font.load: cannot load \"text.png\": not a bitmap font file", false},
      {"damaged font", "Font.load('short.mfont')", "Font.load: cannot load \"short.mfont\": damaged data at byte 20", false},
  };
  for (bool compat : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (compat ? " (compat)" : ""));
      TempDir dir;
      for (const auto& [name, contents] : files) dir.write(name, contents);
      // pcall(Image.load, 'name'): the error text exactly as the function raises it.
      const std::string load = c.load;
      // In Image.load('cut.png') the bracket is at 10, so the parts are "Image.load" and
      // "'cut.png')". The second part keeps its own bracket, which closes pcall, and the one added
      // closes print: print(pcall(Image.load, 'cut.png')).
      const size_t open = load.find('(');
      dir.write("main.lua", "print(pcall(" + load.substr(0, open) + ", " + load.substr(open + 1) + ")");
      ProgramOutputs run = runGame(dir, compat);
      if (compat && c.compatLoads) {
        // How a loaded image or font prints is not fixed here, so only pcall's first result is
        // compared.
        EXPECT_EQ(run.output.rfind("true\t", 0), 0u) << run.output;
        EXPECT_EQ(run.errors, "");
        continue;
      }
      const bool font = std::string(c.load).rfind("Font", 0) == 0;
      // The script itself gets only this general text; the file's name and the reason are on
      // standard error alone.
      EXPECT_EQ(run.output, font ? "false\tFont.load: Error loading font.\n" : "false\tImage.load: Error loading image.\n");
      EXPECT_EQ(run.errors, "morvane: " + std::string(compat && c.compatLine ? c.compatLine : c.line) + "\n");
    }
  }
}

TEST(ErrorReport, WindowedProgramWithoutADisplaySaysSoInOneLine) {
  struct Case {
    const char* name;
    // Arguments for env: an assignment, or -u to remove the variable. The result then does not
    // depend on the display of the session that runs the tests.
    const char* environment;
    const char* options;
    const char* errors;
  } cases[] = {
      {"display named by DISPLAY", "DISPLAY=:9999", "",
       "morvane: cannot open display ':9999'; morvane-headless runs games without a window\n"},
      {"-display wins over DISPLAY", "DISPLAY=:9999", "-display :9998",
       "morvane: cannot open display ':9998'; morvane-headless runs games without a window\n"},
      {"no DISPLAY at all", "-u DISPLAY", "",
       "morvane: no display (DISPLAY is not set); morvane-headless runs games without a window\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("morvane.lua", "screen_res = 1 index = 'main.lua'");
    dir.write("main.lua", "print('ran')");
    ProgramOutputs run = runProgramWithErrors(std::string("env ") + c.environment + " " + MORVANE_WINDOWED + " " +
                                                  dir.path.string() + " " + c.options + " </dev/null",
                                              dir.file("stderr.txt"));
    EXPECT_EQ(run.exitCode, 1);
    // main.lua would print 'ran', so empty output shows that the script never started.
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, c.errors);
  }
}

// Image editors save progressive JPEGs by default: the compatibility mode loads them (and the other
// kinds the own decoder refuses); the default mode still refuses them, and says what they are.
TEST(ErrorReport, JpegKindsTheDefaultModeRefusesLoadInCompat) {
  if (std::system("command -v cjpeg > /dev/null 2>&1") != 0) GTEST_SKIP() << "cjpeg is needed";
  TempDir dir;
  const std::string ppm = dir.file("in.ppm");
  std::string picture = "P6\n24 16\n255\n";
  // Three bytes to a pixel, red and green wrapping at 256: pixel 300 has red 44 and green 132 (900
  // - 768). The varying colours make this a true colour picture, which cjpeg has to turn grey for
  // the second file.
  for (int i = 0; i < 24 * 16; ++i) picture += {static_cast<char>(i), static_cast<char>(i * 3), static_cast<char>(200)};
  dir.write("in.ppm", picture);
  for (const char* kind : {"progressive", "grayscale"}) {
    const std::string command = std::string("cjpeg -") + kind + " -outfile " + dir.file(std::string(kind) + ".jpg") + " " + ppm;
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // pcall lets the loop reach the second file after the first is refused. On failure its second
  // result is the error text, so "or image" prints the message in place of the size.
  dir.write("main.lua",
            "for _, name in ipairs({'progressive.jpg', 'grayscale.jpg'}) do\n"
            "  local ok, image = pcall(Image.load, name)\n"
            "  print(name, ok and image:width() .. ' x ' .. image:height() or image)\n"
            "end\n");
  ProgramOutputs defaultRun = runGame(dir, false);
  EXPECT_EQ(defaultRun.output,
            "progressive.jpg\tImage.load: Error loading image.\ngrayscale.jpg\tImage.load: Error loading image.\n");
  EXPECT_EQ(withoutHint(defaultRun.errors),
            "morvane: Image.load: cannot load \"progressive.jpg\": progressive JPEG: the default mode reads baseline "
            "files only\n"
            "morvane: Image.load: cannot load \"grayscale.jpg\": grey-scale JPEG: the default mode reads YCbCr files "
            "only\n");
  ProgramOutputs compatRun = runGame(dir, true);
  EXPECT_EQ(compatRun.output, "progressive.jpg\t24 x 16\ngrayscale.jpg\t24 x 16\n");
  EXPECT_EQ(compatRun.errors, "");
}
