// The sound engine's decoders on files made here, with SDL's dummy driver (no device needed): which
// bytes become a clip or a track, and that damaged and cut-off files fail instead of costing memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/sound_check.h"
#include "devices/sound_device.h"
#include "files/sound_write.h"

namespace {

class SoundPlayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    soundDevice().open();
  }
  // Everything the tests decoded has been freed: the device closes and SDL lets go of what it
  // holds (the sanitizer build's leak check at exit sees the rest).
  static void TearDownTestSuite() { soundDevice().close(); }
  void SetUp() override {
    if (!soundDevice().isOpen()) GTEST_SKIP() << "no sound in this build";
  }
};

std::vector<uint8_t> tone() { return writeWav(std::vector<int16_t>(441, 5000), 44100); }

std::vector<uint8_t> tune() {
  TrackerSong song;
  song.sample.assign(16, 50);
  song.notes = {{0, 0, 428}};
  return writeTrackerModule(song);
}

void putLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST_F(SoundPlayer, ClipsAreRecordedSoundsAndTracksAnyMusic) {
  std::vector<uint8_t> claimsMore = tone();
  putLe32(claimsMore, 40, 0xE890E890u);  // the data chunk claims 3.9 GB
  std::vector<uint8_t> formatClaimsMore = tone();
  putLe32(formatClaimsMore, 16, 0x7FFFFFF0u);
  // Formats whose frames the library's converters divide by zero for.
  std::vector<uint8_t> noChannels = tone();
  noChannels[22] = noChannels[23] = 0;
  std::vector<uint8_t> noRate = tone();
  putLe32(noRate, 24, 0);
  std::vector<uint8_t> manyChannels = tone();  // 256 channels in frames of 2 bytes
  manyChannels[23] = 1;
  const std::string text = "not a sound at all";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool clip, track;
  } cases[] = {
      {"a WAV", tone(), true, true},
      {"a tracker module: music only", tune(), false, true},
      // A track streams what there is; a clip would be allocated at the claimed size first.
      {"a WAV whose data chunk claims more than the file", claimsMore, false, true},
      {"a WAV whose format chunk claims more than the file", formatClaimsMore, false, false},
      {"a WAV of no channels", noChannels, false, false},
      {"a WAV of no samples a second", noRate, false, false},
      {"a WAV of 256 channels in 2-byte frames", manyChannels, false, false},
      {"text", std::vector<uint8_t>(text.begin(), text.end()), false, false},
      {"nothing", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(soundClipDecodes(c.bytes.data(), c.bytes.size()), c.clip);
    EXPECT_EQ(soundDevice().trackDecodes(c.bytes.data(), c.bytes.size()), c.track);
  }
}

TEST_F(SoundPlayer, EveryCutOffWavFailsAsAClip) {
  // A cut-off file's data chunk claims more than is left: refused as a clip, whatever the cut; the
  // sanitizer builds also see that no cut crashes, leaks or allocates what the header claims.
  const std::vector<uint8_t> whole = tone();
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(soundClipDecodes(whole.data(), length), length == whole.size());
    soundDevice().trackDecodes(whole.data(), length);
  }
}

TEST_F(SoundPlayer, CutOffModulesNeverLoadAsClipsNorAsTracksWithoutTheirHeader) {
  const std::vector<uint8_t> whole = tune();
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(soundClipDecodes(whole.data(), length));
    const bool track = soundDevice().trackDecodes(whole.data(), length);
    if (length < 1084) {
      EXPECT_FALSE(track) << "the header ends at 1084";
    } else if (length == whole.size()) {
      EXPECT_TRUE(track);
    }
  }
}

// An 8-bit mono WAV of count samples at rate.
std::vector<uint8_t> slowWave(uint32_t rate, uint32_t count) {
  std::vector<uint8_t> wave = writeWav({}, static_cast<int>(rate));
  putLe32(wave, 24, rate);
  putLe32(wave, 28, rate);
  wave[32] = 1;   // block align
  wave[34] = 8;   // bits
  putLe32(wave, 4, 36 + count);
  putLe32(wave, 40, count);
  wave.insert(wave.end(), count, 0x90);
  return wave;
}

// Inputs that once crashed the process or leaked inside the library; each must now fail at once.
TEST_F(SoundPlayer, FilesThatCrashedOrLeakedAreRefused) {
  std::vector<uint8_t> fewerChannels = writeFlac({1000, 1000}, 44100);
  fewerChannels[20] |= 0x0E;  // the stream header says eight channels; the frames have one
  std::vector<uint8_t> twoHeaders = writeFlac({1000, 1000}, 44100);
  twoHeaders[4] = 0;          // the stream header is followed by another one
  const uint8_t second[] = {0x80, 0, 0, 34};
  twoHeaders.insert(twoHeaders.begin() + 42, second, second + 4);
  twoHeaders.insert(twoHeaders.begin() + 46, twoHeaders.begin() + 8, twoHeaders.begin() + 42);
  std::vector<uint8_t> blockPastTheEnd(twoHeaders.begin(), twoHeaders.begin() + 46);
  blockPastTheEnd[43] = 1;    // the second block claims 64 kB more than there is
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // The library's rate converter computed its length in an int, which overflowed: a copy of a
      // negative size (SIGSEGV), at 1 Hz a request for 16 EB.
      {"an 8-bit WAV of 400 kB at 7 Hz", slowWave(7, 400000)},
      {"an 8-bit WAV of 26 kB at 1 Hz", slowWave(1, 26000)},
      // Its FLAC reader filled as many channels as the stream header told, through null pointers.
      {"a FLAC whose frames have fewer channels than its stream header", fewerChannels},
      // Its FLAC reader left the converter it made for the first stream header behind (8 kB a load).
      {"a FLAC with two stream headers", twoHeaders},
      {"a FLAC whose metadata runs past its end", blockPastTheEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(soundClipDecodes(c.bytes.data(), c.bytes.size()));
    EXPECT_FALSE(soundDevice().trackDecodes(c.bytes.data(), c.bytes.size()));
  }
}

// What an effect decodes to: at most the check's bound, and a WAV the bound itself (its frames in
// the rates' ratio, rounded up).
TEST_F(SoundPlayer, EffectsDecodeToNoMoreThanTheirCheckAllows) {
  std::vector<uint8_t> floats = writeWav(std::vector<int16_t>(960, 0), 48000);  // 960 frames of float stereo
  floats[20] = 3;
  floats[22] = 2;
  putLe32(floats, 28, 48000 * 8);
  floats[32] = 8;
  floats[34] = 32;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t slack;  // output frames it may fall short by
  } cases[] = {
      {"16-bit mono at 44100", tone(), 0},
      {"8-bit mono at 8000", slowWave(8000, 8000), 0},
      {"16-bit mono at 22050", writeWav(std::vector<int16_t>(2205, 3000), 22050), 0},
      {"float stereo at 48000", floats, 0},
      {"FLAC at 44100, declaring less than it holds", writeFlac({10, 20, 30}, 44100, 100), 0},
      // The library's own converter keeps back the last 512 frames at the file's rate (and rounds).
      {"FLAC at 8000", writeFlac({10, 20, 30}, 8000), (513 * 44100 + 7999) / 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SoundCheck check = checkSoundClip(c.bytes.data(), c.bytes.size(), SoundFormat{}, kSoundClipSampleLimit);
    ASSERT_FALSE(check.refused) << check.reason;
    SoundClip* clip = soundDevice().decodeClip(c.bytes.data(), c.bytes.size());
    ASSERT_NE(clip, nullptr) << soundDevice().loadFailure();
    EXPECT_LE(soundDevice().clipBytes(clip), check.decodedBytes);
    EXPECT_GE(soundDevice().clipBytes(clip) + c.slack * 4, check.decodedBytes);
    soundDevice().freeClip(clip);
  }
}

}  // namespace
