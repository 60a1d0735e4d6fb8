// The example games played end to end: each runs from its staged folder in the build directory with
// recorded presses, must end without a script error, and its last picture must equal the stored one.
// The recordings were made on a virtual clock that only sleeps moved (--reading-step 0); replayed on
// one that readings move too, the games' clocks drift from their frames and the rounds end otherwise.
// A run whose picture differs leaves it in the build's tests folder as examples-actual-NAME.png;
// when a change to a game is meant, look at it and copy it over tests/expected/NAME.png.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devices/sound_device.h"
#include "support/picture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// The build stages each example beside the programs (build/demo, build/paint, build/highcard).
std::string stagedExample(const char* name) {
  return (std::filesystem::path(MORVANE_HEADLESS).parent_path() / name).string();
}

std::string sourceFile(const std::string& relative) { return std::string(MORVANE_SOURCE_DIR) + "/" + relative; }

// The whole file; empty when it cannot be read.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Examples, RecordedGamesEndWithTheStoredPicture) {
  struct Case {
    const char* name;      // also the stored picture's name
    const char* example;
    const char* input;
    long frames;           // -1: the game must end by itself
    const char* traced;    // a line the game writes to the debug output, or empty
    const char* saved;     // the memory card file after the run, "absent" for none; null: not looked at
  } cases[] = {
      {"demo_win", "demo", "demo_win.input", 3000, "Star Catcher: round won, score 12, lives 2\n", nullptr},
      {"demo_play", "demo", "demo_win.input", 1100, "", nullptr},
      {"demo_lose", "demo", "demo_lose.input", 4200, "Star Catcher: round lost, score 3, lives 2\n", nullptr},
      {"demo_pause", "demo", "demo_pause.input", 1000, "", nullptr},
      {"demo_quit", "demo", "demo_quit.input", -1, "", nullptr},
      {"paint", "paint", "paint.input", -1, "", nullptr},
      // A folder from the memory card: no morvane.lua, so the compatibility mode is on. The best run
      // goes to ms0:/highcard.txt, the card folder under XDG_DATA_HOME; System.quit ends with 0.
      {"highcard_round", "highcard", "highcard_win.input", 260, "", "absent"},
      {"highcard_quit", "highcard", "highcard_win.input", -1, "", "7\n"},
      {"highcard_lose", "highcard", "highcard_lose.input", 200, "", "absent"},
      // Another card copy, drawing with a TrueType file of its own, the built-in faces and IntraFont.
      {"fontgarden_faces", "fontgarden", "fontgarden.input", 50, "", nullptr},
      {"fontgarden_styles", "fontgarden", "fontgarden.input", 100, "", nullptr},
      {"fontgarden_quit", "fontgarden", "fontgarden.input", -1, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string shot = dir.file("shot.png");
    std::string command = "XDG_DATA_HOME=" + dir.path.string() + " " + MORVANE_HEADLESS + " -C " + stagedExample(c.example) + " --input " +
                          sourceFile(std::string("tests/examples/") + c.input) +
                          " --virtual-clock --reading-step 0 --timeout 60 --shot " + shot;
    if (c.frames >= 0) command += " --frames " + std::to_string(c.frames);
    // The debug output (input events and the game's Trace lines) is what the check reads.
    ProgramResult result = runProgram(command + " 2>&1");
    ASSERT_EQ(result.exitCode, 0) << result.output.substr(result.output.size() > 2000 ? result.output.size() - 2000 : 0);
    if (c.traced[0] != '\0') {
      EXPECT_NE(result.output.find(c.traced), std::string::npos) << "missing: " << c.traced;
    }

    if (c.saved) {
      const char card[] = "morvane/card/highcard.txt";
      if (std::string(c.saved) == "absent") {
        EXPECT_FALSE(std::filesystem::exists(dir.path / card)) << card;
      } else {
        EXPECT_EQ(dir.read(card), c.saved);
      }
    }

    Picture expected, actual;
    std::string expectedName = sourceFile(std::string("tests/expected/") + c.name + ".png");
    ASSERT_TRUE(readPng(expectedName, &expected)) << "cannot read " << expectedName;
    ASSERT_TRUE(readPng(shot, &actual)) << "the run wrote no picture";
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    size_t differing = 0;
    for (size_t i = 0; i < expected.pixels.size(); ++i) differing += actual.pixels[i] != expected.pixels[i];
    if (differing != 0) {
      std::string kept = std::string("examples-actual-") + c.name + ".png";
      std::filesystem::copy_file(shot, kept, std::filesystem::copy_options::overwrite_existing);
      ADD_FAILURE() << differing << " of " << expected.pixels.size() << " pixels differ from " << expectedName
                    << "; this run's picture: " << std::filesystem::absolute(kept).string();
    }
  }
}

// High Card plays its tune from the start and a card flip at each guess, heard in what SDL's disk
// driver wrote. Played in real time (the driver writes at that pace): 300 presentations at 60 Hz,
// with guesses after 30, 120 and 210. The tune is a quiet square wave that never stops; a flip
// adds a loud burst on top.
TEST(Examples, HighCardPlaysItsTuneAndAFlipAtEachGuess) {
  if (chooseSoundDevice() == &kSilentSoundDevice) GTEST_SKIP() << "no sound in this build";
  TempDir dir;
  const std::string command = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + dir.file("output.raw") +
                              " XDG_DATA_HOME=" + dir.path.string() + " " + MORVANE_HEADLESS + " -C " +
                              stagedExample("highcard") + " --input " + sourceFile("tests/examples/highcard_win.input") +
                              " --frames 300 --timeout 60";
  ProgramResult result = runProgram(command + " 2>&1");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string output = dir.read("output.raw");
  constexpr size_t kWindowFrames = 44100 / 10;
  std::vector<int> peaks;  // the loudest sample of each 100 ms window
  for (size_t start = 0; start + kWindowFrames * 4 <= output.size(); start += kWindowFrames * 4) {
    int peak = 0;
    for (size_t at = start; at < start + kWindowFrames * 4; at += 2) {
      int16_t sample;
      std::memcpy(&sample, output.data() + at, 2);
      peak = std::max(peak, std::abs(int{sample}));
    }
    peaks.push_back(peak);
  }
  ASSERT_GE(peaks.size(), 20u) << "less than two seconds of output";
  int quiet = peaks[0];
  for (int peak : peaks) quiet = std::min(quiet, peak);
  EXPECT_GT(quiet, 1000) << "a window without the tune";
  int bursts = 0;
  for (size_t i = 0; i < peaks.size(); ++i) {
    if (peaks[i] > 2 * quiet && (i == 0 || peaks[i - 1] <= 2 * quiet)) ++bursts;
  }
  EXPECT_EQ(bursts, 3) << "flips heard";
}

// An install holds everything a player needs, and the installed demo runs from where it landed.
TEST(Examples, InstallPutsProgramsFontsExamplesAndManualPagesInPlace) {
  TempDir prefix;
  std::string buildDir = std::filesystem::path(MORVANE_HEADLESS).parent_path().string();
  ProgramResult install = runProgram("cmake --install " + buildDir + " --prefix " + prefix.path.string() + " 2>&1");
  ASSERT_EQ(install.exitCode, 0) << install.output;
  const char* files[] = {
      "bin/morvane",
      "bin/morvane-headless",
      "bin/morvane-font",
      "share/morvane/fonts/dejavu-sans-12.mfont",
      "share/morvane/fonts/dejavu-sans-16.mfont",
      "share/morvane/examples/demo/morvane.lua",
      "share/morvane/examples/demo/main.lua",
      "share/morvane/examples/demo/background.jpg",
      "share/morvane/examples/demo/star.png",
      "share/morvane/examples/paint/main.lua",
      "share/morvane/examples/highcard/Index.lua",
      "share/morvane/examples/highcard/LIB/util.lua",
      "share/morvane/examples/highcard/TITLE.PNG",
      "share/morvane/examples/fontgarden/index.lua",
      "share/morvane/examples/fontgarden/FONTS/Garden.ttf",
      "share/morvane/fonts/DejaVuSans.ttf",
      "share/morvane/fonts/DejaVuSansMono.ttf",
      "share/morvane/fonts/DejaVuSerif-BoldItalic.ttf",
      "share/man/man1/morvane.1",
      "share/man/man1/morvane-headless.1",
      "share/man/man1/morvane-font.1",
      "share/doc/morvane/GUIDE.md",
  };
  for (const char* file : files) EXPECT_TRUE(std::filesystem::exists(prefix.path / file)) << file;

  ProgramResult run = runProgram((prefix.path / "bin/morvane-headless").string() + " -C " +
                                 (prefix.path / "share/morvane/examples/demo").string() +
                                 " --virtual-clock --frames 50 --timeout 60 2>&1");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The installed programs find the installed faces: without them the built-in fonts fail to load.
  ProgramResult faces = runProgram((prefix.path / "bin/morvane-headless").string() + " -C " +
                                   (prefix.path / "share/morvane/examples/fontgarden").string() +
                                   " --virtual-clock --frames 10 --timeout 60 2>&1");
  EXPECT_EQ(faces.exitCode, 0) << faces.output;
}

// The install takes each game's files as the build made them, never whatever lies in the folders
// where users play them: screenshots taken there with F12, a file a game wrote, a folder of one's
// own. What lands in each installed example is exactly the game.
TEST(Examples, InstallLeavesOutWhatLiesInThePlayedFolders) {
  const std::filesystem::path build = std::filesystem::path(MORVANE_HEADLESS).parent_path();
  const char* strays[] = {"demo/screenshot-20261216-101500.png", "highcard/LEVELS/notes.txt", "paint/mine/"};
  // Removes the strays however the test ends: the folders are the build's.
  struct Cleanup {
    std::vector<std::filesystem::path> paths;
    ~Cleanup() {
      for (const auto& path : paths) std::filesystem::remove_all(path);
    }
  } cleanup;
  for (const std::string stray : strays) {
    const std::filesystem::path path = build / stray;
    ASSERT_FALSE(std::filesystem::exists(path)) << path << " was there before the test";
    cleanup.paths.push_back(path);
    if (stray.back() == '/') {
      std::filesystem::create_directories(path);
      std::ofstream(path / "drawing.png") << "not the game's";
    } else {
      std::ofstream(path) << "not the game's";
    }
  }

  TempDir prefix;
  ProgramResult install = runProgram("cmake --install " + build.string() + " --prefix " + prefix.path.string() + " 2>&1");
  ASSERT_EQ(install.exitCode, 0) << install.output;
  const std::filesystem::path examples = prefix.path / "share/morvane/examples";
  std::vector<std::string> installed;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(examples)) {
    installed.push_back(entry.path().lexically_relative(examples).string() + (entry.is_directory() ? "/" : ""));
  }
  std::sort(installed.begin(), installed.end());
  const std::vector<std::string> expected = {
      "demo/",
      "demo/background.jpg",
      "demo/catcher.png",
      "demo/dejavu-sans-12.mfont",
      "demo/dejavu-sans-16.mfont",
      "demo/heart.png",
      "demo/main.lua",
      "demo/morvane.lua",
      "demo/rock.png",
      "demo/star.png",
      "fontgarden/",
      "fontgarden/FONTS/",
      "fontgarden/FONTS/Garden.ttf",
      "fontgarden/index.lua",
      "highcard/",
      "highcard/Index.lua",
      "highcard/LEVELS/",
      "highcard/LEVELS/Easy.txt",
      "highcard/LEVELS/hard.TXT",
      "highcard/LIB/",
      "highcard/LIB/util.lua",
      "highcard/SOUNDS/",
      "highcard/SOUNDS/Flip.WAV",
      "highcard/SOUNDS/tune.mod",
      "highcard/TITLE.PNG",
      "paint/",
      "paint/dejavu-sans-16.mfont",
      "paint/main.lua",
      "paint/morvane.lua",
  };
  EXPECT_EQ(installed, expected);
  // Installed from the build's own files, they are the staged games byte for byte.
  for (const std::string& name : expected) {
    if (name.back() == '/') continue;
    SCOPED_TRACE(name);
    EXPECT_TRUE(fileBytes(examples / name) == fileBytes(build / name));
  }
}
