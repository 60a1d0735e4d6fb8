// Ending the process without running destructors the other thread may still be using, and the
// two ways in from outside the threads: a signal, and the window's restart of the whole program.
#include "host/process_end.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/console_key.h"
#include "shared/front_end.h"

namespace {

std::atomic<bool> gEnding{false};
// A signal that came while the program was on its way to running again: it ends the process
// instead, rather than being lost with this run.
std::atomic<int> gLateSignal{0};

// The flush takes each stream's lock, and the other thread may hold one for good: a script
// blocked in io.read() on a quiet pipe holds standard input's. Standard input comes last in the
// C library's list of streams, so by then the files scripts wrote are flushed; the process ends
// anyway after this grace.
constexpr auto kFlushGrace = std::chrono::seconds(2);

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The handler's only way out: flushing streams is not async-signal-safe, so a thread of its own
// reads the signal's number here and ends the process. Both ends close on exec.
int gSignalPipe[2] = {-1, -1};

// Written by main before any other thread exists: argv with its terminating null, the working
// directory at start (open, close-on-exec), and the descriptors the program was handed. The
// arguments are plain pointers: they must outlive the static destructors that exit runs, as the
// process's own argv does.
char** gStartArguments = nullptr;
int gStartFolder = -1;
std::vector<int> gInheritedFiles;

struct Ending {
  int code = 0;
  int signal = 0;  // ends by this signal after the flush; 0 for code
  bool restart = false;
};

// Every open descriptor, each given to visit; false when the list cannot be read.
template <typename Visit>
bool forEachOpenFile(Visit visit) {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return false;
  const int own = dirfd(folder);
  while (dirent* entry = readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    visit(static_cast<int>(fd));
  }
  closedir(folder);
  return true;
}

// Files the scripts opened, the display connections and the sound device would stay open in
// the new run, unseen and never closed: only what the program was handed at start goes on.
void closeLaterFilesOnExec() {
  forEachOpenFile([](int fd) {
    if (fd <= STDERR_FILENO || std::binary_search(gInheritedFiles.begin(), gInheritedFiles.end(), fd)) return;
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  });
}

// Returns only when the program cannot be run again.
void runProgramAgain() {
  if (!gStartArguments) {
    errno = ENOMEM;
    return;
  }
  closeLaterFilesOnExec();
  if (gStartFolder >= 0 && fchdir(gStartFolder) != 0) return;
  // The signal mask survives exec; the new run must see the ending signals.
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  execv("/proc/self/exe", gStartArguments);
}

[[noreturn]] void dieBySignal(int signal) {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // only when the signal's default is not to end (it is, for ours)
}

// The last step, taken once: after the flush, or by the grace thread when the flush hangs.
[[noreturn]] void finish(Ending ending) {
  static std::atomic<bool> finished{false};
  if (finished.exchange(true)) {
    for (;;) pause();
  }
  if (ending.restart) {
    if (const int signal = gLateSignal.load()) dieBySignal(signal);
    runProgramAgain();
    std::fprintf(stderr, "morvane: cannot restart the program: %s\n", std::strerror(errno));
    _exit(1);
  }
  if (ending.signal != 0) dieBySignal(ending.signal);
  _exit(ending.code);
}

[[noreturn]] void endWith(Ending ending) {
  if (gEnding.exchange(true)) {
    // Another thread is ending the process with its own code; this one waits for that.
    if (ending.signal != 0) gLateSignal.store(ending.signal);
    for (;;) pause();
  }
  releaseConsoleForEnd();
  // The front end's word belongs to the end of the program, which a restart is not.
  if (gFrontEnd.ending && !ending.restart) ending.code = gFrontEnd.ending(ending.code);
  try {
    std::thread([ending] {
      std::this_thread::sleep_for(kFlushGrace);
      finish(ending);
    }).detach();
  } catch (...) {
    // Without a thread for the grace, the flush alone decides when the process ends.
  }
  std::fflush(nullptr);
  finish(ending);
}

// Async-signal-safe: one write, errno kept. A full pipe means an ending is on its way already.
void onEndingSignal(int signal) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (write(gSignalPipe[1], &number, 1) < 0) {
  }
  errno = savedErrno;
}

void endOnSignalWhenOneArrives() {
  unsigned char number = 0;
  ssize_t got;
  do {
    got = read(gSignalPipe[0], &number, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1) return;  // cannot happen while this process holds the write end
  endWith({128 + number, number, false});
}

}  // namespace


void endProcess(int code) { endWith({code, 0, false}); }

void endOnSignals() {
  if (gSignalPipe[0] >= 0) return;
  if (pipe2(gSignalPipe, O_CLOEXEC) != 0) return;
  fcntl(gSignalPipe[1], F_SETFL, fcntl(gSignalPipe[1], F_GETFL) | O_NONBLOCK);
  try {
    std::thread(endOnSignalWhenOneArrives).detach();
  } catch (...) {
    // No thread to end the process: the signals keep their default, which at least ends it.
    return;
  }
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes resume: a script's io.read() must not see a signal as an error.
  action.sa_flags = SA_RESTART;
  for (int signal : kEndingSignals) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void rememberProgramStart(int argc, char** argv) {
  // A run with arguments missing would be another program: without memory for all of them,
  // there is no restart.
  char** arguments = static_cast<char**>(std::calloc(static_cast<size_t>(argc) + 1, sizeof(char*)));
  for (int i = 0; arguments && i < argc; ++i) {
    arguments[i] = strdup(argv[i]);
    if (arguments[i]) continue;
    for (int copied = 0; copied < i; ++copied) std::free(arguments[copied]);
    std::free(arguments);
    arguments = nullptr;
  }
  gStartArguments = arguments;
  gInheritedFiles.clear();
  forEachOpenFile([](int fd) { gInheritedFiles.push_back(fd); });
  std::sort(gInheritedFiles.begin(), gInheritedFiles.end());
  gStartFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void restartProgram() { endWith({1, 0, true}); }
