// Runs a program through the shell and captures its standard output and exit code.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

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
