// The page's program: a game run on the page's own thread, which it gives back to the browser at
// every presentation, sleep and busy wait, with each picture shown on the page's canvas. The page
// (web/page.js) lays the game's files (or its zip) out in memory and starts a run with arguments of
// the headless runner's kind:
//   morvane [-C DIR|GAME.zip] [--frames N] [--virtual-clock] [--reading-step MS] [--input FILE]
// With the virtual clock and an input file the run is the headless runner's with the same options,
// picture for picture.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw/display_rows.h"
#include "draw/surface.h"
#include "files/truetype_font.h"
#include "front/web/page_calls.h"
#include "front/web/page_gamepads.h"
#include "front/web/web_sound.h"
#include "host/archived_game.h"
#include "host/error_screen.h"
#include "host/game_folder.h"
#include "host/game_restart.h"
#include "host/host_config.h"
#include "host/process_end.h"
#include "host/scripted_input.h"
#include "host/script_thread.h"
#include "shared/clock.h"
#include "shared/config.h"
#include "shared/debug_log.h"
#include "shared/front_end.h"
#include "shared/input_state.h"
#include "shared/mode_rules.h"
#include "shared/presentation.h"

namespace {

// Where the program sits in the page's file system, with the outline faces in fonts/ beside it, as
// in a build tree: the runtime finds them from its own path.
constexpr char kProgramFolder[] = "/morvane";
constexpr char kProgramPath[] = "/morvane/morvane";
constexpr char kFacesFolder[] = "/morvane/fonts";

constexpr char kLeaveByPageKey[] = "Press F5 to play again.";

// A script that neither presents nor sleeps gets the thread taken from it this often, so the page
// takes input and draws; a busy wait for a button is one.
constexpr double kLongestBusyMilliseconds = 10;

struct Options {
  std::string directory;
  long frames = -1;
  std::string inputFile;
  bool virtualClock = false;
  long readingStep = kVirtualReadingStep;
};

// The run's state, all of it; the page has one thread, which writes it.
struct WebRun {
  Options options;
  long presentations = 0;
  // The canvas got a new picture since the last presentation.
  bool pictureNew = false;
  // The page's count of animation frames when the last new picture was presented: a new picture
  // before the next animation frame waits for it, so that each picture is shown and a game that
  // does not pace itself runs at the display's rate.
  double pictureFrame = -1;
  // When the page last had the thread, in emscripten_get_now's milliseconds.
  double lastYield = 0;
  // The display buffer's copy (bottom row first) and the canvas's picture (top row first, opaque).
  std::vector<uint32_t> display;
  std::vector<uint32_t> picture;
};

WebRun gRun;

[[noreturn]] void usageError(const char* message, const char* argument) {
  std::fprintf(stderr, "morvane: %s %s\n", message, argument);
  endProcess(64);
}

bool parseLong(const char* text, long* out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return false;
  *out = value;
  return true;
}

void parseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usageError("missing value for", argv[i]);
      return argv[++i];
    };
    long number = 0;
    if (option == "-C") {
      gRun.options.directory = value();
    } else if (option == "--frames") {
      if (!parseLong(value(), &number) || number < 0) usageError("bad number for", "--frames");
      gRun.options.frames = number;
    } else if (option == "--input") {
      gRun.options.inputFile = value();
    } else if (option == "--virtual-clock") {
      gRun.options.virtualClock = true;
    } else if (option == "--reading-step") {
      if (!parseLong(value(), &number) || number < 0 || number > 1000) usageError("bad number for", "--reading-step");
      gRun.options.readingStep = number;
    } else {
      usageError("unknown option", argv[i]);
    }
  }
}

void yieldToPage(PageWait kind, double milliseconds) {
  morvane_page_wait(kind, milliseconds);
  gRun.lastYield = emscripten_get_now();
}

void yieldWhenBusyTooLong() {
  if (emscripten_get_now() - gRun.lastYield >= kLongestBusyMilliseconds) yieldToPage(kForAMoment, 0);
}

// pictureChanged: the canvas gets the picture at once, so it holds the last one whenever the run
// stops, however it stops.
void showPicture() {
  const int32_t width = gScreen.width, height = gScreen.height;
  copyDisplayBuffer(gRun.display.data());
  // Opaque, as the window shows it and the headless runner writes it.
  copyRowsFlippedOpaque(gRun.picture.data(), width, gRun.display.data(), width, width, height, 0, height);
  morvane_page_picture(gRun.picture.data(), width, height);
  gRun.pictureNew = true;
}

// presented, in the headless runner's order: count, end at the frame limit, feed what is due.
void onPresented() {
  ++gRun.presentations;
  morvane_page_frames(static_cast<double>(gRun.presentations));
  if (gRun.options.frames >= 0 && gRun.presentations >= gRun.options.frames) endProcess(0);
  feedScriptedInputAtPresentation(gRun.presentations);
  hurryGameRestart();
  // On the virtual clock the run keeps no time with the display: it goes as fast as it can. A game
  // that paces itself (its sleeps, the compatibility mode's 60 Hz) finds an animation frame past
  // at each new picture, and waits only in its own sleeps.
  if (gRun.pictureNew && !gRun.options.virtualClock) {
    gRun.pictureNew = false;
    const bool shown = morvane_page_animation_frames() != gRun.pictureFrame;
    yieldToPage(shown ? kForAMoment : kUntilNextFrame, 0);
    gRun.pictureFrame = morvane_page_animation_frames();
  } else {
    yieldWhenBusyTooLong();
  }
}

// clockAdvanced: a run on the virtual clock never sleeps for real, and still gives the page its turn.
void onClockAdvanced(int64_t milliseconds) {
  feedScriptedInputAtClock(milliseconds);
  yieldWhenBusyTooLong();
}

// idle: a sleep gives the page the thread for its whole length; a busy loop now and then.
void onIdle(int64_t microseconds) {
  if (microseconds <= 0) return yieldWhenBusyTooLong();
  const double until = emscripten_get_now() + static_cast<double>(microseconds) / 1000.0;
  // A timer may fire a little early by the clock the script reads.
  for (double left = until - emscripten_get_now(); left > 0; left = until - emscripten_get_now()) {
    yieldToPage(kForMilliseconds, left);
  }
}

int onEnding(int code) {
  morvane_page_ended(code);
  return code;
}

// The outline faces of the compatibility mode's fonts, fetched from the site when a game may draw
// with them.
void loadFaces() {
  std::string names;
  for (int face = 0; face < kBundledFaceCount; ++face) names += std::string(bundledFaceFile(static_cast<BundledFace>(face))) + "\n";
  mkdir(kProgramFolder, 0777);
  mkdir(kFacesFolder, 0777);
  morvane_page_load_fonts(names.c_str(), kFacesFolder);
}

// The script's run, as the window's script thread has it, with the page's error screen: after a
// script error the page keeps the error screen and the run ends; F5 starts another.
[[noreturn]] void playGame() {
  for (;;) {
    ScriptFailure failure;
    const bool failed = runScript(gHostConfig.mainScript.c_str(), &failure) != 0;
    if (takeGameRestart()) {
      morvane_page_restarted();
      continue;
    }
    if (!failed) endProcess(0);
    morvane_page_error(failure.message.c_str());
    showErrorScreen(failure.message.c_str(), failure.traceback.c_str(), kLeaveByPageKey);
    endProcess(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  installFrontEnd({.ending = onEnding});
  installSoundDevice(&kWebSoundDevice);
  parseOptions(argc, argv);
  // The runtime looks for its faces beside its own path, as a build tree keeps them.
  mkdir(kProgramFolder, 0777);
  if (symlink(kProgramPath, "/proc/self/exe") != 0 && errno != EEXIST) {
    std::fprintf(stderr, "morvane: cannot lay out %s: %s\n", kProgramPath, std::strerror(errno));
  }
  // A zip archive is installed on the card and played from there, as on the desktop; the card
  // folder is the page's IndexedDB, so the installed game and what it writes stay for next time.
  std::string folder = gRun.options.directory;
  if (!folder.empty() && namesGameArchive(folder.c_str()) &&
      !installArchivedGame("morvane", gRun.options.directory.c_str(), &folder)) {
    endProcess(1);
  }
  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "morvane: cannot enter %s: %s\n", folder.c_str(), std::strerror(errno));
    endProcess(64);
  }
  int32_t width = 0, height = 0;
  if (!configureGameFolder("morvane", gRun.options.directory.empty() ? nullptr : gRun.options.directory.c_str(), &width,
                           &height)) {
    endProcess(1);
  }
  chooseModeRules();
  gEventLines = wantEventLines(gModeRules.eventLinesOnRequest, std::getenv("MORVANE_DEBUG"));
  screenSizeForMode(gHostConfig.displayMode, &width, &height);
  if (!gRun.options.inputFile.empty() && !readScriptedInput("morvane", gRun.options.inputFile.c_str())) endProcess(64);
  if (scriptedInputHasTimedEvents() && !gRun.options.virtualClock) {
    std::fputs("morvane: timed input events (@T) need the virtual clock\n", stderr);
    endProcess(64);
  }
  if (gHostConfig.compat) loadFaces();
  resetInputState();
  if (!initScreenState(width, height)) {
    std::printf("error: %s\n", "not enough memory for the screen");
    endProcess(1);
  }
  gRun.display.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  gRun.picture.assign(gRun.display.size(), 0);
  // F5 is the handheld mode's only, as in the window: the desktop modes' scripts own the key.
  const bool restartable = gHostConfig.displayMode == kHandheldMode;
  if (restartable) enableGameRestart();
  // The page's gamepads, in the handheld mode only, as in the window: the desktop modes' scripts
  // read the keyboard and mouse only. Sound stays the build's silent device.
  installGamepadDevice(&kPageGamepadDevice);
  if (restartable) gamepadDevice().start();
  morvane_page_screen(width, height, restartable);
  if (gRun.options.virtualClock) enableVirtualClock(static_cast<int32_t>(gRun.options.readingStep));
  gRun.lastYield = emscripten_get_now();
  installFrontEnd({.presented = onPresented,
                   .pictureChanged = showPicture,
                   .clockAdvanced = gRun.options.virtualClock ? onClockAdvanced : nullptr,
                   .idle = onIdle,
                   .ending = onEnding});
  if (gRun.options.frames == 0) endProcess(0);
  feedScriptedInputAtPresentation(0);
  feedScriptedInputAtClock(kVirtualClockStart);
  playGame();
}
