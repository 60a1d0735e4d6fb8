// What each file format's first bytes are, in one place: the loaders, the load diagnoses, the
// sound files' checks and the default mode's hint all recognise a format by these. Each takes
// the bytes there are and never reads past size.
#pragma once
#include <cstddef>
#include <cstdint>

bool hasPngSignature(const uint8_t* bytes, size_t size);
// The start-of-image marker; what follows is the decoder's to judge.
bool hasJpegSignature(const uint8_t* bytes, size_t size);
// TrueType, OpenType and collections of either.
bool hasOutlineFontSignature(const uint8_t* bytes, size_t size);
// A RIFF file of WAVE data.
bool hasWaveSignature(const uint8_t* bytes, size_t size);
bool hasOggSignature(const uint8_t* bytes, size_t size);
bool hasFlacSignature(const uint8_t* bytes, size_t size);
// An ID3 tag, which MP3 files begin with, or the sync and layer bits of an MPEG audio layer III
// frame: what the sound library reads as MP3.
bool hasMp3Signature(const uint8_t* bytes, size_t size);
// An IFF file of AIFF or AIFC data.
bool hasAiffSignature(const uint8_t* bytes, size_t size);
// A standard MIDI file's header chunk.
bool hasMidiSignature(const uint8_t* bytes, size_t size);

// The first bytes of the file by name as the signatures above need them (fewer when the file is
// shorter); 0 when it cannot be opened.
size_t readFileStart(const char* name, uint8_t* start, size_t capacity);
inline constexpr size_t kLongestSignature = 12;
