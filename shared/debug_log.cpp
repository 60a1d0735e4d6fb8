// The debug output goes to standard error.
#include "shared/debug_log.h"

#include <cstdarg>
#include <cstdio>

void debugLog(const char* format, ...) {
  char buffer[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  std::fputs(buffer, stderr);
}

void debugWrite(const char* text, size_t length) {
  std::fwrite(text, 1, length, stderr);
}
