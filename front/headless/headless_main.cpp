// morvane-headless: the same start-up, script environment and modules with no window, for tests,
// continuous integration of games and screenshots.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "draw/display_rows.h"
#include "draw/surface.h"
#include "files/png_write.h"
#include "shared/clock.h"
#include "shared/debug_log.h"
#include "shared/front_end.h"
#include "host/archived_game.h"
#include "host/game_folder.h"
#include "host/host_config.h"
#include "host/scripted_input.h"
#include "shared/input_state.h"
#include "shared/presentation.h"
#include "shared/mode_rules.h"
#include "host/process_end.h"
#include "host/script_thread.h"

namespace {

struct Options {
  std::string directory;
  std::string mainScript;
  bool haveMode = false;
  int32_t mode = 1;
  long frames = -1;
  std::string shot;
  std::string shotsDirectory;
  long every = 1;
  std::string inputFile;
  bool virtualClock = false;
  long readingStep = kVirtualReadingStep;
  double timeoutSeconds = 0;
  bool compat = false;
};

Options gOptions;
long gPresentations = 0;

// The exit code of a run that would have ended well but left out a picture the user asked for.
constexpr int kPictureNotWritten = 73;
// The longest --timeout: a sleep's deadline in the steady clock's nanoseconds stays far from overflow.
constexpr double kLongestTimeout = 1e9;
// Pictures that could not be written; counted on the script thread and on the ending thread.
std::atomic<long> gPicturesNotWritten{0};
// Set once the screen exists: a run that ends before, during the configuration pass, has no picture.
std::atomic<bool> gScreenReady{false};

const char kUsage[] =
    "usage: morvane-headless [options]\n"
    "Runs a game like morvane, with no window: morvane.lua in the working directory (or DIR).\n"
    "  -C DIR             run in DIR; without a morvane.lua there, its index.lua, script.lua or\n"
    "                     main.lua (any letter case; the one the others do not load), else its\n"
    "                     one .lua file, in the handheld mode with compat on; the names given\n"
    "                     to the other options stay relative to where the command runs\n"
    "  -C GAME.zip        install the zipped game into the card folder as PSP/GAME/GAME and run\n"
    "                     it from there as DIR (files the game changed are kept on each start)\n"
    "  --main FILE        run FILE as the main script without reading morvane.lua\n"
    "  --mode N           display mode (screen_res) to use; 1 is the handheld mode\n"
    "  --compat           compatibility mode on, as compat = true in morvane.lua (for --main)\n"
    "  --frames N         end after N presentations (flips plus wait steps), exit code 0\n"
    "  --shot FILE.png    write the last presented picture as PNG when the run ends\n"
    "  --shots DIR        write every Kth presented picture as DIR/frame-NNNNNN.png\n"
    "  --every K          the K for --shots (default 1)\n"
    "  --input FILE       scripted input events (see below)\n"
    "  --virtual-clock    a virtual clock that starts at 1000 ms; sleeps advance it instead of\n"
    "                     waiting, and a reading with no sleep since the previous one adds 1 ms\n"
    "  --reading-step MS  what such a reading adds (default 1; 0 keeps the clock still between sleeps)\n"
    "  --timeout SECONDS  end with exit code 3 after this much real time, counted from the start\n"
    "                     (the configuration pass included); above 0, at most 1e9\n"
    "  --help             this text\n"
    "Exit codes: 0 ended or frame limit reached, 1 configuration failed, 2 script error,\n"
    "3 timeout, 64 bad command line or unreadable input file, 73 a picture asked for with --shot\n"
    "or --shots could not be written (in a run that would otherwise have ended with 0).\n"
    "Input file: one event per line, '#' starts a comment. Each line begins with the number of\n"
    "presentations after which it fires (0: before the script starts), or with @T: the event fires\n"
    "once the virtual clock reads T milliseconds or more, seen at every clock reading and every sleep;\n"
    "a read of Controls or Input right after another one moves the clock as a reading does, so a\n"
    "busy-wait on the buttons sees it too (needs --virtual-clock; T of 1000 or less fires before\n"
    "the script starts):\n"
    "  N key C | N keyup C          C: one character, space, esc, enter, tab, or a number\n"
    "  N special K | N specialup K  K: GLUT special key code (100 left, 101 up, 102 right, 103 down)\n"
    "  N mousedown B X Y | N mouseup B X Y | N motion X Y | N drag X Y | N entry S\n"
    "  N analog X Y                 the stick, each axis -128 to 127 (0 0 at rest); in compat\n"
    "                               Controls.read():analogX()/analogY() report it\n"
    "  e.g. '20 key c' (after 20 presentations), '@1500 keyup c' (at 1500 ms)\n";

[[noreturn]] void usageError(const char* message, const char* argument) {
  std::fprintf(stderr, "morvane-headless: %s%s%s (try --help)\n", message, argument ? " " : "",
               argument ? argument : "");
  std::exit(64);
}

// A time-out of nan or one past what the clock can count would never fire, or fire at once.
double parseTimeout(const char* text) {
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(seconds) || !(seconds > 0)) {
    std::fprintf(stderr, "morvane-headless: bad number for --timeout: '%s' (seconds above 0 expected; try --help)\n",
                 text);
    std::exit(64);
  }
  if (seconds > kLongestTimeout) {
    std::fprintf(stderr, "morvane-headless: --timeout %s is too long: at most %.0f seconds (try --help)\n", text,
                 kLongestTimeout);
    std::exit(64);
  }
  return seconds;
}

void parseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usageError("missing value for", argv[i]);
      return argv[++i];
    };
    long number = 0;
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (option == "-C") {
      gOptions.directory = value();
    } else if (option == "--main") {
      gOptions.mainScript = value();
    } else if (option == "--mode") {
      if (!parseWholeNumber(value(), &number)) usageError("bad number for", "--mode");
      gOptions.haveMode = true;
      gOptions.mode = static_cast<int32_t>(number);
    } else if (option == "--compat") {
      gOptions.compat = true;
    } else if (option == "--frames") {
      if (!parseWholeNumber(value(), &number) || number < 0) usageError("bad number for", "--frames");
      gOptions.frames = number;
    } else if (option == "--shot") {
      gOptions.shot = value();
    } else if (option == "--shots") {
      gOptions.shotsDirectory = value();
    } else if (option == "--every") {
      if (!parseWholeNumber(value(), &number) || number <= 0) usageError("bad number for", "--every");
      gOptions.every = number;
    } else if (option == "--input") {
      gOptions.inputFile = value();
    } else if (option == "--virtual-clock") {
      gOptions.virtualClock = true;
    } else if (option == "--reading-step") {
      if (!parseWholeNumber(value(), &number) || number < 0 || number > 1000) {
        usageError("bad number for", "--reading-step");
      }
      gOptions.readingStep = number;
    } else if (option == "--timeout") {
      gOptions.timeoutSeconds = parseTimeout(value());
    } else {
      usageError("unknown option", argv[i]);
    }
  }
}

// The display buffer holds the picture bottom row first; PNG wants the top row first. Written
// opaque, as the window shows it: a frame cleared to colour 0 is black there, not transparent.
// A failure is counted for the exit code; with --shots, only the first is told, not one per frame.
bool writeShot(const std::string& name) {
  const int32_t width = gScreen.width, height = gScreen.height;
  std::vector<uint32_t> display(static_cast<size_t>(width) * height);
  std::vector<uint32_t> picture(display.size());
  copyDisplayBuffer(display.data());
  copyRowsFlipped(picture.data(), width, display.data(), width, width, height, 0, height);
  errno = 0;
  if (!writeOpaquePngFile(name.c_str(), picture.data(), width, height)) {
    const int reason = errno;
    if (gPicturesNotWritten.fetch_add(1) == 0 || name == gOptions.shot) {
      std::fprintf(stderr, "morvane-headless: cannot write %s%s%s\n", name.c_str(), reason ? ": " : "",
                   reason ? std::strerror(reason) : "");
    }
    return false;
  }
  return true;
}

// ending: the last picture, then the exit code that says whether every picture was written.
int finishRun(int code) {
  if (!gOptions.shot.empty()) {
    if (gScreenReady.load()) {
      writeShot(gOptions.shot);
    } else {
      gPicturesNotWritten.fetch_add(1);
      std::fprintf(stderr, "morvane-headless: %s not written: the run ended before the game's screen existed\n",
                   gOptions.shot.c_str());
    }
  }
  const long notWritten = gPicturesNotWritten.load();
  if (notWritten > 1) std::fprintf(stderr, "morvane-headless: %ld pictures not written\n", notWritten);
  // A failure of the run itself stands: its code says more than a missing picture does.
  return code == 0 && notWritten > 0 ? kPictureNotWritten : code;
}

void onPresented() {
  ++gPresentations;
  if (!gOptions.shotsDirectory.empty() && gPresentations % gOptions.every == 0) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame-%06ld.png", gPresentations);
    writeShot(gOptions.shotsDirectory + name);
  }
  if (gOptions.frames >= 0 && gPresentations >= gOptions.frames) endProcess(0);
  feedScriptedInputAtPresentation(gPresentations);
}

// Started before the configuration pass: a morvane.lua that never ends is stopped too.
void watchdog(double seconds) {
  const auto length = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + length);
  std::fprintf(stderr, "morvane-headless: timeout after %g seconds\n", seconds);
  endProcess(3);
}

// Paths on the command line are the caller's, as with any tool: -C moves the game, not them.
bool resolveCallerPaths() {
  if (gOptions.directory.empty()) return true;
  std::string* const paths[] = {&gOptions.mainScript, &gOptions.shot, &gOptions.shotsDirectory, &gOptions.inputFile};
  char* caller = nullptr;
  bool ok = true;
  for (std::string* path : paths) {
    if (path->empty() || (*path)[0] == '/') continue;
    if (!caller && !(caller = getcwd(nullptr, 0))) {
      std::fprintf(stderr, "morvane-headless: cannot find %s: no working directory to take it from: %s\n", path->c_str(),
                   std::strerror(errno));
      ok = false;
      break;
    }
    *path = std::string(caller) + "/" + *path;
  }
  std::free(caller);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  endOnSignals();
  // Script output reaches logs and test harnesses line by line, as on a console.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  parseOptions(argc, argv);
  if (!resolveCallerPaths()) return 64;
  // From here every ending goes through endProcess, which the watchdog may call at any moment; it
  // writes --shot once, on whichever thread ends the run first. Nothing presents before the script
  // runs, and the clock tells nobody before it is virtual.
  installFrontEnd({.presented = onPresented,
                   .clockAdvanced = gOptions.virtualClock ? feedScriptedInputAtClock : nullptr,
                   .ending = finishRun});
  if (gOptions.timeoutSeconds > 0) std::thread(watchdog, gOptions.timeoutSeconds).detach();
  // A zip archive is installed on the card and played from there; the game keeps its name.
  std::string folder = gOptions.directory;
  if (!folder.empty() && namesGameArchive(folder.c_str()) &&
      !installArchivedGame("morvane-headless", gOptions.directory.c_str(), &folder)) {
    endProcess(1);
  }
  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "morvane-headless: cannot enter %s: %s\n", folder.c_str(), std::strerror(errno));
    endProcess(64);
  }
  int32_t width = 0, height = 0;
  if (!gOptions.mainScript.empty()) {
    gHostConfig.displayMode = gOptions.mode;
    gHostConfig.mainScript = gOptions.mainScript;
  } else if (!configureGameFolder("morvane-headless",
                                  gOptions.directory.empty() ? nullptr : gOptions.directory.c_str(), &width,
                                  &height)) {
    endProcess(1);
  }
  if (gOptions.haveMode) gHostConfig.displayMode = gOptions.mode;
  if (gOptions.compat) gHostConfig.compat = true;
  chooseModeRules();
  gEventLines = wantEventLines(gModeRules.eventLinesOnRequest, std::getenv("MORVANE_DEBUG"));
  screenSizeForMode(gHostConfig.displayMode, &width, &height);
  if (!gOptions.inputFile.empty() && !readScriptedInput("morvane-headless", gOptions.inputFile.c_str())) endProcess(64);
  if (scriptedInputHasTimedEvents() && !gOptions.virtualClock) {
    std::fputs("morvane-headless: timed input events (@T) need --virtual-clock (try --help)\n", stderr);
    endProcess(64);
  }
  resetInputState();
  if (!initScreenState(width, height)) {
    std::printf("error: %s\n", "not enough memory for the screen");
    endProcess(1);
  }
  gScreenReady.store(true);
  if (gOptions.virtualClock) enableVirtualClock(static_cast<int32_t>(gOptions.readingStep));
  if (gOptions.frames == 0) endProcess(0);
  feedScriptedInputAtPresentation(0);
  feedScriptedInputAtClock(kVirtualClockStart);
  int status = runScript(gHostConfig.mainScript.c_str());
  endProcess(status == 0 ? 0 : 2);
}
