// The sound engine's decoders on files made here, with SDL's dummy driver (no device needed): which
// bytes become a clip or a track, and that damaged and cut-off files fail instead of costing memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/sound_player.h"
#include "files/sound_write.h"

namespace {

class SoundPlayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    soundOpen();
  }
  // Everything the tests decoded has been freed: the device closes and SDL lets go of what it
  // holds (the sanitizer build's leak check at exit sees the rest).
  static void TearDownTestSuite() { soundClose(); }
  void SetUp() override {
    if (!soundIsOpen()) GTEST_SKIP() << "no sound in this build";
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
    EXPECT_EQ(soundTrackDecodes(c.bytes.data(), c.bytes.size()), c.track);
  }
}

TEST_F(SoundPlayer, EveryCutOffWavFailsAsAClip) {
  // A cut-off file's data chunk claims more than is left: refused as a clip, whatever the cut; the
  // sanitizer builds also see that no cut crashes, leaks or allocates what the header claims.
  const std::vector<uint8_t> whole = tone();
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(soundClipDecodes(whole.data(), length), length == whole.size());
    soundTrackDecodes(whole.data(), length);
  }
}

TEST_F(SoundPlayer, CutOffModulesNeverLoadAsClipsNorAsTracksWithoutTheirHeader) {
  const std::vector<uint8_t> whole = tune();
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(soundClipDecodes(whole.data(), length));
    const bool track = soundTrackDecodes(whole.data(), length);
    if (length < 1084) {
      EXPECT_FALSE(track) << "the header ends at 1084";
    } else if (length == whole.size()) {
      EXPECT_TRUE(track);
    }
  }
}

}  // namespace
