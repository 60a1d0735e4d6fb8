// The sound device that plays nothing: what a build without SDL2_mixer has. Every load of a sound
// still reads its file (api/ does that), so a game's missing files are told all the same; the
// volumes are kept, so a script reads back what it set.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "devices/sound_device.h"

namespace {

// Script thread only.
bool gTold = false;
int gTrackVolume = kSoundMaxVolume;

bool openSilence() {
  if (!gTold) std::fprintf(stderr, "morvane: no sound, the game runs silently: built without SDL2_mixer\n");
  gTold = true;
  return false;
}
bool isOpen() { return false; }
void closeSilence() {}
SoundClip* decodeNothing(const uint8_t*, size_t) { return nullptr; }
size_t noClipBytes(const SoundClip*) { return 0; }
void freeNothing(SoundClip*) {}
int playNothing(SoundClip*, int, int) { return -1; }
void haltNothing(const SoundClip*) {}
uint32_t noPlays(int) { return 0; }
bool channelSilent(int) { return false; }
bool holdsNothing(int, const SoundClip*) { return false; }
void leaveChannel(int) {}
void ignoreChannelVolume(int, int) {}
void ignoreEffectsVolume(int) {}
// The bytes are the track's in every case: here they go at once.
bool playNoTrack(uint8_t* bytes, size_t, bool) {
  std::free(bytes);
  return false;
}
void leaveTrack() {}
bool noTrackPlaying() { return false; }
int trackVolume(int volume) {
  if (volume >= 0) gTrackVolume = std::clamp(volume, 0, kSoundMaxVolume);
  return gTrackVolume;
}
const char* whySilent() { return "built without SDL2_mixer"; }
bool decodesNothing(const uint8_t*, size_t) { return false; }
void watchNothing(void (*)(const int16_t*, int)) {}

}  // namespace

const SoundDevice kSilentSoundDevice{
    .name = "silent",
    .open = openSilence,
    .isOpen = isOpen,
    .close = closeSilence,
    .decodeClip = decodeNothing,
    .clipBytes = noClipBytes,
    .freeClip = freeNothing,
    .playClip = playNothing,
    .haltClip = haltNothing,
    .channelPlays = noPlays,
    .channelPlaying = channelSilent,
    .channelHolds = holdsNothing,
    .haltChannel = leaveChannel,
    .pauseChannel = leaveChannel,
    .resumeChannel = leaveChannel,
    .setChannelVolume = ignoreChannelVolume,
    .setEffectsVolume = ignoreEffectsVolume,
    .playTrack = playNoTrack,
    .stopTrack = leaveTrack,
    .pauseTrack = leaveTrack,
    .resumeTrack = leaveTrack,
    .trackPlaying = noTrackPlaying,
    .trackVolume = trackVolume,
    .loadFailure = whySilent,
    .trackDecodes = decodesNothing,
    .watchOutput = watchNothing,
};
