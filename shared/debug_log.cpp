// The debug output goes to standard error.
#include "shared/debug_log.h"

#include <cstdarg>
#include <cstdio>

// Sends printf-style text and raw bytes to standard error; event lines take the same formatting
// path but can be switched off.
bool gEventLines = true;

namespace {

void writeFormatted(const char* format, va_list arguments) {
  char buffer[1024];
  // Text beyond 1023 characters is cut, line end included, and the buffer stays terminated.
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  std::fputs(buffer, stderr);
}

}  // namespace

void debugLog(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  writeFormatted(format, arguments);
  va_end(arguments);
}

void debugWrite(const char* text, size_t length) {
  // The explicit length lets zero bytes through.
  std::fwrite(text, 1, length, stderr);
}

void eventLog(const char* format, ...) {
  if (!gEventLines) return;
  va_list arguments;
  va_start(arguments, format);
  writeFormatted(format, arguments);
  va_end(arguments);
}
