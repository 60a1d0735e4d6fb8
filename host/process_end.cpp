// Ending the process without running destructors the other thread may still be using.
#include "host/process_end.h"

#include <unistd.h>

#include <cstdio>

void endProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}
