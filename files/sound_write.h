// Writing small sound files: the example game's effect and tune, and seeds for the fuzzer. The
// runtime itself never writes sound.
#pragma once
#include <cstdint>
#include <vector>

// A WAV file of 16-bit mono samples at rate.
std::vector<uint8_t> writeWav(const std::vector<int16_t>& samples, int rate);

// A FLAC file of 16-bit mono samples at rate (4000 to 655350): one frame of 4096 samples for each
// value, every sample of it that value (the format's most compact frame: a dozen bytes), after a
// stream header declaring declaredSamples (the frames' total when negative).
std::vector<uint8_t> writeFlac(const std::vector<int16_t>& frameValues, int rate, int64_t declaredSamples = -1);

// A four-channel tracker module (.mod) with one sample, looped over its whole length, and one
// pattern of 64 rows played once in order.
struct TrackerNote {
  int row = 0;      // 0 to 63
  int channel = 0;  // 0 to 3
  int period = 0;   // the note as a period: 428 is C in the middle octave, smaller is higher
};
struct TrackerSong {
  std::vector<int8_t> sample;  // an even number of bytes, at most 131070
  int speed = 6;               // ticks per row
  int tempo = 125;             // beats per minute, 32 to 255
  std::vector<TrackerNote> notes;
};
// Empty when the song does not fit the format.
std::vector<uint8_t> writeTrackerModule(const TrackerSong& song);
