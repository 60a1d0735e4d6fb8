// The hint that names compat = true after an error that the compatibility mode would avoid, seen
// through the headless runner: one line on standard error after the unchanged error line, and
// never in the compatibility mode. And every name that the compatibility modules register and the
// default mode lacks, each stopping a real default-mode state and named by the hint.
#include "host/compat_hint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "api/binding.h"
#include "api/failed_load.h"
#include "draw/surface.h"
#include "files/image_load.h"
#include "shared/compat_screen.h"
#include "shared/presentation.h"
#include "host/script_thread.h"
#include "shared/config.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the headless program on the game directory through -C, with standard input taken from
// /dev/null so that no game can wait for a terminal. Standard error goes to stderr.txt among the
// game's own files, which keeps it apart from the standard output that the tests compare whole.
ProgramOutputs runGame(const TempDir& dir) {
  return runProgramWithErrors(std::string(MORVANE_HEADLESS) + " -C " + dir.path.string() + " </dev/null",
                              dir.file("stderr.txt"));
}

// Standard error without the traceback and the failed loads' reasons that every error brings now,
// which have tests of their own: what is left is the hint.
std::string hintLines(const std::string& errors) {
  // What is kept stays byte for byte, newlines included, so comparing it with one hintLine also
  // fails on a second hint or on any other unexpected line.
  std::string kept;
  size_t start = 0;
  // Each pass takes one line with its newline, and a last line without one runs to the end of the
  // text. For "a\nb" the passes take "a\n" (0 to 2) and then "b" (2 to 3). The end is always past
  // the start, so the loop advances and line[0] below exists.
  while (start < errors.size()) {
    size_t end = errors.find('\n', start);
    end = end == std::string::npos ? errors.size() : end + 1;
    const std::string line = errors.substr(start, end - start);
    // The entries of a traceback start with a tab, its heading does not and is matched whole. The
    // rfind calls with position 0 are prefix tests: they look only at the start of the line.
    const bool report = line == "stack traceback:\n" || line[0] == '\t' ||
                        line.rfind("morvane: Image.load: ", 0) == 0 || line.rfind("morvane: Font.load: ", 0) == 0;
    if (!report) kept += line;
    start = end;
  }
  return kept;
}

// Builds the whole expected line, newline included, because hintLines keeps the newline.
std::string hintLine(const std::string& reason) {
  return "morvane: hint: this game may run with compat = true in morvane.lua (" + reason + ")\n";
}

using Files = std::vector<std::pair<std::string, std::string>>;

// The length is passed because the bytes include zeros: built from the bare pointer, the string
// would end at the first byte and be empty. It must also stay above kCases, which copies it while
// the objects of this file are initialised from top to bottom.
const std::string kTrueType("\x00\x01\x00\x00\x00\x0c\x00\x80", 8);

// One small game with its expected end in the default mode. The compatibility test runs the same
// games but ignores the expected error and reason.
struct Case {
  const char* name;
  // Written by makeGame in this order. A name ending in '/' makes a directory, so a directory
  // stands before the files inside it.
  Files files;
  const char* script;
  const char* error;   // the whole standard output
  const char* reason;  // the hint's reason, or null for no hint
  // The main script name put into morvane.lua. The script is stored as main.lua whatever this
  // says, so "Main.lua" gives a game whose main script differs from its file only in letter case.
  const char* index = "main.lua";
};

// The cases about letter case need a file system that tells cases apart; elsewhere the default
// mode would find the files and the expected errors would not come. In the two-line scripts the
// first line must succeed, since the error is expected at main.lua:2. To add a case, give the
// exact standard output, and a null reason where no hint may appear.
const Case kCases[] = {
    {"System function", {}, "System.quit()", "error: main.lua:1: attempt to call field 'quit' (a nil value)\n",
     "System.quit is a compatibility function"},
    {"System function in another spelling", {}, "System.setcpuspeed(333)",
     "error: main.lua:1: attempt to call field 'setcpuspeed' (a nil value)\n",
     "System.setcpuspeed is a compatibility function"},
    {"System dialog", {}, "System.showFPS()",
     "error: main.lua:1: attempt to call field 'showFPS' (a nil value)\n", "System.showFPS is a compatibility function"},
    {"System function in a spelling the compatibility mode does not register", {}, "System.SETCPUSPEED(333)",
     "error: main.lua:1: attempt to call field 'SETCPUSPEED' (a nil value)\n",
     "System.SETCPUSPEED is a compatibility function"},
    {"System clock", {}, "local hour = System.getTime(1)",
     "error: main.lua:1: attempt to call field 'getTime' (a nil value)\n", "System.getTime is a compatibility function"},
    {"System file action", {}, "System.removeFile('save.dat')",
     "error: main.lua:1: attempt to call field 'removeFile' (a nil value)\n",
     "System.removeFile is a compatibility function"},
    {"Controls function", {}, "local pad = Controls.readPeek()",
     "error: main.lua:1: attempt to call field 'readPeek' (a nil value)\n", "Controls.readPeek is a compatibility function"},
    {"Font function", {}, "local font = Font.createMonoSpaced()",
     "error: main.lua:1: attempt to call field 'createMonoSpaced' (a nil value)\n",
     "Font.createMonoSpaced is a compatibility function"},
    {"IntraFont module", {}, "local f = IntraFont.load('flash0:/font/ltn0.pgf')",
     "error: main.lua:1: attempt to index global 'IntraFont' (a nil value)\n", "IntraFont is a compatibility module"},
    {"another missing global", {}, "local f = Intra.load('x')",
     "error: main.lua:1: attempt to index global 'Intra' (a nil value)\n", nullptr},
    // Once an object of the class exists, a missing field is "loop in gettable", which names none.
    {"font method", {}, "local font = Font.load('font.mfont')\nfont:setPixelSizes(0, 12)",
     "error: main.lua:2: loop in gettable\n", "font:setPixelSizes is a compatibility function"},
    {"Font function after a load", {}, "local font = Font.load('font.mfont')\nlocal f = Font.createProportional()",
     "error: main.lua:2: loop in gettable\n", "Font.createProportional is a compatibility function"},
    {"Controls function after a read", {}, "local pad = Controls.read()\nif Controls.readPeek():cross() then end",
     "error: main.lua:2: loop in gettable\n", "Controls.readPeek is a compatibility function"},
    {"method of what Sound.load returned", {}, "local hit = Sound.load('hit.wav')\nhit:play()",
     "error: main.lua:2: attempt to call method 'play' (a nil value)\n",
     "sounds from Sound.load have methods such as play in the compatibility mode"},
    {"sound channel module", {}, "Mp3.load('song.mp3', 0)",
     "error: main.lua:1: attempt to index global 'Mp3' (a nil value)\n", "Mp3 is a compatibility module"},
    {"sound stream module", {}, "Mp3me.play()",
     "error: main.lua:1: attempt to index global 'Mp3me' (a nil value)\n", "Mp3me is a compatibility module"},
    {"network stand-in", {}, "Adhoc.init()",
     "error: main.lua:1: attempt to index global 'Adhoc' (a nil value)\n", "Adhoc is a compatibility module"},
    {"disc stand-in", {}, "if UMD.checkDisk() == 1 then end",
     "error: main.lua:1: attempt to index global 'UMD' (a nil value)\n", "UMD is a compatibility module"},
    {"Image.load in another letter case", {{"gfx/", ""}, {"gfx/0.PNG", "not read"}}, "Image.load('gfx/0.png')",
     "error: main.lua:1: Image.load: Error loading image.\n",
     "gfx/0.png is on disk as gfx/0.PNG, and the compatibility mode ignores letter case"},
    {"Font.load in another letter case", {{"Fonts/", ""}, {"Fonts/Big.mfont", "not read"}},
     "Font.load('fonts/big.mfont')", "error: main.lua:1: Font.load: Error loading font.\n",
     "fonts/big.mfont is on disk as Fonts/Big.mfont, and the compatibility mode ignores letter case"},
    {"TrueType font", {{"title.ttf", kTrueType}}, "Font.load('title.ttf')",
     "error: main.lua:1: Font.load: Error loading font.\n",
     "title.ttf is a TrueType or OpenType font, which the compatibility mode loads; morvane-font converts it"},
    {"OpenType font", {{"title.otf", "OTTO\x00\x0c"}}, "Font.load('title.otf')",
     "error: main.lua:1: Font.load: Error loading font.\n",
     "title.otf is a TrueType or OpenType font, which the compatibility mode loads; morvane-font converts it"},
    {"dofile in another letter case", {{"SYSTEME/", ""}, {"SYSTEME/Data.lua", "x = 1"}}, "dofile('systeme/data.lua')",
     "error: cannot open systeme/data.lua: No such file or directory\n",
     "systeme/data.lua is on disk as SYSTEME/Data.lua, and the compatibility mode ignores letter case"},
    {"io.open in another letter case", {{"Save/", ""}, {"Save/DATA.txt", "1"}},
     "local f = assert(io.open('save/data.txt'))", "error: main.lua:1: save/data.txt: No such file or directory\n",
     "save/data.txt is on disk as Save/DATA.txt, and the compatibility mode ignores letter case"},
    {"io.lines in another letter case", {{"Scores.txt", "1"}}, "for line in io.lines('scores.txt') do end",
     "error: main.lua:1: bad argument #1 to 'lines' (scores.txt: No such file or directory)\n",
     "scores.txt is on disk as Scores.txt, and the compatibility mode ignores letter case"},
    {"main script in another letter case", {}, "print('never')",
     "error: cannot open Main.lua: No such file or directory\n",
     "Main.lua is on disk as main.lua, and the compatibility mode ignores letter case", "Main.lua"},
    {"device path", {}, "Image.load('ms0:/PSP/GAME/MYGAME/title.png')",
     "error: main.lua:1: Image.load: Error loading image.\n",
     "ms0:/PSP/GAME/MYGAME/title.png is a console device path, which the compatibility mode maps"},
    // Errors the compatibility mode would not avoid.
    {"missing in every letter case", {}, "Image.load('absent.png')",
     "error: main.lua:1: Image.load: Error loading image.\n", nullptr},
    {"a file that is no font", {{"notes.mfont", "plain text"}}, "Font.load('notes.mfont')",
     "error: main.lua:1: Font.load: Error loading font.\n", nullptr},
    {"a field no mode has", {}, "System.frobnicate()",
     "error: main.lua:1: attempt to call field 'frobnicate' (a nil value)\n", nullptr},
    // Font's functions have one spelling each, as the compatibility mode registers them.
    {"a Font function in another letter case", {}, "local f = Font.createproportional()",
     "error: main.lua:1: attempt to call field 'createproportional' (a nil value)\n", nullptr},
    {"a missing field of a class that has no such function", {},
     "local pad = Controls.read()\nlocal peek = Controls.readPeekAll()", "error: main.lua:2: loop in gettable\n",
     nullptr},
    {"a plain error", {}, "error('boom')", "error: main.lua:1: boom\n", nullptr},
    {"a caught failed load before another error", {{"PIC.PNG", "x"}}, "pcall(Image.load, 'pic.png') error('later')",
     "error: main.lua:1: later\n", nullptr},
};

// Fills a fresh directory. For the first case in the compatibility mode morvane.lua reads:
// screen_res = 1 index = 'main.lua' compat = true. Lua needs no separator between these
// assignments. The value 1 selects the handheld mode, which the Controls cases depend on.
void makeGame(const TempDir& dir, const Case& c, bool compat) {
  dir.write("morvane.lua", std::string("screen_res = 1 index = '") + c.index + "'" + (compat ? " compat = true" : ""));
  dir.write("main.lua", c.script);
  // Every game gets the font, though only some scripts load it. copy_file fails when the target
  // exists, so a directory can be filled only once and a case must not list a font.mfont of its
  // own.
  std::filesystem::copy_file(MORVANE_SOURCE_DIR "/tests/leak/font.mfont", dir.path / "font.mfont");
  for (const auto& [name, contents] : c.files) {
    // back() needs a name that is not empty, so a case must not list an empty one.
    if (name.back() == '/') {
      std::filesystem::create_directories(dir.path / name);
    } else {
      dir.write(name, contents);
    }
  }
}

}  // namespace

// Every case must end with exit code 2, with or without a hint, so the hint changes neither the
// exit code nor the error line on standard output.
TEST(CompatHint, OneLineAfterTheErrorLineWhenCompatWouldAvoidTheError) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    makeGame(dir, c, false);
    ProgramOutputs run = runGame(dir);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, c.error);
    // A null reason expects an empty rest: apart from the traceback and the load reasons, nothing
    // may reach standard error.
    EXPECT_EQ(hintLines(run.errors), c.reason ? hintLine(c.reason) : "");
  }
}

// Runs the same games with compat = true. The search goes through the unfiltered standard error,
// so a hint with any reason, on any line, is found.
TEST(CompatHint, NeverInTheCompatibilityMode) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    makeGame(dir, c, true);
    ProgramOutputs run = runGame(dir);
    // The mode may run the game further or end it another way; it never hints at itself.
    EXPECT_EQ(run.errors.find("hint"), std::string::npos) << run.errors;
  }
}

namespace {

// One desktop mode stands for the others here; configuration files get this value from
// SCREEN.SCR_640.
constexpr int32_t kDesktopMode = 2;

// How a test line gets an object of each class the compatibility mode adds methods to.
struct MadeObject {
  // Compared with the owner of a method entry, so it must be the class name exactly as
  // compatOnlyNames gives it.
  const char* className;
  // A Lua expression that must succeed in the default mode, or the script would stop on its first
  // line before it uses the method. FONT is replaced with the quoted path of the test font.
  const char* make;
};
// When the compatibility mode adds methods to a further class, that class needs a row here:
// without one scriptUsing returns an empty script and the last test reports a failure.
const MadeObject kMadeObjects[] = {
    {"Font", "Font.load(FONT)"},   {"Image", "Image.createEmpty(1, 1)"}, {"Sound", "Sound.load('hit.wav')"},
    {"Controls", "Controls.read()"}, {"Color", "Color.new(0, 0, 0)"},     {"Timer", "Timer.new()"},
};

// A script whose second line uses the name as a game would, or empty when the test cannot make an
// object of its class.
std::string scriptUsing(const CompatOnlyName& entry, const std::string& fontFile) {
  switch (entry.kind) {
    // For Mp3 the second line is: local x = Mp3.load('x'). It stops at indexing the nil global, so
    // it does not matter whether the module has a load function.
    case CompatOnlyName::Module: return "local unused = 1\nlocal x = " + entry.name + ".load('x')";
    case CompatOnlyName::Function: return "local unused = 1\n" + entry.owner + "." + entry.name + "()";
    case CompatOnlyName::Method:
      for (const MadeObject& object : kMadeObjects) {
        if (entry.owner != object.className) continue;
        std::string make = object.make;
        const size_t font = make.find("FONT");
        // The search respects letter case, so in "Font.load(FONT)" it passes over the class name
        // and finds position 10, where 4 characters give way to the quoted path. The path is
        // needed because the script runs inside the test process, not in a game directory chosen
        // with -C.
        if (font != std::string::npos) make.replace(font, 4, "'" + fontFile + "'");
        return "local object = " + make + "\nobject:" + entry.name + "()";
      }
      // No row for the class: the caller turns the empty script into a failure rather than
      // skipping the name silently.
      return std::string();
  }
  return std::string();
}

// Spells out the wording a second time, independently of compatHintReason, so a change to the
// hint's text must be made here and in kCases as well.
std::string expectedReason(const CompatOnlyName& entry) {
  switch (entry.kind) {
    case CompatOnlyName::Module: return entry.name + " is a compatibility module";
    case CompatOnlyName::Function: return entry.owner + "." + entry.name + " is a compatibility function";
    case CompatOnlyName::Method: {
      // Sound has a wording of its own: the entry play gives "sounds from Sound.load have methods
      // such as play in the compatibility mode".
      if (entry.owner == "Sound") return "sounds from Sound.load have methods such as " + entry.name + " in the compatibility mode";
      std::string object = entry.owner;
      // Turns the capital into a small letter, 'F' - 'A' + 'a' being 'f', so Font with
      // setPixelSizes gives "font:setPixelSizes". This holds only for class names that start with
      // an ASCII capital. The generated scripts call their variable "object", so the expected text
      // follows the class and not the script's variable.
      object[0] = static_cast<char>(object[0] - 'A' + 'a');
      return object + ":" + entry.name + " is a compatibility function";
    }
  }
  return std::string();
}

// All three parts must match. Modules are looked up with an empty owner, and the spelling counts:
// "setcpuspeed" does not match an entry "setCpuSpeed".
bool hasName(const std::vector<CompatOnlyName>& names, CompatOnlyName::Kind kind, const char* owner, const char* name) {
  return std::any_of(names.begin(), names.end(), [&](const CompatOnlyName& entry) {
    return entry.kind == kind && entry.owner == owner && entry.name == name;
  });
}

// The default mode's error for the script, as the script thread gets it, and the failed load's name.
std::pair<std::string, std::string> defaultModeError(const std::string& file) {
  // Each script gets a new state, so objects made by an earlier one cannot change its error: a
  // missing field reads differently once an object of the class exists. If no state can be made,
  // the text "no state" is returned, which matches no reason and so fails the caller's comparison.
  lua_State* L = createScriptEnvironment();
  if (!L) return {"no state", ""};
  std::pair<std::string, std::string> error;
  // Loading and running both leave their message on top of the stack. A script that runs to its
  // end leaves the pair empty, which the caller treats as a failure.
  if (luaL_loadfile(L, file.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    // Both texts are copied into strings here, before lua_close frees the memory behind the
    // message.
    error = {lua_tostring(L, -1), lastFailedLoad(L)};
  }
  lua_close(L);
  return error;
}

}  // namespace

// Takes the names from compatOnlyNames itself, so a function newly registered for the
// compatibility mode is covered without a new case, in the handheld mode and in a desktop mode.
TEST(CompatHint, EveryNameOnlyTheCompatibilityModeRegistersIsHinted) {
  // The display mode is process-wide and is set for each pass of the loop, so the old value is
  // kept to be put back at the end.
  const int32_t savedMode = gHostConfig.displayMode;
  ASSERT_TRUE(initScreenState(480, 272));  // Image.createEmpty sizes images by the screen
  TempDir dir;
  const std::string fontFile = dir.file("font.mfont");
  std::filesystem::copy_file(MORVANE_SOURCE_DIR "/tests/leak/font.mfont", fontFile);
  // Controls is the handheld mode's, Input the desktop modes'.
  for (int32_t mode : {kHandheldMode, kDesktopMode}) {
    SCOPED_TRACE(mode == kHandheldMode ? "handheld mode" : "desktop mode");
    gHostConfig.displayMode = mode;
    // Both hooks must be read before compatOnlyNames is called, since that call is what could
    // change them.
    const JpegFallbackDecoder jpegFallback = gJpegFallback;
    const bool frameCounter = frameCounterInstalled();
    const std::vector<CompatOnlyName> names = compatOnlyNames();
    // Opening the compatibility modules sets process-wide hooks: the comparison leaves them as the
    // game that stopped in the default mode had them.
    EXPECT_EQ(gJpegFallback, jpegFallback);
    EXPECT_EQ(frameCounterInstalled(), frameCounter);
    // Some of each kind, so that a comparison that finds too little cannot pass the loop below.
    EXPECT_TRUE(hasName(names, CompatOnlyName::Module, "", "Mp3"));
    EXPECT_TRUE(hasName(names, CompatOnlyName::Module, "", "IntraFont"));
    EXPECT_TRUE(hasName(names, CompatOnlyName::Function, "System", "quit"));
    EXPECT_TRUE(hasName(names, CompatOnlyName::Function, "System", "setcpuspeed"));
    EXPECT_TRUE(hasName(names, CompatOnlyName::Function, "Font", "createProportional"));
    EXPECT_TRUE(hasName(names, CompatOnlyName::Method, "Font", "setPixelSizes"));
    EXPECT_TRUE(hasName(names, CompatOnlyName::Method, "Sound", "play"));
    // Expects the entry in the handheld mode and its absence in the desktop mode, so this one line
    // checks that the names follow the display mode.
    EXPECT_EQ(hasName(names, CompatOnlyName::Function, "Controls", "readPeek"), mode == kHandheldMode);
    // What both modes have is no such name, whatever the compatibility mode put in its place.
    EXPECT_FALSE(hasName(names, CompatOnlyName::Function, "Font", "load"));
    EXPECT_FALSE(hasName(names, CompatOnlyName::Function, "System", "sleep"));
    EXPECT_FALSE(hasName(names, CompatOnlyName::Module, "", "Music"));
    for (const CompatOnlyName& entry : names) {
      SCOPED_TRACE(entry.owner + " " + entry.name);
      const std::string script = scriptUsing(entry, fontFile);
      if (script.empty()) {
        // Goes on with the next name, so one run reports every class without a row in
        // kMadeObjects.
        ADD_FAILURE() << "no way to make an object of class " << entry.owner << " for its method";
        continue;
      }
      // Overwrites the previous script, while the font beside it stays for the whole test.
      const std::string file = dir.write("main.lua", script);
      const auto [message, failedLoad] = defaultModeError(file);
      // An empty message means that nothing stopped the script, so there is no error to hint at,
      // and the comparison below would be meaningless.
      ASSERT_FALSE(message.empty()) << "the default mode ran\n" << script;
      EXPECT_EQ(compatHintReason(message.c_str(), failedLoad.c_str()), expectedReason(entry)) << message;
    }
  }
  gHostConfig.displayMode = savedMode;
}
