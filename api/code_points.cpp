// The UTF-8 reader behind L.
#include "api/code_points.h"

int64_t utf8ToCodePoints(const unsigned char* bytes, size_t length, uint32_t* out) {
  int64_t count = 0;
  int pending = 0;
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = bytes[i];
    if (pending > 0) {
      if ((byte & 0xC0) != 0x80) return -1;
      value = (value << 6) | (byte & 0x3F);
      if (--pending == 0) out[count++] = value;
      continue;
    }
    if (byte < 0x80) {
      out[count++] = byte;
    } else if ((byte & 0xE0) == 0xC0) {
      value = byte & 0x1F; pending = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      value = byte & 0x0F; pending = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      value = byte & 0x07; pending = 3;
    } else if ((byte & 0xFC) == 0xF8) {
      value = byte & 0x03; pending = 4;
    } else if ((byte & 0xFE) == 0xFC) {
      value = byte & 0x01; pending = 5;
    } else {
      return -1;  // a stray continuation byte, 0xFE or 0xFF
    }
  }
  return count;  // an unfinished sequence at the end is dropped
}
