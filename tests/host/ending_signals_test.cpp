// The headless runner ended by a signal while the script runs: what the script wrote to files it
// never closed is on disk, and the process ends by that same signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace {

// 1,000 lines to a file in the game's folder and 1,000 to one on the memory card, neither closed
// nor flushed; then the marker, closed; then a game's loop that never ends. (It waits for the
// frame: ThreadSanitizer holds a signal back until the thread it landed on calls into the C
// library, which a loop of pure Lua never does.)
constexpr char kWriter[] = R"(
local game = io.open("game.txt", "w")
io.output("ms0:/card.txt")
for i = 1, 1000 do
  game:write("line ", i, "\n")
  io.write("card line ", i, "\n")
end
io.open("written", "w"):close()
while true do screen.waitVblankStart() end
)";

size_t lineCount(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

bool waitForFile(const std::filesystem::path& path, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The raw wait status, or -1 when the child still runs at the deadline.
int waitStatus(pid_t pid, int milliseconds) {
  for (int waited = 0; waited <= milliseconds; waited += 20) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

}  // namespace

TEST(EndingSignals, KeepEveryLineTheScriptWroteAndEndByTheSignal) {
  struct Case { const char* name; int signal; } cases[] = {
      {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("main.lua", kWriter);
    const std::string card = dir.file("data");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A runner started from a shell's background job would ignore SIGINT and SIGQUIT, and an
      // ignored signal stays ignored; no core file for SIGQUIT.
      for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, SIG_DFL);
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      if (chdir(dir.path.c_str()) != 0) _exit(120);
      setenv("XDG_DATA_HOME", card.c_str(), 1);
      execl(MORVANE_HEADLESS, MORVANE_HEADLESS, "--main", "main.lua", "--compat", static_cast<char*>(nullptr));
      _exit(121);
    }
    const bool written = waitForFile(dir.path / "written", 20000);
    EXPECT_TRUE(written) << "the script never finished writing";
    kill(pid, c.signal);
    const int status = waitStatus(pid, 10000);
    if (status == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    ASSERT_NE(status, -1) << "still running after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "wait status " << status;
    EXPECT_EQ(lineCount(dir.read("game.txt")), 1000u);
    EXPECT_EQ(lineCount(dir.read("data/morvane/card/card.txt")), 1000u);
  }
}
