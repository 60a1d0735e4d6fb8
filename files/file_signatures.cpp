// The formats' signatures. A format whose files can begin in several ways has them in one table.
#include "files/file_signatures.h"

#include <cstdio>
#include <cstring>

namespace {

// Recognises file formats by comparing a buffer's leading bytes with fixed signatures. The checks
// share this bounded prefix comparison, which answers false for a null buffer or one shorter than
// the prefix, so memcmp stays within size. readFileStart fills such a buffer from a named file.
bool startsWith(const uint8_t* bytes, size_t size, const void* prefix, size_t length) {
  return bytes && size >= length && std::memcmp(bytes, prefix, length) == 0;
}

}  // namespace

bool hasPngSignature(const uint8_t* bytes, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return startsWith(bytes, size, kSignature, sizeof kSignature);
}

bool hasJpegSignature(const uint8_t* bytes, size_t size) {
  static const uint8_t kStartOfImage[2] = {0xFF, 0xD8};
  return startsWith(bytes, size, kStartOfImage, sizeof kStartOfImage);
}

bool hasOutlineFontSignature(const uint8_t* bytes, size_t size) {
  // 0x00010000 and "true" begin TrueType outlines, "OTTO" OpenType's, "ttcf" a collection.
  static const uint8_t kSignatures[][4] = {{0, 1, 0, 0}, {'t', 'r', 'u', 'e'}, {'O', 'T', 'T', 'O'}, {'t', 't', 'c', 'f'}};
  for (const auto& signature : kSignatures) {
    // signature is a reference to a whole array, so sizeof gives 4; a decayed pointer would give
    // the pointer's size.
    if (startsWith(bytes, size, signature, sizeof signature)) return true;
  }
  return false;
}

bool hasWaveSignature(const uint8_t* bytes, size_t size) {
  // Bytes 4 to 7 hold a length that varies by file and are skipped. The size test must come first,
  // as the second comparison reads up to byte 11.
  return size >= 12 && startsWith(bytes, size, "RIFF", 4) && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

bool hasOggSignature(const uint8_t* bytes, size_t size) { return startsWith(bytes, size, "OggS", 4); }

bool hasFlacSignature(const uint8_t* bytes, size_t size) { return startsWith(bytes, size, "fLaC", 4); }

// The mask 0xE6 keeps three sync bits and the layer: 0xFB gives 0xE2 and passes, 0xF1 gives 0xE0
// and fails.
bool hasMp3Signature(const uint8_t* bytes, size_t size) {
  // Eleven sync bits, then the version (any) and the layer (01 is layer III).
  const bool frameSync = bytes && size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE6) == 0xE2;
  return frameSync || startsWith(bytes, size, "ID3", 3);
}

bool hasAiffSignature(const uint8_t* bytes, size_t size) {
  return size >= 12 && startsWith(bytes, size, "FORM", 4) &&
         (std::memcmp(bytes + 8, "AIFF", 4) == 0 || std::memcmp(bytes + 8, "AIFC", 4) == 0);
}

bool hasMidiSignature(const uint8_t* bytes, size_t size) { return startsWith(bytes, size, "MThd", 4); }

size_t readFileStart(const char* name, uint8_t* start, size_t capacity) {
  FILE* file = std::fopen(name, "rb");
  if (!file) return 0;
  // A short file leaves the rest of start unwritten, so only the returned count is valid as a
  // size.
  const size_t read = std::fread(start, 1, capacity, file);
  std::fclose(file);
  return read;
}
