// Runs a program through the shell and captures its standard output and exit code; waits for a
// child started by fork.
#pragma once
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

struct ProgramResult {
  int exitCode = -1;
  std::string output;
};

inline ProgramResult runProgram(const std::string& command) {
  ProgramResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

struct ProgramOutputs {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

// runProgram with the command's standard error caught too, through errorsFile.
inline ProgramOutputs runProgramWithErrors(const std::string& command, const std::string& errorsFile) {
  ProgramResult result = runProgram(command + " 2>" + errorsFile);
  ProgramOutputs outputs{result.exitCode, result.output, {}};
  if (FILE* file = std::fopen(errorsFile.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) outputs.errors.append(buffer, n);
    std::fclose(file);
  }
  return outputs;
}

// Waits for the child to end; its exit code, 128 + the signal that ended it, or -1 if it is still
// running at the deadline.
inline int waitExit(pid_t pid, int milliseconds) {
  for (int waited = 0; waited <= milliseconds; waited += 20) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}
