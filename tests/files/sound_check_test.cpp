// The checks sound files pass before the library's decoders see them, on files made here: which are
// refused and why, and the most an effect's samples can take once decoded (exact for WAV, counted
// from frames and packets for the compressed formats).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/sound_check.h"
#include "files/sound_write.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kNoLimit = UINT64_MAX;
const SoundFormat kStereo16{44100, 2, 2};

void putLe(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putBe(Bytes& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// A WAV of dataBytes bytes of 0x90 in the given format.
Bytes wave(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t blockAlign, uint32_t dataBytes) {
  Bytes out;
  putText(out, "RIFF");
  putLe(out, 36 + dataBytes, 4);
  putText(out, "WAVEfmt ");
  putLe(out, 16, 4);
  putLe(out, tag, 2);
  putLe(out, channels, 2);
  putLe(out, rate, 4);
  putLe(out, rate * blockAlign, 4);
  putLe(out, blockAlign, 2);
  putLe(out, bits, 2);
  putText(out, "data");
  putLe(out, dataBytes, 4);
  out.insert(out.end(), dataBytes, 0x90);
  return out;
}

Bytes pcm8(uint32_t rate, uint32_t samples) { return wave(1, 1, rate, 8, 1, samples); }

struct Outcome {
  bool refused;
  std::string reason;  // the start of the reason
  uint64_t decodedBytes;
};

void expectClip(const Bytes& bytes, const Outcome& expected, uint64_t limit = kNoLimit) {
  const SoundCheck check = checkSoundClip(bytes.data(), bytes.size(), kStereo16, limit);
  EXPECT_EQ(check.refused, expected.refused) << check.reason;
  EXPECT_EQ(std::string(check.reason).substr(0, expected.reason.size()), expected.reason);
  if (!expected.refused) {
    EXPECT_EQ(check.decodedBytes, expected.decodedBytes);
  }
}

void expectTrack(const Bytes& bytes, const Outcome& expected) {
  const SoundCheck check = checkSoundTrack(bytes.data(), bytes.size());
  EXPECT_EQ(check.refused, expected.refused) << check.reason;
  EXPECT_EQ(std::string(check.reason).substr(0, expected.reason.size()), expected.reason);
}

const Outcome kTaken{false, "", 0};

TEST(SoundCheck, WavRatesAndDecodedSizes) {
  const std::string slow = "a sample rate of ";
  struct Case {
    const char* name;
    Bytes bytes;
    Outcome clip, track;
  } cases[] = {
      {"16-bit mono at 44100", wave(1, 1, 44100, 16, 2, 882), {false, "", 441 * 4}, kTaken},
      // 8000 frames last a second: 44100 frames of the device.
      {"8-bit mono at 8000", pcm8(8000, 8000), {false, "", 44100 * 4}, kTaken},
      {"16-bit stereo at 22050", wave(1, 2, 22050, 16, 4, 4 * 1001), {false, "", 2002 * 4}, kTaken},
      {"float stereo at 48000, rounded up", wave(3, 2, 48000, 32, 8, 8 * 100), {false, "", 92 * 4}, kTaken},
      // Coded formats: at most two samples a byte (4-bit ADPCM), whatever the block size says.
      {"IMA ADPCM mono at 44100", wave(0x11, 1, 44100, 4, 256, 1000), {false, "", 2002 * 4}, kTaken},
      {"the slowest rate taken", pcm8(4000, 100), {false, "", 1103 * 4}, kTaken},
      {"just below it", pcm8(3999, 100), {true, slow + "3999 a second", 0}, {true, slow + "3999", 0}},
      // The library's converter overflowed an int on this one and copied a negative size.
      {"400 kB at 7 a second", pcm8(7, 400000), {true, slow + "7 a second", 0}, {true, slow + "7", 0}},
      // And asked for 16 EB here.
      {"26 kB at 1 a second", pcm8(1, 26000), {true, slow + "1 a second", 0}, {true, slow + "1", 0}},
      {"no samples a second", pcm8(0, 100), {true, "a WAV format the mixer cannot take", 0},
       {true, "a WAV format the mixer cannot take", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectClip(c.bytes, c.clip);
    expectTrack(c.bytes, c.track);
  }
}

// A WAV whose format chunk is followed by a chunk of the given name and claimed length holding
// held bytes, then 100 samples.
Bytes waveWithChunk(const std::string& name, uint32_t claimed, uint32_t held) {
  Bytes chunk;
  putText(chunk, name);
  putLe(chunk, claimed, 4);
  chunk.insert(chunk.end(), held, 'x');
  if (held & 1) chunk.push_back(0);
  Bytes out = pcm8(8000, 100);
  out.insert(out.begin() + 36, chunk.begin(), chunk.end());
  return out;
}

// Found by fuzzing the track path: the library's music reader compared four bytes of a one-byte
// LIST chunk, allocated what a LIST chunk claimed, and its module reader leaked on a tiny file.
TEST(SoundCheck, TracksRefuseChunksTheMusicReaderTrusts) {
  Bytes cut = pcm8(8000, 100);
  cut.erase(cut.end() - 50, cut.end());  // erase, not resize: GCC 12 under ASan warns on a shrinking resize
  Bytes tiny(39, 'K'), module(2000, 0);
  struct Case {
    const char* name;
    Bytes bytes;
    Outcome track;
  } cases[] = {
      {"a LIST chunk of its type and a field", waveWithChunk("LIST", 12, 12), kTaken},
      {"a one-byte LIST chunk", waveWithChunk("LIST", 1, 1), {true, "damaged WAV data", 0}},
      {"a LIST chunk claiming 2.7 GB", waveWithChunk("LIST", 2700000000u, 4), {true, "damaged WAV data", 0}},
      {"another chunk past the end", waveWithChunk("junk", 5000, 8), {true, "damaged WAV data", 0}},
      {"a data chunk cut short still plays", cut, kTaken},
      {"39 bytes of nothing known", tiny, {true, "too short for any music file", 0}},
      {"a file the module reader may know", module, kTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectTrack(c.bytes, c.track);
  }
}

TEST(SoundCheck, EffectsAreRefusedAboveTheSampleLimit) {
  const Bytes second = pcm8(8000, 8000);  // 176400 bytes decoded
  expectClip(second, {false, "", 176400}, 176400);
  expectClip(second, {true, "too long for a sound effect", 0}, 176399);
  expectTrack(second, kTaken);
}

// FLAC: writeFlac's frames hold 4096 samples each; the file's stream header begins at byte 8 and
// its first frame at byte 42.

Bytes flac(size_t frames, int rate = 44100, int64_t declared = -1) {
  return writeFlac(std::vector<int16_t>(frames, 1000), rate, declared);
}

// The metadata block header and body, marked last when it is.
Bytes block(uint32_t type, const Bytes& body, bool last, uint32_t length) {
  Bytes out;
  out.push_back(static_cast<uint8_t>((last ? 0x80 : 0) | type));
  putBe(out, length, 3);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A valid stream of two frames with more metadata blocks after its stream header, each marked last
// or not as made.
Bytes flacWith(const std::vector<Bytes>& blocks) {
  const Bytes whole = flac(2);
  Bytes out(whole.begin(), whole.begin() + 42);
  out[4] = 0;  // the stream header is no longer the last block
  for (const Bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
  out.insert(out.end(), whole.begin() + 42, whole.end());
  return out;
}

Bytes sized(uint32_t type, const Bytes& body, bool last = true) {
  return block(type, body, last, static_cast<uint32_t>(body.size()));
}

// A comment block: the vendor string and each comment as (the length told, the bytes there).
Bytes comments(std::pair<uint32_t, size_t> vendor, const std::vector<std::pair<uint32_t, size_t>>& strings) {
  Bytes body;
  putLe(body, vendor.first, 4);
  body.insert(body.end(), vendor.second, 'v');
  putLe(body, static_cast<uint32_t>(strings.size()), 4);
  for (const auto& [told, there] : strings) {
    putLe(body, told, 4);
    body.insert(body.end(), there, 'c');
  }
  return body;
}

Bytes picture(uint32_t dataLength, size_t dataBytes) {
  Bytes body;
  putBe(body, 3, 4);
  putBe(body, 9, 4);
  putText(body, "image/png");
  putBe(body, 0, 4);
  body.insert(body.end(), 16, 0);
  putBe(body, dataLength, 4);
  body.insert(body.end(), dataBytes, 1);
  return body;
}

Bytes cueSheet(uint8_t tracks, uint8_t indices, size_t trackBytes) {
  Bytes body(396, 0);
  body[395] = tracks;
  Bytes track(36, 0);
  track[35] = indices;
  for (size_t i = 0; i < trackBytes; ++i) body.push_back(i < 36 ? track[i] : 0);
  return body;
}

TEST(SoundCheck, FlacMetadataIsCheckedBeforeTheLibraryReadsIt) {
  const std::string damaged = "damaged FLAC data: ";
  const Bytes empty = flac(0);
  const Bytes streamHeader(empty.begin() + 8, empty.begin() + 42);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string reason;  // empty: taken
  } cases[] = {
      {"padding", flacWith({sized(1, Bytes(10, 0))}), ""},
      {"comments", flacWith({sized(4, comments({3, 3}, {{2, 2}, {5, 5}}))}), ""},
      {"a picture", flacWith({sized(6, picture(5, 5))}), ""},
      {"a cue sheet of one track and two indices", flacWith({sized(5, cueSheet(1, 2, 36 + 24))}), ""},
      {"a seek table of two points", flacWith({sized(3, Bytes(36, 0))}), ""},
      {"an unknown block type", flacWith({sized(50, Bytes(5, 0))}), ""},
      // Each of these leaked the library's converter, made when it read the stream header.
      {"a block running past the end of the file", flacWith({block(1, Bytes(5, 0), true, 100000)}),
       damaged + "a metadata block runs past"},
      {"a vendor string running past its block", flacWith({sized(4, comments({1000, 8}, {}))}),
       damaged + "the comments run past"},
      {"a second stream header", flacWith({sized(1, Bytes(4, 0), false), sized(0, streamHeader)}),
       damaged + "a second stream header"},
      {"a comment running past its block", flacWith({sized(4, comments({0, 0}, {{50, 1}}))}), damaged + "the comments"},
      {"more comments than the block holds", [] {
         Bytes body = comments({0, 0}, {{1, 1}});
         body[4] = 5;  // the count
         return flacWith({sized(4, body)});
       }(),
       damaged + "the comments"},
      {"picture data running past its block", flacWith({sized(6, picture(1000, 5))}), damaged + "the picture"},
      {"a cue sheet's indices running past it", flacWith({sized(5, cueSheet(1, 2, 36 + 12))}),
       damaged + "the cue sheet"},
      {"a seek table with a partial point", flacWith({sized(3, Bytes(17, 0))}), damaged + "a seek table"},
      {"an application block of two bytes", flacWith({sized(2, Bytes(2, 0))}), damaged + "an application"},
      {"the invalid block type", flacWith({sized(127, Bytes(5, 0))}), damaged + "a metadata block of the invalid"},
      {"no stream header first", [] {
         const Bytes whole = flac(2), padding = sized(1, Bytes(4, 0), false);
         Bytes out(whole.begin(), whole.begin() + 4);
         out.insert(out.end(), padding.begin(), padding.end());
         out.insert(out.end(), whole.begin() + 4, whole.end());
         return out;
       }(), damaged + "the stream header is not the first block"},
      // The frames are then read as blocks: the sync code as a block of type 127, of 16 MB.
      {"no block marked last", flacWith({sized(1, Bytes(4, 0), false)}), damaged + "a metadata block runs past"},
      {"nothing after the magic", Bytes{'f', 'L', 'a', 'C'}, damaged + "the metadata runs past"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome expected{!c.reason.empty(), c.reason, 2 * 4096 * 4};
    expectClip(c.bytes, expected);
    expectTrack(c.bytes, expected);
  }
}

TEST(SoundCheck, FlacEffectsAreBoundedByTheirFramesAndFramesMustMatchTheStream) {
  Bytes eightChannels = flac(3);
  eightChannels[20] |= 0x0E;  // the stream header's channels - 1: 7
  Bytes wider = flac(3);      // the stream header's bits per sample - 1: 23
  wider[20] |= 0x01;
  wider[21] = static_cast<uint8_t>((wider[21] & 0x0F) | 0x70);
  Bytes falseStarts = flac(3);
  // Sync codes whose headers' checksums fail, and one of a reserved block size: no frame of these.
  for (const Bytes& junk : {Bytes{0xFF, 0xF8, 0xC0, 0x08, 0x00, 0x00}, Bytes{0xFF, 0xF9, 0x00, 0x08, 0x00, 0x00}}) {
    falseStarts.insert(falseStarts.end(), junk.begin(), junk.end());
  }
  const std::string damaged = "damaged FLAC data: ";
  struct Case {
    const char* name;
    Bytes bytes;
    Outcome clip, track;
  } cases[] = {
      {"three frames", flac(3), {false, "", 3 * 4096 * 4}, kTaken},
      // A few hundred kilobytes of such frames decoded to half a gigabyte whatever the header said.
      {"thirty frames declaring one", flac(30, 44100, 4096), {false, "", 30 * 4096 * 4}, kTaken},
      {"three frames at 8000 a second", flac(3, 8000), {false, "", (3 * 4096 * 44100 + 7999) / 8000 * 4}, kTaken},
      {"sync codes that begin no frame", falseStarts, {false, "", 3 * 4096 * 4}, kTaken},
      {"1000 a second", flac(3, 1000), {true, "a sample rate of 1000 a second", 0}, {true, "a sample rate of 1000", 0}},
      // The library's converter read the missing channels through a null pointer.
      {"mono frames in an eight-channel stream", eightChannels,
       {true, damaged + "a frame's channels (1) differ from the stream header's (8)", 0}, {true, damaged, 0}},
      {"16-bit frames in a 24-bit stream", wider,
       {true, damaged + "a frame's sample size (16 bits) differs from the stream header's (24)", 0},
       {true, damaged, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectClip(c.bytes, c.clip);
    expectTrack(c.bytes, c.track);
  }
}

// Ogg pages (their checksums left 0: the checks do not read them), each packet under 255 bytes.
Bytes oggPage(uint8_t type, const std::vector<Bytes>& packets) {
  Bytes out;
  putText(out, "OggS");
  out.push_back(0);
  out.push_back(type);
  out.insert(out.end(), 8 + 4 + 4 + 4, 0);  // granule position, serial number, sequence, checksum
  out.push_back(static_cast<uint8_t>(packets.size()));
  for (const Bytes& packet : packets) out.push_back(static_cast<uint8_t>(packet.size()));
  for (const Bytes& packet : packets) out.insert(out.end(), packet.begin(), packet.end());
  return out;
}

Bytes vorbisHead(uint32_t rate, uint8_t blockSizes) {
  Bytes head{1};
  putText(head, "vorbis");
  putLe(head, 0, 4);
  head.push_back(2);
  putLe(head, rate, 4);
  head.insert(head.end(), 12, 0);
  head.push_back(blockSizes);
  head.push_back(1);
  return head;
}

Bytes opusHead() {
  Bytes head;
  putText(head, "OpusHead");
  head.insert(head.end(), {1, 2, 0, 0});
  putLe(head, 44100, 4);
  head.insert(head.end(), 3, 0);
  return head;
}

Bytes ogg(const Bytes& head, size_t packets) {
  Bytes out = oggPage(0x02, {head});
  const Bytes audio = oggPage(0, std::vector<Bytes>(packets, Bytes(3, 7)));
  out.insert(out.end(), audio.begin(), audio.end());
  return out;
}

TEST(SoundCheck, OggEffectsAreBoundedByTheirPackets) {
  const std::string garbled = "OggS" + std::string(60, '\1');
  struct Case {
    const char* name;
    Bytes bytes;
    Outcome clip, track;
  } cases[] = {
      // Long blocks of 2048 give 1024 samples a packet at most; the head is a packet too.
      {"Vorbis at 44100", ogg(vorbisHead(44100, 0xB8), 10), {false, "", 11 * 1024 * 4}, kTaken},
      {"Vorbis at 22050, blocks of 8192", ogg(vorbisHead(22050, 0xD8), 10), {false, "", 11 * 8192 * 4}, kTaken},
      // 120 ms at 48000 a second: 5760 samples, 5292 of the device's.
      {"Opus", ogg(opusHead(), 10), {false, "", 11 * 5292 * 4}, kTaken},
      {"Vorbis at 1000 a second", ogg(vorbisHead(1000, 0xB8), 10), {true, "a sample rate of 1000", 0},
       {true, "a sample rate of 1000", 0}},
      // The library refuses a track without either itself; an effect would be unbounded.
      {"no stream the library reads", Bytes(garbled.begin(), garbled.end()),
       {true, "damaged or unsupported sound data (no Vorbis or Opus stream)", 0}, kTaken},
      {"Vorbis blocks the decoder refuses", ogg(vorbisHead(44100, 0xE8), 10), {true, "damaged or unsupported", 0},
       kTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectClip(c.bytes, c.clip);
    expectTrack(c.bytes, c.track);
  }
}

// MPEG audio frame headers 417 bytes apart (a layer III frame at 128 kbit/s and 44100 a second).
Bytes mpeg(const std::vector<Bytes>& headers, const std::string& before = "") {
  Bytes out(before.begin(), before.end());
  for (const Bytes& header : headers) {
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), 417 - header.size(), 0);
  }
  return out;
}

TEST(SoundCheck, Mp3EffectsAreBoundedByTheirFrameHeaders) {
  const Bytes layer3{0xFF, 0xFB, 0x90, 0x00};          // MPEG 1, 1152 samples at 44100
  const Bytes layer3Half{0xFF, 0xF3, 0x90, 0x00};      // MPEG 2, 576 samples at 22050
  const Bytes layer1{0xFF, 0xFF, 0x90, 0x00};          // 384 samples at 44100
  const Bytes reservedLayer{0xFF, 0xF9, 0x90, 0x00};
  const Bytes badBitRate{0xFF, 0xFB, 0xF0, 0x00};
  const Bytes reservedRate{0xFF, 0xFB, 0x9C, 0x00};
  struct Case {
    const char* name;
    Bytes bytes;
    Outcome clip;
  } cases[] = {
      {"ten frames", mpeg(std::vector<Bytes>(10, layer3)), {false, "", 10 * 1152 * 4}},
      {"after a tag", mpeg({layer3, layer3}, "ID3\3\0\0\0\0\0\0"), {false, "", 2 * 1152 * 4}},
      {"every kind counted by its samples", mpeg({layer3, layer3Half, layer1}), {false, "", (1152 + 1152 + 384) * 4}},
      {"headers the decoder never takes", mpeg({layer3, reservedLayer, badBitRate, reservedRate}),
       {false, "", 1152 * 4}},
      // The library tells MP3 by a layer III sync or a tag: anything else would reach another decoder.
      {"beginning with layer I", mpeg({layer1, layer3}), {true, "not a WAV, OGG, MP3 or FLAC file", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectClip(c.bytes, c.clip);
  }
}

// An AIFF of an odd-sized chunk before its COMM chunk, whose rate is an 80-bit float.
Bytes aiff(uint32_t rate) {
  Bytes out;
  putText(out, "FORM");
  putBe(out, 0, 4);
  putText(out, "AIFFNAME");
  putBe(out, 3, 4);
  out.insert(out.end(), 4, 'n');  // three bytes and the pad
  putText(out, "COMM");
  putBe(out, 18, 4);
  putBe(out, 1, 2);    // channels
  putBe(out, 100, 4);  // frames
  putBe(out, 16, 2);   // bits
  int exponent = 31;
  while (exponent > 0 && !(rate >> exponent)) --exponent;
  putBe(out, 16383 + exponent, 2);
  putBe(out, rate << (31 - exponent), 4);
  putBe(out, 0, 4);
  putText(out, "SSND");
  putBe(out, 208, 4);
  out.insert(out.end(), 208, 0);
  return out;
}

TEST(SoundCheck, AiffTracksDeclaringSlowRatesAreRefused) {
  expectTrack(aiff(44100), kTaken);
  expectTrack(aiff(4000), kTaken);
  expectTrack(aiff(3999), {true, "a sample rate of 3999 a second", 0});
  expectTrack(aiff(1), {true, "a sample rate of 1 a second", 0});
  // Never an effect: its reader trusts chunk lengths.
  expectClip(aiff(44100), {true, "not a WAV, OGG, MP3 or FLAC file", 0});
}

// Every prefix of each kind of file, in a block of exactly its size: the sanitizer builds see that
// no check reads past the end, whatever is cut.
TEST(SoundCheck, EveryPrefixIsReadWithinItsBytes) {
  const Bytes wholes[] = {
      pcm8(8000, 50),
      flacWith({sized(4, comments({3, 3}, {{2, 2}})), sized(6, picture(2, 2)), sized(5, cueSheet(1, 1, 48))}),
      ogg(vorbisHead(44100, 0xB8), 3), mpeg({Bytes{0xFF, 0xFB, 0x90, 0x00}}), aiff(22050),
  };
  for (const Bytes& whole : wholes) {
    for (size_t length = 0; length <= whole.size(); ++length) {
      SCOPED_TRACE(length);
      const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      checkSoundClip(prefix.data(), prefix.size(), kStereo16, kNoLimit);
      const SoundCheck track = checkSoundTrack(prefix.data(), prefix.size());
      if (length == whole.size()) {
        EXPECT_FALSE(track.refused) << track.reason;
      }
    }
  }
}

}  // namespace
