// Ending the page's run. One thread, no signals and no terminal: the ending asks the front end for
// the code, flushes the streams and leaves through the runtime's exit, which unwinds the script
// and stops everything the run had waiting (its sleeps, its next frame) for good.
#include "host/process_end.h"

#include <emscripten.h>

#include <cstdio>

#include "shared/front_end.h"

namespace {

// An ending from inside the front end's own ending keeps the first code.
bool gEnding = false;

[[noreturn]] void leave(int code) {
  std::fflush(nullptr);
  emscripten_force_exit(code);
  __builtin_unreachable();
}

}  // namespace

void endProcess(int code) {
  if (!gEnding) {
    gEnding = true;
    if (gFrontEnd.ending) code = gFrontEnd.ending(code);
  }
  leave(code);
}

// A page gets no signals.
void endOnSignals() {}

// A page cannot run itself again; the page starts a new run instead (front/web).
void rememberProgramStart(int, char**) {}

void restartProgram() {
  std::fputs("morvane: a page cannot restart the program; start the game again\n", stderr);
  leave(1);
}
