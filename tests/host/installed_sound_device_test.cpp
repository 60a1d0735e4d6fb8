// A front end's own sound device, installed before the script starts: the compatibility mode's
// sound modules play through it, clips it decoded included, and the state's end closes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/binding.h"
#include "devices/sound_device.h"
#include "files/sound_write.h"
#include "host/host_config.h"
#include "host/script_thread.h"
#include "shared/mode_rules.h"
#include "support/temp_dir.h"

namespace {

// What the device was asked, by the script thread (the test's own).
struct Calls {
  bool open = false;
  int closes = 0;
  std::vector<size_t> decoded;  // the sizes of the bytes given
  std::vector<int> played;      // the channels asked for
  int freed = 0;
  // -1 stands for never set, so the check for 9 cannot pass unless the script's call got through.
  int effectsVolume = -1;
  int trackVolume = kSoundMaxVolume;
  int channelVolume[kSoundChannelCount] = {};
};
// The device's functions capture nothing, so whatever they record or answer from has to live at
// namespace scope. The test assigns a fresh Calls before it installs the device.
Calls gCalls;
// The one clip the device hands out: a handle only, never looked into but by the device.
unsigned char gClipStorage;
SoundClip* theClip() { return reinterpret_cast<SoundClip*>(&gClipStorage); }

// The answers have to agree with each other: playClip names kSoundFirstEffectChannel, and
// channelPlaying and channelHolds say yes for that channel alone. That is how both the voice and
// the sound it came from report that they are playing.
const SoundDevice kRecordingDevice{
    .name = "recording",
    .open = [] { return gCalls.open = true; },
    .isOpen = [] { return gCalls.open; },
    .close = [] { gCalls.open = false, ++gCalls.closes; },
    .decodeClip = [](const uint8_t*, size_t size) -> SoundClip* {
      gCalls.decoded.push_back(size);
      return theClip();
    },
    .clipBytes = [](const SoundClip* clip) -> size_t { return clip ? 1000 : 0; },
    .freeClip = [](SoundClip* clip) { gCalls.freed += clip == theClip(); },
    .playClip = [](SoundClip*, int channel, int) {
      // Keeps the channel asked for, not the one given: the script's play asks for -1 and gets
      // kSoundFirstEffectChannel.
      gCalls.played.push_back(channel);
      return kSoundFirstEffectChannel;
    },
    .haltClip = [](const SoundClip*) {},
    .channelPlays = [](int) -> uint32_t { return 1; },
    .channelPlaying = [](int channel) { return channel == kSoundFirstEffectChannel; },
    .channelHolds = [](int channel, const SoundClip* clip) {
      return channel == kSoundFirstEffectChannel && clip == theClip();
    },
    .haltChannel = [](int) {},
    .pauseChannel = [](int) {},
    .resumeChannel = [](int) {},
    .setChannelVolume = [](int channel, int volume) { gCalls.channelVolume[channel] = volume; },
    .setEffectsVolume = [](int volume) { gCalls.effectsVolume = volume; },
    .playTrack = [](uint8_t* bytes, size_t, bool) {
      // The bytes are handed over with the call, so they are freed here even though no track
      // starts.
      std::free(bytes);
      return false;
    },
    .stopTrack = [] {},
    .pauseTrack = [] {},
    .resumeTrack = [] {},
    .trackPlaying = [] { return false; },
    .trackVolume = [](int volume) { return volume >= 0 ? gCalls.trackVolume = volume : gCalls.trackVolume; },
    .loadFailure = [] { return ""; },
    .trackDecodes = [](const uint8_t*, size_t) { return false; },
    .watchOutput = [](void (*)(const int16_t*, int)) {},
};

// Gives the chunk's first result as text. Booleans and nil come back as "(no string)", which is
// why the chunks wrap their results in tostring. Each path pops the one value left on the stack,
// so calls can follow one another on the same state.
std::string run(lua_State* L, const std::string& chunk) {
  if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string message = std::string("error: ") + lua_tostring(L, -1);
    lua_pop(L, 1);
    return message;
  }
  std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no string)";
  lua_pop(L, 1);
  return text;
}

TEST(InstalledSoundDevice, CarriesTheScriptsSoundsAndIsClosedAtTheEnd) {
  TempDir dir;
  const std::vector<uint8_t> wave = writeWav(std::vector<int16_t>(441, 5000), 44100);
  const std::string file = dir.write("beep.wav", std::string(wave.begin(), wave.end()));
  gCalls = Calls{};
  gHostConfig.displayMode = kHandheldMode;
  gHostConfig.compat = true;
  // Run after the host settings change, here and again once compat is switched back.
  chooseModeRules();
  installSoundDevice(&kRecordingDevice);
  lua_State* L = createScriptEnvironment();
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(run(L, "SoundSystem.SFXVolume(9) Wav.volume(50, 2) return tostring(Music.volume(77))"), "77");
  EXPECT_EQ(run(L, "local beep = Sound.load('" + file + "') local voice = beep:play() "
                   "return tostring(voice:playing()) .. ' ' .. tostring(beep:playing())"),
            "true true");
  // Closed while the recording device is still installed, so that the clip's release and the
  // device's close are counted in gCalls. The checks on freed and closes therefore come after
  // this.
  lua_close(L);
  installSoundDevice(nullptr);
  gHostConfig.compat = false;
  chooseModeRules();

  EXPECT_EQ(gCalls.effectsVolume, 9);
  // The script's channel number counts from 0 within Wav's own group, which starts at 2 *
  // kSoundModuleSlots.
  EXPECT_EQ(gCalls.channelVolume[2 * kSoundModuleSlots + 2], 50) << "Wav's third channel";
  EXPECT_EQ(gCalls.trackVolume, 77);
  // One entry of the whole file's size: the file was decoded once, from all its bytes.
  EXPECT_EQ(gCalls.decoded, std::vector<size_t>{wave.size()});
  EXPECT_EQ(gCalls.played, std::vector<int>{-1}) << "an effect goes to any effects channel";
  EXPECT_EQ(gCalls.freed, 1) << "the clip goes back to the device that made it";
  EXPECT_EQ(gCalls.closes, 1);
  EXPECT_FALSE(gCalls.open);
}

}  // namespace
