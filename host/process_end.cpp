// Ending the process without running destructors the other thread may still be using.
#include "host/process_end.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/console_key.h"
#include "shared/front_end.h"

namespace {

std::atomic<bool> gEnding{false};

// The flush takes each stream's lock, and the other thread may hold one for good: a script
// blocked in io.read() on a quiet pipe holds standard input's. Standard input comes last in the
// C library's list of streams, so by then the files scripts wrote are flushed; the process ends
// anyway after this grace.
constexpr auto kFlushGrace = std::chrono::seconds(2);

}  // namespace

void endProcess(int code) {
  if (gEnding.exchange(true)) {
    // Another thread is ending the process with its own code; this one waits for that.
    for (;;) pause();
  }
  releaseConsoleForEnd();
  if (gFrontEnd.ending) code = gFrontEnd.ending(code);
  try {
    std::thread([code] {
      std::this_thread::sleep_for(kFlushGrace);
      _exit(code);
    }).detach();
  } catch (...) {
    // Without a thread for the grace, the flush alone decides when the process ends.
  }
  std::fflush(nullptr);
  _exit(code);
}
