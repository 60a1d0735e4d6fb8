// The code-point string: what L makes of a UTF-8 text and fontPrint reads back. Each code point
// is an unsigned 32-bit integer of four bytes, least significant first, in text order; a string
// whose length is not a multiple of four ends with a partial code point that readers skip.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kCodePointBytes = 4;

// Returns the number of code points written, or -1 for a text that breaks the UTF-8 rules.
// out has room for one value per input byte. Lenient: no checks for overlong forms, surrogates
// or values beyond Unicode (six bytes give up to 31 bits); an unfinished sequence at the end is
// dropped without error.
int64_t utf8ToCodePoints(const unsigned char* bytes, size_t length, uint32_t* out);

// Writes one code point as its four bytes.
inline void encodeCodePoint(uint32_t codePoint, unsigned char* out) {
  out[0] = static_cast<unsigned char>(codePoint);
  out[1] = static_cast<unsigned char>(codePoint >> 8);
  out[2] = static_cast<unsigned char>(codePoint >> 16);
  out[3] = static_cast<unsigned char>(codePoint >> 24);
}

// Reads the code point whose four bytes start at bytes.
inline uint32_t decodeCodePoint(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
