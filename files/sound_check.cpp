// The sound files' structures, walked with a length check before every read: RIFF chunks and WAV
// formats, FLAC metadata blocks and frame headers, Ogg pages and their first packets, MPEG audio
// frame headers and AIFF's COMM chunk.
#include "files/sound_check.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "files/file_signatures.h"

uint8_t flacHeaderCrc(const uint8_t* bytes, size_t length) {
  uint8_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>(crc & 0x80 ? crc << 1 ^ 0x07 : crc << 1);
  }
  return crc;
}

namespace {

void refuse(SoundCheck* check, const char* format, ...) {
  check->refused = true;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(check->reason, sizeof check->reason, format, arguments);
  va_end(arguments);
}

uint32_t le16(const uint8_t* at) { return uint32_t{at[0]} | uint32_t{at[1]} << 8; }
uint32_t le32(const uint8_t* at) { return le16(at) | le16(at + 2) << 16; }
uint32_t be16(const uint8_t* at) { return uint32_t{at[0]} << 8 | at[1]; }
uint32_t be24(const uint8_t* at) { return uint32_t{at[0]} << 16 | be16(at + 1); }
uint32_t be32(const uint8_t* at) { return be16(at) << 16 | be16(at + 2); }

bool begins(const uint8_t* bytes, size_t size, size_t at, const char* text) {
  const size_t length = std::strlen(text);
  return size >= at && size - at >= length && std::memcmp(bytes + at, text, length) == 0;
}

// Bytes of output for frames at rate, converted to the output's rate and frame size, rounded up.
uint64_t outputBytes(uint64_t frames, uint32_t rate, const SoundFormat& output) {
  const uint64_t converted = (frames * output.rate + rate - 1) / rate;
  return converted * output.channels * output.sampleBytes;
}

// The common end of a clip's check: the bound against the limit.
void limitClip(SoundCheck* check, uint64_t decodedBytes, uint64_t sampleLimit) {
  check->decodedBytes = decodedBytes;
  if (decodedBytes > sampleLimit) {
    refuse(check, "too long for a sound effect (up to %llu MiB of samples, at most %llu): play it with Music.playFile",
           static_cast<unsigned long long>((decodedBytes + (1u << 20) - 1) >> 20),
           static_cast<unsigned long long>(sampleLimit >> 20));
  }
}

void refuseRate(SoundCheck* check, uint64_t rate) {
  refuse(check, "a sample rate of %llu a second: no sound slower than %u a second is played",
         static_cast<unsigned long long>(rate), kSoundLowestRate);
}

// WAV

// Whether every chunk of a RIFF file lies inside it. The library's WAV reader allocates what a
// chunk header claims before it reads: a 76-byte file claiming a 3.9 GB data chunk asked for it.
bool riffChunksFit(const uint8_t* bytes, size_t size) {
  size_t at = 12;
  while (at + 8 <= size) {
    const uint64_t length = le32(bytes + at + 4);
    if (length > size - at - 8) return false;
    at += 8 + length + (length & 1);  // chunks are padded to even lengths; the last pad may be missing
  }
  return true;
}

// The same for a track, whose data chunk may run past the end (a recording cut short still plays
// what there is), but no other chunk may: the library's music reader allocates what a LIST chunk
// claims, and compares the four-byte type of one shorter than that.
bool riffTrackChunksFit(const uint8_t* bytes, size_t size) {
  size_t at = 12;
  while (at + 8 <= size) {
    const uint64_t length = le32(bytes + at + 4);
    const bool data = begins(bytes, size, at, "data");
    if (!data && length > size - at - 8) return false;
    if (begins(bytes, size, at, "LIST") && length < 4) return false;
    if (data && length > size - at - 8) return true;
    at += 8 + length + (length & 1);
  }
  return true;
}

// Below this size a file that no reader of ours recognises is no music: a tracker module's header
// and pattern alone take more. The module library tried a 39-byte file as one and leaked.
constexpr size_t kSmallestModule = 1084;

constexpr uint32_t kWavePcm = 1, kWaveFloat = 3;

// Whether a format chunk describes frames the library's converters can divide by: zero channels,
// zero samples a second, more channels than it mixes, or plain samples whose frame size disagrees
// with the channels stopped the process with a division fault inside the library.
bool waveFormatUsable(const uint8_t* format) {
  constexpr uint32_t kMostChannels = 8, kFastestRate = 384000;
  const uint32_t tag = le16(format), channels = le16(format + 2), rate = le32(format + 4);
  const uint32_t blockAlign = le16(format + 12), bits = le16(format + 14);
  if (channels == 0 || channels > kMostChannels || rate == 0 || rate > kFastestRate) return false;
  if (blockAlign < channels) return false;
  if (tag != kWavePcm && tag != kWaveFloat) return true;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64) return false;
  return blockAlign == channels * (bits / 8);
}

// The frames a data chunk of dataBytes holds in the format: whole frames for plain samples, and for
// the coded formats the library reads (A-law, mu-law, the two ADPCMs) at most two samples a byte,
// their densest coding.
uint64_t waveFrames(const uint8_t* format, uint64_t dataBytes) {
  const uint32_t tag = le16(format), channels = le16(format + 2), blockAlign = le16(format + 12);
  constexpr uint32_t kExtensible = 0xFFFE;
  if (tag == kWavePcm || tag == kWaveFloat || tag == kExtensible) return dataBytes / blockAlign;
  return 2 * dataBytes / channels + 2;
}

// Checks every format chunk (the first refusal wins) and, for a clip, bounds the samples by the
// slowest format and the longest data chunk.
void checkWave(const uint8_t* bytes, size_t size, const SoundFormat& output, SoundCheck* check) {
  uint64_t longestData = 0;
  size_t at = 12;
  while (at + 8 <= size) {
    const uint64_t length = le32(bytes + at + 4);
    const uint64_t inFile = std::min<uint64_t>(length, size - at - 8);
    if (std::memcmp(bytes + at, "data", 4) == 0) longestData = std::max(longestData, inFile);
    if (length > size - at - 8) break;
    at += 8 + length + (length & 1);
  }
  at = 12;
  while (at + 8 <= size) {
    const uint64_t length = le32(bytes + at + 4);
    if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
      const uint8_t* format = bytes + at + 8;
      if (length < 16 || at + 8 + 16 > size || !waveFormatUsable(format)) {
        refuse(check, "a WAV format the mixer cannot take (channels, rate or sample size)");
        return;
      }
      const uint32_t rate = le32(format + 4);
      if (rate < kSoundLowestRate) {
        refuseRate(check, rate);
        return;
      }
      check->decodedBytes = std::max(check->decodedBytes, outputBytes(waveFrames(format, longestData), rate, output));
    }
    if (length > size - at - 8) break;
    at += 8 + length + (length & 1);
  }
}

// FLAC

struct FlacStream {
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint32_t bits = 0;
  size_t framesStart = 0;
};

// A vorbis comment block: the vendor string, then a count of strings, each with its length (all
// little-endian), every one inside the block. The library's metadata reader leaked its converter
// when one ran past the end.
bool flacCommentsFit(const uint8_t* block, uint64_t length) {
  uint64_t at = 0;
  if (length < 4) return false;
  at = 4 + uint64_t{le32(block)};
  if (at > length || length - at < 4) return false;
  const uint32_t count = le32(block + at);
  at += 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (length - at < 4) return false;
    const uint64_t string = le32(block + at);
    at += 4;
    if (string > length - at) return false;
    at += string;
  }
  return true;
}

// A picture block: type, MIME type and description (each with a big-endian length), four sizes
// and the picture's data, every one inside the block.
bool flacPictureFits(const uint8_t* block, uint64_t length) {
  uint64_t at = 4;
  for (int text = 0; text < 2; ++text) {
    if (length < at + 4) return false;
    const uint64_t string = be32(block + at);
    at += 4;
    if (string > length - at) return false;
    at += string;
  }
  at += 16;
  if (length < at + 4) return false;
  return be32(block + at) <= length - at - 4;
}

// A cue sheet: a 396-byte head ending with the track count, then per track 36 bytes ending with its
// index count and 12 bytes per index.
bool flacCueSheetFits(const uint8_t* block, uint64_t length) {
  constexpr uint64_t kHead = 396, kTrack = 36, kIndex = 12;
  if (length < kHead) return false;
  const uint32_t tracks = block[kHead - 1];
  uint64_t at = kHead;
  for (uint32_t i = 0; i < tracks; ++i) {
    if (length - at < kTrack) return false;
    at += kTrack;
    at += kIndex * block[at - 1];
    if (at > length) return false;
  }
  return true;
}

// The metadata blocks: a stream header first and only there, each block inside the file and well
// formed within, up to the one marked last, after which the frames begin.
bool readFlacMetadata(const uint8_t* bytes, size_t size, FlacStream* stream, SoundCheck* check) {
  enum { kStreamInfo = 0, kApplication = 2, kSeekTable = 3, kComments = 4, kCueSheet = 5, kPicture = 6,
         kInvalid = 127 };
  size_t at = 4;
  bool last = false;
  for (bool first = true; !last; first = false) {
    if (size - at < 4) {
      refuse(check, "damaged FLAC data: the metadata runs past the end of the file");
      return false;
    }
    last = (bytes[at] & 0x80) != 0;
    const uint32_t type = bytes[at] & 0x7F;
    const uint64_t length = be24(bytes + at + 1);
    at += 4;
    const uint8_t* block = bytes + at;
    const char* fault = nullptr;
    if (length > size - at) {
      fault = "a metadata block runs past the end of the file";
    } else if (first && (type != kStreamInfo || length != 34)) {
      fault = "the stream header is not the first block";
    } else if (!first && type == kStreamInfo) {
      fault = "a second stream header";
    } else if (type == kInvalid) {
      fault = "a metadata block of the invalid type 127";
    } else if (type == kApplication && length < 4) {
      fault = "an application block without its identifier";
    } else if (type == kSeekTable && length % 18 != 0) {
      fault = "a seek table with a partial point";
    } else if (type == kComments && !flacCommentsFit(block, length)) {
      fault = "the comments run past the end of their block";
    } else if (type == kCueSheet && !flacCueSheetFits(block, length)) {
      fault = "the cue sheet runs past the end of its block";
    } else if (type == kPicture && !flacPictureFits(block, length)) {
      fault = "the picture runs past the end of its block";
    }
    if (fault) {
      refuse(check, "damaged FLAC data: %s", fault);
      return false;
    }
    if (type == kStreamInfo) {
      stream->rate = uint32_t{block[10]} << 12 | uint32_t{block[11]} << 4 | block[12] >> 4;
      stream->channels = ((block[12] >> 1) & 7) + 1;
      stream->bits = ((block[12] & 1) << 4 | block[13] >> 4) + 1;
    }
    at += length;
  }
  stream->framesStart = at;
  return true;
}

struct FlacFrame {
  uint32_t samples = 0;
  uint32_t channels = 0;
  uint32_t bits = 0;  // 0: the stream header's
};

// The frame header at bytes (which begin with the sync code), as the decoder would take it: false
// unless its fields are ones the decoder decodes and its checksum matches.
bool readFlacFrameHeader(const uint8_t* bytes, size_t size, FlacFrame* frame) {
  if (size < 5) return false;
  const uint32_t sizeCode = bytes[2] >> 4, rateCode = bytes[2] & 15;
  const uint32_t channelCode = bytes[3] >> 4, bitsCode = (bytes[3] >> 1) & 7;
  static const uint32_t kBits[8] = {0, 8, 12, 0, 16, 20, 24, 32};
  if (sizeCode == 0 || rateCode == 15 || channelCode > 10 || bitsCode == 3) return false;
  frame->channels = channelCode < 8 ? channelCode + 1 : 2;
  frame->bits = kBits[bitsCode];
  // The frame or sample number, coded as UTF-8 is, in up to seven bytes.
  size_t at = 4;
  const uint8_t lead = bytes[at++];
  int more = 0;
  if (lead >= 0x80) {
    for (uint8_t mask = 0x40; lead & mask && more < 7; mask >>= 1) ++more;
    if (more == 0 || more > 6) return false;
  }
  if (size - at < static_cast<size_t>(more)) return false;
  for (int i = 0; i < more; ++i) {
    if ((bytes[at++] & 0xC0) != 0x80) return false;
  }
  const size_t sizeBytes = sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
  const size_t rateBytes = rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
  if (size - at < sizeBytes + rateBytes + 1) return false;
  if (sizeCode == 1) {
    frame->samples = 192;
  } else if (sizeCode <= 5) {
    frame->samples = 576u << (sizeCode - 2);
  } else if (sizeCode <= 7) {
    frame->samples = (sizeBytes == 1 ? bytes[at] : be16(bytes + at)) + 1;
  } else {
    frame->samples = 256u << (sizeCode - 8);
  }
  at += sizeBytes + rateBytes;
  return flacHeaderCrc(bytes, at) == bytes[at];
}

// Every place after the metadata where the decoder could find a frame (it searches again after
// anything it cannot read): each must have the stream's channels and sample size, which the
// library's converter trusts, and their samples together bound the clip.
void checkFlac(const uint8_t* bytes, size_t size, const SoundFormat& output, SoundCheck* check) {
  FlacStream stream;
  if (!readFlacMetadata(bytes, size, &stream, check)) return;
  if (stream.rate < kSoundLowestRate) {
    refuseRate(check, stream.rate);
    return;
  }
  uint64_t samples = 0;
  for (size_t at = stream.framesStart; at + 1 < size; ++at) {
    if (bytes[at] != 0xFF || (bytes[at + 1] & 0xFE) != 0xF8) continue;
    FlacFrame frame;
    if (!readFlacFrameHeader(bytes + at, size - at, &frame)) continue;
    if (frame.channels != stream.channels) {
      refuse(check, "damaged FLAC data: a frame's channels (%u) differ from the stream header's (%u)", frame.channels,
             stream.channels);
      return;
    }
    if (frame.bits != 0 && frame.bits != stream.bits) {
      refuse(check, "damaged FLAC data: a frame's sample size (%u bits) differs from the stream header's (%u)",
             frame.bits, stream.bits);
      return;
    }
    samples += frame.samples;
  }
  check->decodedBytes = outputBytes(samples, stream.rate, output);
}

// Ogg

// Every place an Ogg page could begin (a decoder searches again after a damaged page): packets are
// counted on each, and the first packet of each stream's first page says what the stream is.
// Vorbis gives at most half its long block per packet, Opus at most 120 ms at 48000 a second.
// Without either the library refuses the file itself; an effect is refused here, unbounded.
void checkOgg(const uint8_t* bytes, size_t size, const SoundFormat& output, bool clip, SoundCheck* check) {
  uint64_t packets = 0;
  uint32_t mostSamples = 0;        // per packet, of any stream
  uint32_t slowestRate = UINT32_MAX;
  for (size_t at = 0; size - at >= 27; ++at) {
    if (std::memcmp(bytes + at, "OggS", 4) != 0 || bytes[at + 4] != 0) continue;
    const size_t segments = bytes[at + 26];
    if (size - at - 27 < segments) continue;
    const uint8_t* lacing = bytes + at + 27;
    size_t body = 0, firstPacket = 0;
    bool firstEnded = false;
    for (size_t i = 0; i < segments; ++i) {
      body += lacing[i];
      if (lacing[i] < 255) ++packets;
      if (!firstEnded) firstPacket += lacing[i];
      firstEnded = firstEnded || lacing[i] < 255;
    }
    const size_t bodyAt = at + 27 + segments;
    if (body > size - bodyAt || !(bytes[at + 5] & 0x02)) continue;
    const uint8_t* packet = bytes + bodyAt;
    if (firstPacket >= 30 && packet[0] == 1 && std::memcmp(packet + 1, "vorbis", 6) == 0) {
      const uint32_t rate = le32(packet + 12);
      const uint32_t shortBlock = packet[28] & 15, longBlock = packet[28] >> 4;
      if (rate < kSoundLowestRate) {
        refuseRate(check, rate);
        return;
      }
      if (shortBlock < 6 || longBlock > 13 || shortBlock > longBlock) continue;  // the decoder refuses it
      mostSamples = std::max(mostSamples, (1u << longBlock) / 2);
      slowestRate = std::min(slowestRate, rate);
    } else if (firstPacket >= 19 && std::memcmp(packet, "OpusHead", 8) == 0) {
      mostSamples = std::max<uint32_t>(mostSamples, 5760);
      slowestRate = std::min<uint32_t>(slowestRate, 48000);
    }
  }
  if (mostSamples == 0) {
    if (clip) refuse(check, "damaged or unsupported sound data (no Vorbis or Opus stream)");
    return;
  }
  check->decodedBytes = packets * outputBytes(mostSamples, slowestRate, output);
}

// MPEG audio

// Every frame header anywhere in the file, as the decoder resynchronises on one after anything it
// cannot read; those of a reserved layer, sample rate or bit rate it never takes.
void checkMpeg(const uint8_t* bytes, size_t size, const SoundFormat& output, SoundCheck* check) {
  static const uint32_t kRates[4][3] = {
      {11025, 12000, 8000}, {22050, 24000, 16000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  uint64_t total = 0;
  for (size_t at = 0; at + 4 <= size; ++at) {
    if (bytes[at] != 0xFF || (bytes[at + 1] & 0xE0) != 0xE0) continue;
    const uint32_t version = (bytes[at + 1] >> 3) & 3, layer = (bytes[at + 1] >> 1) & 3;
    const uint32_t bitRate = bytes[at + 2] >> 4, rateIndex = (bytes[at + 2] >> 2) & 3;
    if (layer == 0 || bitRate == 15 || rateIndex == 3) continue;
    const uint32_t samples = layer == 3 ? 384 : layer == 2 || version == 3 ? 1152 : 576;
    total += outputBytes(samples, kRates[version][rateIndex], output);
  }
  check->decodedBytes = total;
}

// AIFF, which tracks may be

// The sample rate of an AIFF's COMM chunk, an 80-bit extended float; 0 when there is none.
double aiffRate(const uint8_t* bytes, size_t size) {
  size_t at = 12;
  while (at + 8 <= size) {
    const uint64_t length = be32(bytes + at + 4);
    if (std::memcmp(bytes + at, "COMM", 4) == 0) {
      if (length < 18 || size - at - 8 < 18) return 0;
      const uint8_t* rate = bytes + at + 8 + 8;
      const int exponent = static_cast<int>(be16(rate) & 0x7FFF);
      const uint64_t mantissa = uint64_t{be32(rate + 2)} << 32 | be32(rate + 6);
      if (be16(rate) & 0x8000) return 0;
      return std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    }
    if (length > size - at - 8) return 0;
    at += 8 + length + (length & 1);
  }
  return 0;
}

// Which reader a file goes to, told by its first bytes as the sound library tells them.
enum class SoundKind { Wave, Flac, Ogg, Mpeg, Aiff, Midi, Other };

SoundKind soundKindOf(const uint8_t* bytes, size_t size) {
  if (hasWaveSignature(bytes, size)) return SoundKind::Wave;
  if (hasFlacSignature(bytes, size)) return SoundKind::Flac;
  if (hasOggSignature(bytes, size)) return SoundKind::Ogg;
  if (hasMp3Signature(bytes, size)) return SoundKind::Mpeg;
  if (hasAiffSignature(bytes, size)) return SoundKind::Aiff;
  if (hasMidiSignature(bytes, size)) return SoundKind::Midi;
  return SoundKind::Other;
}

// Both checks, for a clip (bounded, of the four kinds an effect may be) or a track (any music the
// library reads, refused only where its readers would fail unsafely; nothing bounded).
SoundCheck checkSound(const uint8_t* bytes, size_t size, const SoundFormat& output, bool clip,
                      uint64_t sampleLimit) {
  SoundCheck check;
  const SoundKind kind = soundKindOf(bytes, size);
  if (clip && kind != SoundKind::Wave && kind != SoundKind::Flac && kind != SoundKind::Ogg &&
      kind != SoundKind::Mpeg) {
    // Tracker modules and MIDI files would decode for as long as they play, perhaps hours; AIFF and
    // VOC, which the library also reads as effects, by readers that trust chunk lengths.
    refuse(&check, "not a WAV, OGG, MP3 or FLAC file");
    return check;
  }
  switch (kind) {
    case SoundKind::Wave:
      if (!(clip ? riffChunksFit(bytes, size) : riffTrackChunksFit(bytes, size))) {
        refuse(&check, "damaged WAV data: a chunk runs past the end of the file");
        return check;
      }
      checkWave(bytes, size, output, &check);
      break;
    case SoundKind::Flac:
      checkFlac(bytes, size, output, &check);
      break;
    case SoundKind::Ogg:
      checkOgg(bytes, size, output, clip, &check);
      break;
    case SoundKind::Mpeg:
      // A track's frames are read one at a time as it plays; only a clip's are counted.
      if (clip) checkMpeg(bytes, size, output, &check);
      break;
    case SoundKind::Aiff: {
      const double rate = aiffRate(bytes, size);
      // No COMM chunk: the library's reader refuses the file itself.
      if (rate != 0 && !(rate >= kSoundLowestRate)) refuseRate(&check, static_cast<uint64_t>(rate));
      break;
    }
    case SoundKind::Midi:
      break;
    case SoundKind::Other:
      if (size < kSmallestModule) refuse(&check, "too short for any music file");
      break;
  }
  if (!clip) {
    check.decodedBytes = 0;
  } else if (!check.refused) {
    limitClip(&check, check.decodedBytes, sampleLimit);
  }
  return check;
}

}  // namespace

SoundCheck checkSoundTrack(const uint8_t* bytes, size_t size) {
  return checkSound(bytes, size, SoundFormat{}, false, 0);
}

SoundCheck checkSoundClip(const uint8_t* bytes, size_t size, const SoundFormat& output, uint64_t sampleLimit) {
  return checkSound(bytes, size, output, true, sampleLimit);
}
