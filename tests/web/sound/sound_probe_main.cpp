// morvane-web-sound-probe: the page's sound device alone, in a page of its own, for the browser
// test of sound (tests/web/sound_test.mjs). Each function here is one member of the device; the
// test calls them with ccall and listens to the page's output.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/sound_write.h"
#include "front/web/web_sound.h"

namespace {
const SoundDevice& device = kWebSoundDevice;
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int probe_open() { return device.open() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void probe_close() { device.close(); }

// A clip from the bytes (the test's, freed here), or 0 with the reason in probe_failure.
EMSCRIPTEN_KEEPALIVE SoundClip* probe_decode(uint8_t* bytes, int size) {
  SoundClip* clip = device.decodeClip(bytes, static_cast<size_t>(size));
  std::free(bytes);
  return clip;
}
// A clip from a FLAC file of frames of 4096 mono samples at 44100 Hz, each at value, as the
// runtime's own writer makes it: the browser's FLAC decoder reads it.
EMSCRIPTEN_KEEPALIVE SoundClip* probe_decode_flac(int value, int frames) {
  const std::vector<uint8_t> bytes = writeFlac(std::vector<int16_t>(static_cast<size_t>(frames), static_cast<int16_t>(value)), 44100);
  return device.decodeClip(bytes.data(), bytes.size());
}
// The same FLAC file played as the track.
EMSCRIPTEN_KEEPALIVE int probe_flac_track(int value, int frames, int loop) {
  const std::vector<uint8_t> bytes = writeFlac(std::vector<int16_t>(static_cast<size_t>(frames), static_cast<int16_t>(value)), 44100);
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (!copy) return 0;
  std::memcpy(copy, bytes.data(), bytes.size());
  return device.playTrack(copy, bytes.size(), loop != 0) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE double probe_clip_bytes(SoundClip* clip) { return static_cast<double>(device.clipBytes(clip)); }
EMSCRIPTEN_KEEPALIVE void probe_free(SoundClip* clip) { device.freeClip(clip); }
EMSCRIPTEN_KEEPALIVE int probe_play(SoundClip* clip, int channel, int loops) {
  return device.playClip(clip, channel, loops);
}
EMSCRIPTEN_KEEPALIVE int probe_playing(int channel) { return device.channelPlaying(channel) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int probe_holds(int channel, SoundClip* clip) { return device.channelHolds(channel, clip) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE double probe_plays(int channel) { return device.channelPlays(channel); }
EMSCRIPTEN_KEEPALIVE void probe_halt(int channel) { device.haltChannel(channel); }
EMSCRIPTEN_KEEPALIVE void probe_pause(int channel) { device.pauseChannel(channel); }
EMSCRIPTEN_KEEPALIVE void probe_resume(int channel) { device.resumeChannel(channel); }
EMSCRIPTEN_KEEPALIVE void probe_volume(int channel, int volume) { device.setChannelVolume(channel, volume); }
EMSCRIPTEN_KEEPALIVE void probe_effects_volume(int volume) { device.setEffectsVolume(volume); }

// Plays the bytes (the test's, handed over) as the track.
EMSCRIPTEN_KEEPALIVE int probe_track(uint8_t* bytes, int size, int loop) {
  return device.playTrack(bytes, static_cast<size_t>(size), loop != 0) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int probe_track_playing() { return device.trackPlaying() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void probe_track_stop() { device.stopTrack(); }
EMSCRIPTEN_KEEPALIVE void probe_track_pause() { device.pauseTrack(); }
EMSCRIPTEN_KEEPALIVE void probe_track_resume() { device.resumeTrack(); }
EMSCRIPTEN_KEEPALIVE int probe_track_volume(int volume) { return device.trackVolume(volume); }

EMSCRIPTEN_KEEPALIVE const char* probe_failure() { return device.loadFailure(); }
}

int main() { return 0; }
