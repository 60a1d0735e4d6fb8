// What a sound file's own structure says, read before the sound library's decoders see it. Those
// decoders trust the file: a WAV claiming 7 samples a second overflowed the library's rate
// converter, a FLAC frame of fewer channels than its stream header made it read through a null
// pointer, a second FLAC stream header leaked what the first had made, and a few hundred kilobytes
// of FLAC or Vorbis decode to gigabytes. The checks read only the bytes they are given, every
// length and count range-checked, and decide before any decoding whether the bytes may go to the
// library and, for an effect, how many bytes of samples they can become at most.
#pragma once
#include <cstddef>
#include <cstdint>

// Slower sample rates are refused, as tracks and as effects: converting from them makes every piece
// a decoder hands over thousands of times larger (a 26 KB WAV at 1 Hz became 1.15 GB as it
// played). The slowest rate in real use is 4000 a second.
constexpr uint32_t kSoundLowestRate = 4000;

// The mixer's own format, which effects are converted to.
struct SoundFormat {
  uint32_t rate = 44100;
  uint32_t channels = 2;
  uint32_t sampleBytes = 2;
};

struct SoundCheck {
  bool refused = false;
  // Why, in a few words for the person running the game; empty unless refused.
  char reason[160] = "";
  // An effect's samples, once decoded whole into the mixer's format, take at most this many bytes.
  uint64_t decodedBytes = 0;
};

// Whether bytes may be opened as a track, which the library decodes piece by piece as it plays:
// any kind of music it reads, refused only where its readers would fail unsafely.
SoundCheck checkSoundTrack(const uint8_t* bytes, size_t size);

// Whether bytes may be decoded whole as an effect: a WAV, OGG (Vorbis or Opus), MP3 or FLAC file
// whose samples take at most sampleLimit bytes in the output format. The size is exact for WAV,
// and an upper bound for the others, counted from the frames and packets the file holds (every
// place a decoder could find one, not what the file declares of its length).
SoundCheck checkSoundClip(const uint8_t* bytes, size_t size, const SoundFormat& output, uint64_t sampleLimit);

// The CRC-8 (polynomial 0x07) that a FLAC frame header ends with, over its length bytes.
uint8_t flacHeaderCrc(const uint8_t* bytes, size_t length);
