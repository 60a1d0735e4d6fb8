// The windowed program, run on a pseudo-terminal: after the main script ends it waits for one key
// on the console, without echo, then ends with exit code 0. However it ends during the wait, the
// terminal gets its echo and line editing back; started in the background, it does not wait. The
// example games that offer QUIT end the process themselves, without the wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/run_program.h"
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

// The local flags of the terminal behind fd, or 0 when they cannot be read.
tcflag_t localFlags(int fd) {
  termios settings{};
  return tcgetattr(fd, &settings) == 0 ? settings.c_lflag : 0;
}

// Polls the terminal until its echo is off or the deadline passes.
bool waitForEchoOff(int fd, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if ((localFlags(fd) & ECHO) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The ids of the visible windows titled Morvane, one per line.
std::string morvaneWindows() {
  std::string ids;
  FILE* pipe = popen("xdotool search --onlyvisible --name '^Morvane$' 2>/dev/null", "r");
  if (!pipe) return ids;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) ids += buffer;
  pclose(pipe);
  return ids;
}

// A window of an earlier case may still be going away; the next game's window is then the only one.
void waitForNoWindow() {
  for (int i = 0; i < 100 && !morvaneWindows().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Starts the windowed program on a new pseudo-terminal in a folder holding a handheld game whose
// main script is script; *master is the terminal's own side. The child's pid, or -1.
pid_t startOnTerminal(const TempDir& dir, const char* script, int* master) {
  dir.writeHandheldGame(script);
  pid_t pid = forkpty(master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(120);
    execl(MORVANE_WINDOWED, MORVANE_WINDOWED, static_cast<char*>(nullptr));
    _exit(121);
  }
  return pid;
}

bool runQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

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
    int master = -1;
    pid_t pid = startOnTerminal(dir, c.script, &master);
    ASSERT_GE(pid, 0);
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

TEST(ConsoleKeyWait, EveryEndingDuringTheWaitGivesTheTerminalBackItsEchoAndLineEditing) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  enum class Ending { Terminate, Interrupt, EscInTheWindow, WindowDestroyed };
  struct Case { const char* name; Ending ending; } cases[] = {
      {"SIGTERM", Ending::Terminate},
      {"SIGINT", Ending::Interrupt},
      {"Esc in the window", Ending::EscInTheWindow},
      {"window destroyed", Ending::WindowDestroyed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    waitForNoWindow();
    int master = -1;
    pid_t pid = startOnTerminal(dir, "print('script ended')", &master);
    ASSERT_GE(pid, 0);
    // The terminal's own side, held open so that its settings outlive the game.
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    std::string seen = readUntil(master, "script ended", 20000);
    EXPECT_NE(seen.find("script ended"), std::string::npos) << seen;
    EXPECT_TRUE(waitForEchoOff(terminal, 10000)) << "the key wait never switched the echo off";
    std::string window = morvaneWindows();
    window = window.substr(0, window.find('\n'));
    int code = -1;
    switch (c.ending) {
      case Ending::Terminate: kill(pid, SIGTERM); break;
      case Ending::Interrupt: kill(pid, SIGINT); break;
      case Ending::EscInTheWindow:
        // A key press can get lost on its way through the X server: send it again if need be.
        for (int attempt = 0; attempt < 3 && code == -1; ++attempt) {
          runQuietly("xdotool windowfocus --sync " + window);
          runQuietly("xdotool key --window " + window + " Escape");
          code = waitExit(pid, 3000);
        }
        break;
      case Ending::WindowDestroyed: runQuietly("xdotool windowclose " + window); break;
    }
    if (code == -1) code = waitExit(pid, 10000);
    if (code == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    EXPECT_NE(code, -1) << "still running";
    if (c.ending == Ending::EscInTheWindow || c.ending == Ending::WindowDestroyed) {
      EXPECT_EQ(code, 0) << readUntil(master, "\x01", 200);
    }
    tcflag_t flags = localFlags(terminal);
    EXPECT_TRUE(flags & ECHO) << "echo left off";
    EXPECT_TRUE(flags & ICANON) << "line editing left off";
    close(terminal);
    close(master);
  }
}

// A job started with & is not in the terminal's foreground group: changing the terminal would stop
// it (SIGTTOU), so it ends without the wait.
TEST(ConsoleKeyWait, BackgroundJobEndsWithoutWaiting) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  TempDir dir;
  dir.writeHandheldGame("print('script ended')");
  waitForNoWindow();
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // As a shell runs a job in the background: a process group of its own, not the foreground one.
    pid_t game = fork();
    if (game == 0) {
      setpgid(0, 0);
      if (chdir(dir.path.c_str()) != 0) _exit(120);
      execl(MORVANE_WINDOWED, MORVANE_WINDOWED, static_cast<char*>(nullptr));
      _exit(121);
    }
    setpgid(game, game);
    int status = 0;
    if (waitpid(game, &status, WUNTRACED) != game) _exit(122);
    if (WIFSTOPPED(status)) {
      kill(game, SIGKILL);
      _exit(99);  // stopped by the terminal
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 123);
  }
  std::string seen = readUntil(master, "script ended", 20000);
  EXPECT_NE(seen.find("script ended"), std::string::npos) << seen;
  int code = waitExit(pid, 10000);
  if (code == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  EXPECT_EQ(code, 0) << "99: stopped by the terminal; -1: still waiting for a key";
  close(master);
}

// An example that offers QUIT ends the process itself: a player who chose it must not be left with
// a window that waits for a key in the terminal.
TEST(ConsoleKeyWait, ExamplesThatOfferQuitEndWithoutTheWait) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
#ifndef MORVANE_STAGED_EXAMPLES
  GTEST_SKIP() << "the example games are not built";
#else
  struct Case { const char* example; const char* key; } cases[] = {
      {"demo", "a"},  // select, on the title screen
      {"paint", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    const std::string folder = std::string(MORVANE_STAGED_EXAMPLES) + "/" + c.example;
    waitForNoWindow();
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(120);
      execl(MORVANE_WINDOWED, MORVANE_WINDOWED, static_cast<char*>(nullptr));
      _exit(121);
    }
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i) {
      window = morvaneWindows();
      if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty()) << "no window appeared";
    // Held long enough for a frame to see it; sent again if it got lost or came before the game
    // read its keys. What the game writes on the terminal is read, so that it never blocks there.
    int code = -1;
    std::string seen;
    for (int attempt = 0; attempt < 4 && code == -1; ++attempt) {
      runQuietly("xdotool windowfocus --sync " + window);
      runQuietly("xdotool keydown --window " + window + " " + c.key + " sleep 0.2 keyup --window " + window + " " +
                 c.key);
      for (int waited = 0; waited < 4000 && code == -1; waited += 200) {
        seen += readUntil(master, "\x01", 200);
        code = waitExit(pid, 0);
      }
    }
    if (code == -1) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    EXPECT_EQ(code, 0) << "-1: still running, waiting for a key in the terminal; it wrote:\n" << seen;
    close(master);
  }
#endif
}
