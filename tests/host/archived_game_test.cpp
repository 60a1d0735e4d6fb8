// Games played from zip archives by both programs: installed into the card folder's PSP/GAME and
// run from there like the folder they came from; what the game writes stays on the card and the
// archive is never changed; a new version of the archive refreshes what the game left alone;
// hostile archives are refused with one line before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/picture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#if MORVANE_HAVE_LIBZIP

#include "support/zip_maker.h"

namespace {

std::string sourceFile(const std::string& relative) { return std::string(MORVANE_SOURCE_DIR) + "/" + relative; }

std::string stagedExample(const char* name) {
  return (std::filesystem::path(MORVANE_HEADLESS).parent_path() / name).string();
}

// Every file below folder, named below top (empty: at the archive's top).
std::vector<ZipItem> folderItems(const std::filesystem::path& folder, const std::string& top) {
  std::vector<ZipItem> items;
  TempDir reader;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = (top.empty() ? "" : top + "/") + std::filesystem::relative(entry.path(), folder).string();
    if (entry.is_directory()) {
      items.push_back({name + "/", ""});
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      items.push_back({name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
  }
  return items;
}

// Runs the headless runner with the card folder under data; standard error caught apart.
ProgramOutputs runHeadless(const TempDir& data, const std::string& arguments) {
  return runProgramWithErrors("env -u DISPLAY XDG_DATA_HOME=" + data.path.string() + " " + MORVANE_HEADLESS + " " +
                                  arguments + " </dev/null",
                              data.file("stderr.txt"));
}

std::string cardGames(const TempDir& data) { return data.file("morvane/card/PSP/GAME"); }

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

}  // namespace

// The same game, input and frame count give the same picture from the zip as from the folder: a
// configured game zipped flat, and a card copy zipped as its folder.
TEST(ArchivedGame, PlaysAsItsFolderDoes) {
  struct Case {
    const char* example;
    const char* input;
    int frames;
    bool zippedAsFolder;
    const char* chosen;  // the card copy's line that says what runs, after "no morvane.lua in"
  } cases[] = {
      {"demo", "demo_win.input", 1100, false, nullptr},
      {"highcard", "highcard_win.input", 260, true, "running Index.lua in the handheld mode with compat on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    TempDir fromFolder, fromZip;
    const std::string zip = fromZip.write(std::string(c.example) + ".zip",
                                          zipBytes(folderItems(stagedExample(c.example), c.zippedAsFolder ? c.example : "")));
    const std::string options = " --input " + sourceFile(std::string("tests/examples/") + c.input) +
                                " --virtual-clock --reading-step 0 --timeout 60 --frames " + std::to_string(c.frames);
    ProgramOutputs folderRun =
        runHeadless(fromFolder, "-C " + stagedExample(c.example) + options + " --shot " + fromFolder.file("shot.png"));
    ProgramOutputs zipRun = runHeadless(fromZip, "-C " + zip + options + " --shot " + fromZip.file("shot.png"));
    ASSERT_EQ(folderRun.exitCode, 0) << folderRun.errors;
    ASSERT_EQ(zipRun.exitCode, 0) << zipRun.errors;
    Picture folderPicture, zipPicture;
    ASSERT_TRUE(readPng(fromFolder.file("shot.png"), &folderPicture));
    ASSERT_TRUE(readPng(fromZip.file("shot.png"), &zipPicture));
    EXPECT_EQ(zipPicture.width, folderPicture.width);
    EXPECT_TRUE(zipPicture.pixels == folderPicture.pixels) << "the pictures differ";
    const std::string installed = cardGames(fromZip) + "/" + c.example;
    std::string expected = "morvane-headless: installed " + zip + " into " + installed + "\n";
    if (c.chosen) expected += "morvane-headless: no morvane.lua in " + zip + ": " + c.chosen + "\n";
    EXPECT_EQ(zipRun.errors.substr(0, expected.size()), expected);
    EXPECT_TRUE(std::filesystem::is_regular_file(installed + "/.morvane-archive"));
    // Played again, it is installed already: nothing is said about it.
    zipRun = runHeadless(fromZip, "-C " + zip + options);
    EXPECT_EQ(zipRun.exitCode, 0);
    EXPECT_EQ(zipRun.errors.find("installed"), std::string::npos) << zipRun.errors;
  }
}

// What a game writes, into its own folder or elsewhere on the card, lands in the card folder, is
// there for the next run, and never reaches the archive.
TEST(ArchivedGame, WhatTheGameWritesStaysOnTheCard) {
  const char kWrites[] =
      "local function read(name) local f = io.open(name) if not f then return '' end"
      "  local text = f:read('*a') f:close() return text end\n"
      "print('before: ' .. read(%s) .. ',' .. read('own.txt'))\n"
      "local f = assert(io.open(%s, 'a')) f:write('c') f:close()\n"
      "f = assert(io.open('own.txt', 'a')) f:write('o') f:close()\n";
  auto script = [&](const char* cardName) {
    std::string text = kWrites;
    for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, cardName);
    return text;
  };
  struct Case {
    const char* name;
    std::vector<ZipItem> items;
    const char* cardFile;  // where the card write lands, below the card folder
  } cases[] = {
      {"a card copy", {{"Saver/", ""}, {"Saver/index.lua", script("'ms0:/saved.txt'")}}, "saved.txt"},
      {"a configured game", {{"morvane.lua", "screen_res = 1 index = 'main.lua'"}, {"main.lua", script("'saved.txt'")}},
       "PSP/GAME/Saver/saved.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir data;
    const std::string zip = data.write("Saver.zip", zipBytes(c.items));
    const std::string bytes = data.read("Saver.zip");
    for (const char* expected : {"before: ,\n", "before: c,o\n"}) {
      ProgramOutputs run = runHeadless(data, "-C " + zip + " --frames 10");
      EXPECT_EQ(run.exitCode, 0) << run.errors;
      EXPECT_EQ(run.output, expected);
    }
    EXPECT_EQ(data.read(std::string("morvane/card/") + c.cardFile), "cc");
    EXPECT_EQ(data.read("morvane/card/PSP/GAME/Saver/own.txt"), "oo");
    EXPECT_EQ(data.read("Saver.zip"), bytes);
  }
}

// A new version of the archive: its changed entries reach the card, but a file that the game
// rewrote is the game's.
TEST(ArchivedGame, ANewVersionRefreshesWhatTheGameLeftAlone) {
  TempDir data;
  const char kMain[] =
      "print('%s', io.open('level.txt'):read('*a'), io.open('notes.txt'):read('*a'))\n"
      "local f = io.open('notes.txt', 'w') f:write('the game\\'s') f:close()\n";
  auto version = [&](const char* name, const char* level, const char* notes) {
    std::string main = kMain;
    main.replace(main.find("%s"), 2, name);
    return zipBytes({{"morvane.lua", "screen_res = 1 index = 'main.lua'"},
                     {"main.lua", main},
                     {"level.txt", level},
                     {"notes.txt", notes}});
  };
  const std::string zip = data.write("game.zip", version("v1", "L1", "archive v1"));
  ProgramOutputs run = runHeadless(data, "-C " + zip);
  EXPECT_EQ(run.output, "v1\tL1\tarchive v1\n");
  data.write("game.zip", version("v2", "L2", "archive v2"));
  run = runHeadless(data, "-C " + zip);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, "v2\tL2\tthe game's\n");
  EXPECT_EQ(run.errors, "");
}

// Refused with one line and exit code 1, by either program, before anything is written: no card
// folder appears. The window's program refuses before it needs a display.
TEST(ArchivedGame, HostileArchivesAreRefusedWithOneLine) {
  std::string encrypted = zipBytes({{"main.lua", "print(1)"}});
  setZipFlags(&encrypted, 0, 1);
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"climbs out", zipBytes({{"main.lua", "print(1)"}, {"../../evil.lua", "x"}}),
       "entry '../../evil.lua' climbs out of its folder with '..'"},
      {"absolute", zipBytes({{"/tmp/evil.lua", "x"}}), "entry '/tmp/evil.lua' has an absolute name"},
      {"a link", zipBytes({{"main.lua", "/etc/passwd", S_IFLNK | 0777}}), "entry 'main.lua' is a symbolic link"},
      {"encrypted", encrypted, "entry 'main.lua' is encrypted"},
      {"a bomb", zipBytes({{"main.lua", std::string(8 << 20, ' ')}}), "entry 'main.lua' is compressed more than 1000 to 1"},
      {"not a zip", "just text", "not a zip archive that can be read: Not a zip archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* program : {"morvane-headless", "morvane"}) {
      SCOPED_TRACE(program);
      TempDir data;
      const std::string zip = data.write("game.zip", c.bytes);
      const std::string command = std::string(program) == "morvane" ? std::string(MORVANE_WINDOWED) + " " + zip
                                                                     : std::string(MORVANE_HEADLESS) + " -C " + zip;
      ProgramOutputs run = runProgramWithErrors(
          "env -u DISPLAY XDG_DATA_HOME=" + data.file("data") + " " + command + " </dev/null", data.file("stderr.txt"));
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.errors, std::string(program) + ": cannot play " + zip + ": " + c.reason + "\n");
      EXPECT_FALSE(std::filesystem::exists(data.file("data")));
      EXPECT_EQ(data.read("game.zip"), c.bytes);
    }
  }
}

// Which names are archives: .zip in any letter case, and only a file; a folder so named is a folder.
TEST(ArchivedGame, AnArchiveIsAFileNamedZipInAnyCase) {
  TempDir data;
  const std::string game = zipBytes({{"main.lua", "print('from the zip')"}});
  const std::string upper = data.write("Upper.ZIP", game);
  ProgramOutputs run = runHeadless(data, "-C " + upper);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, "from the zip\n");
  EXPECT_TRUE(std::filesystem::exists(cardGames(data) + "/Upper/main.lua"));

  std::filesystem::create_directory(data.path / "folder.zip");
  data.write("folder.zip/main.lua", "print('from the folder')");
  run = runHeadless(data, "-C " + data.file("folder.zip"));
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, "from the folder\n");
  EXPECT_FALSE(std::filesystem::exists(cardGames(data) + "/folder"));

  // A game installed by one program is the same game for the other, which says nothing more.
  run = runProgramWithErrors("env -u DISPLAY XDG_DATA_HOME=" + data.path.string() + " " + MORVANE_WINDOWED + " " + upper +
                                 " </dev/null",
                             data.file("stderr.txt"));
  EXPECT_EQ(firstLine(run.errors), "morvane: no morvane.lua in " + upper + ": running main.lua in the handheld mode with compat on\n");

  // With no card folder to install into.
  run = runProgramWithErrors(std::string("env -u DISPLAY -u XDG_DATA_HOME -u HOME ") + MORVANE_HEADLESS + " -C " + upper +
                                 " </dev/null",
                             data.file("stderr.txt"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors, "morvane-headless: cannot play " + upper +
                            ": no card folder to install it into (neither XDG_DATA_HOME nor HOME is an absolute folder)\n");
}

#endif
