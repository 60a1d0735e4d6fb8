// The windowed program, run on a pseudo-terminal: after the main script ends it waits for one key
// on the console, without echo, then ends with exit code 0.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace {

// Reads from the terminal until text appears or the deadline passes; returns all that was read.
std::string readUntil(int fd, const std::string& text, int milliseconds) {
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return seen;
}

// Waits for the child to end; -1 if it is still running at the deadline.
int waitExit(pid_t pid, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 50) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

}  // namespace

TEST(ConsoleKeyWait, EndsTheProcessAfterOneKeyWithoutEcho) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  struct Case { const char* name; const char* script; const char* printed; } cases[] = {
      {"normal end", "print('script ended')", "script ended"},
      {"script error", "x = = 1", "error: main.lua:1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("morvane.lua", "screen_res = 1 index = 'main.lua'");
    dir.write("main.lua", c.script);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(120);
      execl(MORVANE_WINDOWED, MORVANE_WINDOWED, static_cast<char*>(nullptr));
      _exit(121);
    }
    std::string seen = readUntil(master, c.printed, 20000);
    EXPECT_NE(seen.find(c.printed), std::string::npos) << seen;
    // Still running: the key wait holds it.
    EXPECT_EQ(waitExit(pid, 500), -1);
    ASSERT_EQ(write(master, "q", 1), 1);
    int code = waitExit(pid, 10000);
    if (code == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    EXPECT_EQ(code, 0);
    std::string after = readUntil(master, "q", 300);
    EXPECT_EQ(after.find('q'), std::string::npos) << "the key was echoed";
    close(master);
  }
}
