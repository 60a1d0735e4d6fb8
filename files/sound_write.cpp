// Little-endian WAV and big-endian FLAC and module fields, written byte by byte.
#include "files/sound_write.h"

#include <cstddef>

#include "files/sound_check.h"

namespace {

void put16le(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32le(std::vector<uint8_t>& out, uint32_t v) {
  put16le(out, v & 0xFFFF);
  put16le(out, v >> 16);
}
void put16be(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void putText(std::vector<uint8_t>& out, const char* text) {
  while (*text) out.push_back(static_cast<uint8_t>(*text++));
}

}  // namespace

std::vector<uint8_t> writeWav(const std::vector<int16_t>& samples, int rate) {
  std::vector<uint8_t> out;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  putText(out, "RIFF");
  put32le(out, 36 + dataBytes);
  putText(out, "WAVEfmt ");
  put32le(out, 16);
  put16le(out, 1);  // integer samples
  put16le(out, 1);  // mono
  put32le(out, static_cast<uint32_t>(rate));
  put32le(out, static_cast<uint32_t>(rate) * 2);
  put16le(out, 2);
  put16le(out, 16);
  putText(out, "data");
  put32le(out, dataBytes);
  for (int16_t sample : samples) put16le(out, static_cast<uint16_t>(sample));
  return out;
}

namespace {

uint16_t flacCrc16(const uint8_t* bytes, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x8005 : crc << 1);
  }
  return crc;
}

}  // namespace

std::vector<uint8_t> writeFlac(const std::vector<int16_t>& frameValues, int rate, int64_t declaredSamples) {
  constexpr uint32_t kFrameSamples = 4096;
  const uint64_t total = declaredSamples < 0 ? frameValues.size() * uint64_t{kFrameSamples} : uint64_t(declaredSamples);
  std::vector<uint8_t> out;
  putText(out, "fLaC");
  out.push_back(0x80);  // the stream header, the last metadata block
  out.push_back(0);
  out.push_back(0);
  out.push_back(34);
  put16be(out, kFrameSamples);  // smallest and largest block
  put16be(out, kFrameSamples);
  out.insert(out.end(), 6, 0);  // frame sizes unknown
  // 20 bits of rate, 3 of channels - 1, 5 of bits per sample - 1, 36 of samples.
  const uint64_t fields = uint64_t(rate) << 44 | uint64_t{15} << 36 | (total & 0xFFFFFFFFFull);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(fields >> shift));
  out.insert(out.end(), 16, 0);  // no MD5 signature
  for (size_t number = 0; number < frameValues.size(); ++number) {
    const size_t start = out.size();
    // Fixed blocks of 4096, the stream's rate, mono, 16 bits; the frame number coded as UTF-8 is.
    const uint8_t head[] = {0xFF, 0xF8, 0xC0, 0x08};
    out.insert(out.end(), head, head + 4);
    const uint32_t n = static_cast<uint32_t>(number);
    if (n < 0x80) {
      out.push_back(static_cast<uint8_t>(n));
    } else if (n < 0x800) {
      out.push_back(static_cast<uint8_t>(0xC0 | n >> 6));
      out.push_back(static_cast<uint8_t>(0x80 | (n & 0x3F)));
    } else if (n < 0x10000) {
      out.push_back(static_cast<uint8_t>(0xE0 | n >> 12));
      out.push_back(static_cast<uint8_t>(0x80 | (n >> 6 & 0x3F)));
      out.push_back(static_cast<uint8_t>(0x80 | (n & 0x3F)));
    } else {
      out.push_back(static_cast<uint8_t>(0xF0 | (n >> 18 & 0x07)));
      out.push_back(static_cast<uint8_t>(0x80 | (n >> 12 & 0x3F)));
      out.push_back(static_cast<uint8_t>(0x80 | (n >> 6 & 0x3F)));
      out.push_back(static_cast<uint8_t>(0x80 | (n & 0x3F)));
    }
    out.push_back(flacHeaderCrc(out.data() + start, out.size() - start));
    out.push_back(0x00);  // a constant subframe
    put16be(out, static_cast<uint16_t>(frameValues[number]));
    const uint16_t crc = flacCrc16(out.data() + start, out.size() - start);
    put16be(out, crc);
  }
  return out;
}

std::vector<uint8_t> writeTrackerModule(const TrackerSong& song) {
  constexpr int kRows = 64, kChannels = 4, kSamples = 31;
  const size_t sampleWords = song.sample.size() / 2;
  if (song.sample.size() % 2 != 0 || sampleWords > 0xFFFF || song.speed < 1 || song.speed > 31 ||
      song.tempo < 32 || song.tempo > 255) {
    return {};
  }
  std::vector<uint8_t> out(20, 0);  // title
  for (int i = 0; i < kSamples; ++i) {
    out.insert(out.end(), 22, 0);  // name
    const bool used = i == 0 && sampleWords > 0;
    put16be(out, used ? static_cast<uint32_t>(sampleWords) : 0);
    out.push_back(0);                // finetune
    out.push_back(used ? 64 : 0);    // volume
    put16be(out, 0);                 // loop start
    put16be(out, used ? static_cast<uint32_t>(sampleWords) : 1);  // loop length; 1: no loop
  }
  out.push_back(1);    // one position in the order list
  out.push_back(127);  // no restart position
  out.insert(out.end(), 128, 0);
  putText(out, "M.K.");
  const size_t pattern = out.size();
  out.insert(out.end(), kRows * kChannels * 4, 0);
  auto cell = [&](int row, int channel) { return &out[pattern + (row * kChannels + channel) * 4]; };
  for (const TrackerNote& note : song.notes) {
    if (note.row < 0 || note.row >= kRows || note.channel < 0 || note.channel >= kChannels ||
        note.period < 0 || note.period > 0xFFF) {
      return {};
    }
    uint8_t* c = cell(note.row, note.channel);
    c[0] = static_cast<uint8_t>(note.period >> 8);  // sample number 1: high nibble 0
    c[1] = static_cast<uint8_t>(note.period);
    c[2] = 0x10;  // sample 1's low nibble, no effect
  }
  // Speed and tempo on the first row, in the effect column of a channel without a note there.
  int effects = 0;
  const int values[2] = {song.speed, song.tempo};
  for (int channel = kChannels - 1; channel >= 0 && effects < 2; --channel) {
    uint8_t* c = cell(0, channel);
    if (c[0] | c[1] | c[2]) continue;
    c[2] = 0x0F;
    c[3] = static_cast<uint8_t>(values[effects++]);
  }
  if (effects < 2) return {};
  for (int8_t sample : song.sample) out.push_back(static_cast<uint8_t>(sample));
  return out;
}
