// Starting a game folder by name, in both programs: a folder with morvane.lua runs it; a folder
// copied from a memory card runs the script its game starts at in the handheld mode with compat
// on; the command line's errors. The windowed program's cases here end before it needs a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/game_folder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs command in the shell with DISPLAY unset, standard error caught in a file of scratch.
ProgramOutputs runCapturing(const TempDir& scratch, const std::string& command) {
  // The error file is put beside the game folder, not in it, so the folder that the program
  // searches holds only the case's own files.
  return runProgramWithErrors("env -u DISPLAY " + command + " </dev/null", scratch.file("stderr.txt"));
}

using Files = std::vector<std::pair<std::string, std::string>>;

// Makes the files (a name ending in / makes a folder) in dir/game and returns that folder.
std::string makeGame(const TempDir& dir, const Files& files) {
  // The folder's name is fixed, so a second call with the same dir would add to the first game's
  // files. Each case therefore takes a new TempDir.
  const std::filesystem::path game = dir.path / "game";
  std::filesystem::create_directory(game);
  for (const auto& [name, contents] : files) {
    if (name.back() == '/') {
      // The contents given for a folder are ignored; cases pass an empty string.
      std::filesystem::create_directories(game / name);
    } else {
      // A name with a folder in it needs that folder earlier in the list, since opening the file
      // does not create it. The stream is a temporary, so the file is closed and complete by the
      // end of the statement, before the program starts.
      std::ofstream(game / name, std::ios::binary) << contents;
    }
  }
  return game.string();
}

// The %s is a mark that chosenLine replaces by hand; this is not used as a printf format.
const char kChosen[] = ": running %s in the handheld mode with compat on\n";

std::string chosenLine(const std::string& program, const std::string& folder, const std::string& script) {
  std::string tail = kChosen;
  // Replaced in the tail before the folder's path is joined on, so the search cannot meet a %s in
  // the path. With "main.lua" the tail becomes ": running main.lua in the handheld mode with
  // compat on".
  tail.replace(tail.find("%s"), 2, script);
  return program + ": no morvane.lua in " + folder + tail;
}

}  // namespace

TEST(GameFolder, HeadlessRunsTheConsoleMainScriptOfAFolderWithoutConfiguration) {
  // Each script prints its own name, so the output shows which one ran.
  struct Case {
    const char* name;
    Files files;
    // The name as it is spelled in the folder, since the program's message must show the file
    // found and not the name looked for.
    const char* chosen;
    const char* output = nullptr;  // when it is not the chosen name alone
  } cases[] = {
      {"upper-case main", {{"MAIN.LUA", "print('MAIN.LUA')"}}, "MAIN.LUA"},
      {"index before main", {{"main.lua", "print('main.lua')"}, {"index.lua", "print('index.lua')"}}, "index.lua"},
      {"script in mixed case", {{"Script.lua", "print('Script.lua')"}}, "Script.lua"},
      {"index in any case before main", {{"main.lua", "print('main.lua')"}, {"INDEX.LUA", "print('INDEX.LUA')"}},
       "INDEX.LUA"},
      {"script before main", {{"main.lua", "print('main.lua')"}, {"script.lua", "print('script.lua')"}},
       "script.lua"},
      {"exact spelling before a variant", {{"Index.lua", "print('Index.lua')"}, {"index.lua", "print('index.lua')"}},
       "index.lua"},
      {"first variant in byte order", {{"index.Lua", "print('index.Lua')"}, {"Index.lua", "print('Index.lua')"}},
       "Index.lua"},
      {"a folder is no script", {{"index.lua/", ""}, {"main.lua", "print('main.lua')"}}, "main.lua"},
      {"one other .lua file", {{"pong.lua", "print('pong.lua')"}, {"notes.txt", ""}, {"data.lua/", ""}}, "pong.lua"},
      {"one other in upper case", {{"GAME.lua", "print('GAME.lua')"}}, "GAME.lua"},
      {"script.lua that runs index.lua starts first",
       {{"index.lua", "print('index.lua')"}, {"script.lua", "print('script.lua')\ndofile(\"index.lua\")"}},
       "script.lua", "script.lua\nindex.lua\n"},
      {"a load names the file in any case",
       {{"Index.lua", "print('Index.lua')"}, {"main.lua", "print('main.lua') dofile('INDEX.LUA')"}}, "main.lua",
       "main.lua\nIndex.lua\n"},
      {"a load in a comment is no evidence",
       {{"index.lua", "print('index.lua')"}, {"script.lua", "print('script.lua') -- dofile('index.lua')"}},
       "index.lua"},
      {"each loads the other: the console's order",
       {{"index.lua", "print('index.lua') if false then dofile('script.lua') end"},
        {"script.lua", "if false then dofile('index.lua') end"}},
       "index.lua"},
      {"among other files, the one no other loads",
       {{"functions.lua", "function greet() print('pong.lua') end"},
        {"pong.lua", "require('functions') greet()"},
        {"MORVANE.LUA/", ""}},
       "pong.lua"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string game = makeGame(dir, c.files);
    ProgramOutputs run = runCapturing(dir, std::string(MORVANE_HEADLESS) + " -C " + game);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, c.output ? c.output : std::string(c.chosen) + "\n");
    // Compared whole, so the line naming the script must be the only one on standard error, even
    // where that script goes on to load others.
    EXPECT_EQ(run.errors, chosenLine("morvane-headless", game, c.chosen));
  }
}

TEST(GameFolder, AFolderWithoutConfigurationRunsHandheldWithCompatOn) {
  TempDir dir;
  // With compat off, the failing call below is followed by a hint line; with it on there is none
  // (and once System.quit exists, the call ends the game instead).
  const std::string game = makeGame(
      dir, {{"main.lua", "print(screen:width(), screen:height(), Controls ~= nil, Input) System.quit()"}});
  ProgramOutputs run = runCapturing(dir, std::string(MORVANE_HEADLESS) + " -C " + game);
  // Only the first line is compared, because what follows depends on whether System.quit exists.
  // The + 1 keeps the line break; with no line break at all npos + 1 is 0, and the empty string
  // fails the comparison.
  EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1), "480\t272\ttrue\tnil\n");
  EXPECT_EQ(run.errors, chosenLine("morvane-headless", game, "main.lua"));
}

TEST(GameFolder, AConfigurationInTheFolderIsRunAsSpecified) {
  TempDir dir;
  // main.lua is there to be passed over: the configuration's index must win over the names a plain
  // folder is searched for. Opening data.txt by its bare name works only if the game's folder is
  // where files are looked up, although the test starts the program elsewhere.
  const std::string game = makeGame(dir, {{"morvane.lua", "screen_res = 2 index = 'game.lua'"},
                                          {"game.lua", "print(screen:width(), io.open('data.txt'):read('*l'))"},
                                          {"data.txt", "from the folder\n"},
                                          {"main.lua", "print('main.lua')"}});
  ProgramOutputs run = runCapturing(dir, std::string(MORVANE_HEADLESS) + " -C " + game);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "640\tfrom the folder\n");
  // Empty also means that no line about a chosen script appears when the folder has a
  // configuration.
  EXPECT_EQ(run.errors, "");
}

TEST(GameFolder, WithoutAFolderNamedAMissingConfigurationStaysAnError) {
  TempDir dir;
  const std::string game = makeGame(dir, {{"main.lua", "print('main.lua')"}});
  // env starts a program and cannot run cd itself, so a shell is put between them; exec then lets
  // the runner take that shell's place. The single quotes mean that the path must hold none.
  ProgramOutputs run = runCapturing(dir, "sh -c 'cd " + game + " && exec " + MORVANE_HEADLESS + "'");
  EXPECT_EQ(run.exitCode, 1);
  // The same main.lua would be run if the folder were named with -C. Here it must not be, and the
  // message goes to standard output, not standard error.
  EXPECT_EQ(run.output, "error: cannot open morvane.lua: No such file or directory\n");
  EXPECT_EQ(run.errors, "");
}

// Started in a card copy the way a configured game is started, the windowed program fails as it
// always did, and one more line tells how to play the folder. The configuration pass fails before
// any display is needed.
TEST(GameFolder, WindowedInACardCopyWithoutAFolderNamedSaysHowToPlayIt) {
  const std::string missing = "error: cannot open morvane.lua: No such file or directory\n";
  const std::string hint = "morvane: hint: this folder holds %s and no morvane.lua: 'morvane .' plays it as a memory card copy\n";
  struct Case {
    const char* name;
    Files files;
    // Only the start of the output, so that the broken morvane.lua can be recognised by
    // "morvane.lua:1:" without fixing the wording of Lua's syntax message.
    std::string output;
    const char* script;  // named by the hint; null: no hint
  } cases[] = {
      {"index.lua", {{"index.lua", ""}}, missing, "index.lua"},
      {"a main script in another letter case", {{"MAIN.LUA", ""}, {"notes.txt", ""}}, missing, "MAIN.LUA"},
      {"the script the card copy would run", {{"main.lua", ""}, {"Script.lua", ""}}, missing, "Script.lua"},
      {"a lone script of another name", {{"pong.lua", ""}, {"index.lua/", ""}}, missing, "pong.lua"},
      {"nothing to run", {{"notes.txt", ""}, {"index.lua/", ""}}, missing, nullptr},
      {"two scripts, neither loading the other", {{"a.lua", ""}, {"b.lua", ""}}, missing, nullptr},
      {"a broken morvane.lua beside index.lua", {{"morvane.lua", "index ="}, {"index.lua", ""}},
       "error: morvane.lua:1:", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string game = makeGame(dir, c.files);
    ProgramOutputs run = runCapturing(dir, "sh -c 'cd " + game + " && exec " + MORVANE_WINDOWED + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.substr(0, c.output.size()), c.output);
    std::string errors;
    // With no script to name, errors stays empty and standard error must be empty too: the hint
    // may not appear when the folder has nothing to run, leaves the choice open, or has a
    // morvane.lua that fails.
    if (c.script) {
      errors = hint;
      errors.replace(errors.find("%s"), 2, c.script);
    }
    EXPECT_EQ(run.errors, errors);
  }
}

TEST(GameFolder, AFolderWithNothingToRunFailsWithOneLine) {
  const std::string none = ": no morvane.lua, index.lua, script.lua or main.lua";
  // Built on none, so the second message is the first with the candidates added. They are listed
  // by name, not in the order the files were made: b.lua is written before a.lua in both cases. In
  // the first, c.lua loads b.lua, which leaves a.lua and c.lua; in the second each file is loaded
  // by the other, so both remain.
  const std::string several = none + ", and more than one .lua file that could start it: ";
  struct Case {
    const char* name;
    Files files;
    std::string reason;
  } cases[] = {
      {"no .lua file", {{"notes.txt", "print('other')"}, {"main.lua/", ""}}, none},
      {"two that load nothing", {{"b.lua", "print('b')"}, {"a.lua", "print('a')"}, {"c.lua", "dofile('b.lua')"}},
       several + "a.lua, c.lua"},
      {"each loaded by the other", {{"b.lua", "dofile('a.lua')"}, {"a.lua", "require 'b'"}},
       several + "a.lua, b.lua"},
  };
  // The headless runner takes the folder after -C and the windowed one takes it bare. The name is
  // what each program puts in front of its messages.
  struct Program { const char* command; const char* name; } programs[] = {
      {MORVANE_HEADLESS " -C", "morvane-headless"},
      {MORVANE_WINDOWED, "morvane"},
  };
  for (const Case& c : cases) {
    for (const Program& program : programs) {
      SCOPED_TRACE(std::string(c.name) + ", " + program.name);
      TempDir dir;
      const std::string game = makeGame(dir, c.files);
      ProgramOutputs run = runCapturing(dir, std::string(program.command) + " " + game);
      EXPECT_EQ(run.exitCode, 1);
      // The scripts would print their names, so empty output shows that none was tried.
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(run.errors, std::string(program.name) + ": nothing to run in " + game + c.reason + "\n");
    }
  }
}

// What counts as a script loading a file by name.
TEST(GameFolder, NamesLoadedByAScript) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* text;
    // In order of appearance, in lower case, without folders or device, and with .lua added to
    // what require names. In the "escapes" case the Lua string reads sub\e".lua once its escapes
    // are undone; the backslash counts as a separator, which leaves e".lua.
    Names loaded;
  } cases[] = {
      {"dofile and loadfile", "dofile('Index.lua') local f = loadfile(\"GAME.LUA\")", {"index.lua", "game.lua"}},
      {"without parentheses", "dofile \"a.lua\" require'lib'", {"a.lua", "lib.lua"}},
      {"require with .lua given", "require('Lib.LUA')", {"lib.lua"}},
      {"a device path by its last part", "dofile(\"ms0:/PSP/GAME/Pong/pong.lua\") dofile('ms0:other.lua')",
       {"pong.lua", "other.lua"}},
      {"a folder joined to the name", "dofile(System.currentDirectory() .. \"/lib/\" .. 'x.lua')", {"x.lua"}},
      {"a long string", "dofile([==[long.lua]==])", {"long.lua"}},
      {"escapes", "dofile(\"sub\\\\e\\\".lua\")", {"e\".lua"}},
      {"no name", "dofile(name) require(modules[1])", {}},
      {"comments", "-- dofile('a.lua')\n--[[ dofile('b.lua') ]] --[=[ require 'c' ]=] dofile('d.lua')", {"d.lua"}},
      {"inside a string", "print(\"dofile('a.lua')\", [[require 'b']]) s = 'loadfile(\"c.lua\")'", {}},
      {"other names", "mydofile('a.lua') dofile_('b.lua') x.dofilex('c.lua')", {}},
      {"unclosed", "dofile('a.lua' .. [[", {"a.lua"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(namesLoadedByScript(c.text), c.loaded);
  }
}

// No display is set for these: the arguments are checked before GLUT opens one.
TEST(GameFolder, WindowedCommandLineErrorsAndHelp) {
  TempDir dir;
  // The one file serves as a path that exists but is not a folder.
  const std::string game = makeGame(dir, {{"notes.txt", ""}});
  const std::string windowed = MORVANE_WINDOWED;
  struct Case {
    const char* name;
    std::string arguments;
    // A command line that cannot be used ends with 64, which sets it apart from the 1 of a folder
    // with nothing to run.
    int exitCode;
    std::string errors;
  } cases[] = {
      {"unknown option", "--no-such-option", 64, "morvane: unknown option: --no-such-option (try --help)\n"},
      {"missing folder", dir.file("absent"), 64, "morvane: not a folder: " + dir.file("absent") + " (try --help)\n"},
      {"a file", game + "/notes.txt", 64, "morvane: not a folder: " + game + "/notes.txt (try --help)\n"},
      {"two folders", game + " " + game, 64, "morvane: more than one game folder: " + game + " (try --help)\n"},
      {"GLUT's option values are not folders", "-display nowhere:0 -geometry 10x10+0+0 -sync --no-such-option", 64,
       "morvane: unknown option: --no-such-option (try --help)\n"},
  };
  // In the GLUT case the values "nowhere:0" and "10x10+0+0" must be skipped with their options, or
  // the first of them would be reported as not a folder. -sync takes no value, so the argument
  // after it is still checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramOutputs run = runCapturing(dir, windowed + " " + c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, c.errors);
  }
  // The last form names a display that cannot be opened, so help must be printed before any
  // attempt to open it.
  for (const char* help : {"--help", "-h", "-display nowhere:0 --help"}) {
    SCOPED_TRACE(help);
    ProgramOutputs run = runCapturing(dir, windowed + " " + help);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("usage: morvane [DIR] [GLUT options]\n", 0), 0u) << run.output;
    // The usage line is fixed exactly, but of the rest only these two words are required, so the
    // help text can be reworded freely around them.
    EXPECT_NE(run.output.find("index.lua"), std::string::npos);
    EXPECT_NE(run.output.find("compat"), std::string::npos);
    EXPECT_EQ(run.errors, "");
  }
}
