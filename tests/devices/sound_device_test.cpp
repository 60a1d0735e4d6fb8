// Which sound device is in use, and the silent one, which every build has: it plays nothing, takes
// the bytes it is given, and keeps the volume a script reads back.
#include "devices/sound_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/gamepad_device.h"
#include "files/sound_write.h"

namespace {

TEST(SoundDevice, TheBuildsOwnUntilAFrontEndInstallsAnother) {
  // CMake says which devices it compiled (tests/CMakeLists.txt).
  EXPECT_STREQ(chooseSoundDevice()->name, MORVANE_BUILT_SOUND_DEVICE);
  EXPECT_STREQ(chooseGamepadDevice()->name, MORVANE_BUILT_GAMEPAD_DEVICE);
  EXPECT_EQ(&soundDevice(), chooseSoundDevice());
  EXPECT_EQ(&gamepadDevice(), chooseGamepadDevice());

  installSoundDevice(&kSilentSoundDevice);
  installGamepadDevice(&kNoGamepadDevice);
  EXPECT_EQ(&soundDevice(), &kSilentSoundDevice);
  EXPECT_EQ(&gamepadDevice(), &kNoGamepadDevice);
  // What decodes on the build's device does not on the one installed.
  const std::vector<uint8_t> wave = writeWav(std::vector<int16_t>(441, 5000), 44100);
  EXPECT_FALSE(soundClipDecodes(wave.data(), wave.size()));
  EXPECT_FALSE(gamepadDevice().start());

  installSoundDevice(nullptr);
  installGamepadDevice(nullptr);
  EXPECT_EQ(&soundDevice(), chooseSoundDevice());
  EXPECT_EQ(&gamepadDevice(), chooseGamepadDevice());
}

TEST(SilentSound, PlaysNothingAndKeepsTheTrackVolume) {
  const SoundDevice& silent = kSilentSoundDevice;
  EXPECT_FALSE(silent.open());
  EXPECT_FALSE(silent.open()) << "the same answer again";
  EXPECT_FALSE(silent.isOpen());
  const std::vector<uint8_t> wave = writeWav(std::vector<int16_t>(441, 5000), 44100);
  EXPECT_EQ(silent.decodeClip(wave.data(), wave.size()), nullptr);
  EXPECT_FALSE(silent.trackDecodes(wave.data(), wave.size()));
  EXPECT_EQ(silent.clipBytes(nullptr), 0u);
  EXPECT_EQ(silent.playClip(nullptr, -1, 0), -1);
  EXPECT_EQ(silent.playClip(nullptr, 3, -1), -1);
  for (int channel : {-1, 0, kSoundStreamChannel, kSoundChannelCount}) {
    SCOPED_TRACE(channel);
    EXPECT_FALSE(silent.channelPlaying(channel));
    EXPECT_FALSE(silent.channelHolds(channel, nullptr));
    EXPECT_EQ(silent.channelPlays(channel), 0u);
  }
  // The track's bytes are the device's whatever it does with them: the leak check sees them go.
  auto* bytes = static_cast<uint8_t*>(std::malloc(wave.size()));
  ASSERT_NE(bytes, nullptr);
  std::memcpy(bytes, wave.data(), wave.size());
  EXPECT_FALSE(silent.playTrack(bytes, wave.size(), true));
  EXPECT_FALSE(silent.trackPlaying());
  EXPECT_STREQ(silent.loadFailure(), "built without SDL2_mixer");

  struct {
    int set;
    int inEffect;
  } volumes[] = {{-1, kSoundMaxVolume}, {40, 40}, {-1, 40}, {500, kSoundMaxVolume}, {0, 0}, {-7, 0}};
  for (const auto& v : volumes) {
    SCOPED_TRACE(v.set);
    EXPECT_EQ(silent.trackVolume(v.set), v.inEffect);
  }
  silent.trackVolume(kSoundMaxVolume);
}

}  // namespace
