// The page's sound device. A page has one thread and no shared memory, so the mixing happens here,
// on that thread: Web Audio's script processor (front/web/sound_library.js) asks for each block
// between two of the script's yields, and the mixer plays decoded clips on the channels and the one
// track, with the SDL2_mixer device's rules (channel choice, loop counts, pauses, volumes). Clips,
// and tracks other than tracker modules, are decoded whole by the browser; tracker modules are
// rendered here by libmodplug as they play, as the desktop plays them. MIDI has no synthesizer here.
#include "front/web/web_sound.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files/file_signatures.h"
#include "files/sound_check.h"

#if MORVANE_HAVE_MODPLUG
#include <libmodplug/modplug.h>
#endif

// The page's side (front/web/sound_library.js).
extern "C" {
// Connects this run's mixer to the page's audio context, made on the first call of the page's
// life; returns its rate, or 0 when the browser has no Web Audio.
int morvane_sound_start(int rate, int blockFrames);
void morvane_sound_stop();
// Whether the context plays: the browser holds a page's sound until a key, click or touch on it.
int morvane_sound_running();
// Copies the last decoding's samples into out (frames x 2 words, interleaved stereo) and lets
// them go; out nullptr only lets them go.
void morvane_sound_take(int16_t* out, int frames);
// The browser's reason for the last failed decoding, into text of capacity bytes.
void morvane_sound_failure(char* text, int capacity);
}

// The frames of sound the bytes decode to (the browser's decoder, at the context's rate), or -1
// with the browser's reason kept for morvane_sound_failure. The decoder answers later: the script
// waits, and the page goes on (Asyncify), as at a presentation.
EM_ASYNC_JS(int, morvane_sound_decode, (const uint8_t* bytes, int size), {
  return await Module['morvaneSoundDecode'](bytes, size);
});

namespace {

// A track the browser decodes is held whole, at most this many bytes of samples, as effects are.
constexpr uint64_t kDecodedTrackLimit = kSoundClipSampleLimit;
// The longest stretch of held-back sound skipped at once, from a page that was long in the background.
constexpr double kLongestSkipSeconds = 10;
constexpr int kStereo = 2;
// What a browser's resampler may add to the frames a file's structure shows, in bytes.
constexpr uint64_t kResamplingSlack = 4096 * 4;

}  // namespace

namespace {

// A clip: interleaved stereo at the device's rate. Handed out as a SoundClip.
struct WebClip {
  int16_t* samples = nullptr;
  uint32_t frames = 0;
};

WebClip* ownClip(SoundClip* clip) { return reinterpret_cast<WebClip*>(clip); }
const WebClip* ownClip(const SoundClip* clip) { return reinterpret_cast<const WebClip*>(clip); }

struct Channel {
  const WebClip* clip = nullptr;  // nullptr when the channel is silent
  uint32_t position = 0;            // in frames
  int loops = 0;                    // plays left after this one; -1 for ever
  bool paused = false;
  uint64_t started = 0;             // the order plays began in, for the oldest effect
};

struct Track {
  bool active = false;  // from a successful play until it ends or stops
  bool loop = false;
  bool paused = false;
  // A track the browser decoded, or a module libmodplug renders.
  int16_t* samples = nullptr;
  uint32_t frames = 0;
  uint32_t position = 0;
#if MORVANE_HAVE_MODPLUG
  ModPlugFile* module = nullptr;
#endif
};

enum class DeviceState { Untried, Open, Failed };

// The device's state: the page's thread only, which both the script and the audio callback run on.
DeviceState gDevice = DeviceState::Untried;
uint32_t gRate = kSoundRate;
Channel gChannels[kSoundChannelCount];
int gChannelVolume[kSoundChannelCount];  // as the script set them
int gAppliedVolume[kSoundChannelCount];  // as the mixer applies them: the effects volume on effects channels
bool gVolumesSet = false;
int gEffectsVolume = kSoundMaxVolume;
int gTrackVolume = kSoundMaxVolume;
uint32_t gChannelPlays[kSoundChannelCount] = {};
uint64_t gPlaysStarted = 0;
int gLiveClips = 0;
Track gTrack;
char gLoadFailure[256] = "";
void (*gOutputWatch)(const int16_t* samples, int count) = nullptr;
// When the context last stopped playing, in emscripten_get_now's milliseconds, less what has been
// skipped since; negative while it plays.
double gHeldSince = -1;

void failLoad(const char* reason, const char* detail = nullptr) {
  if (detail && *detail) {
    std::snprintf(gLoadFailure, sizeof gLoadFailure, "%s (%s)", reason, detail);
  } else {
    std::snprintf(gLoadFailure, sizeof gLoadFailure, "%s", reason);
  }
}

void failLoadWithBrowserReason(const char* reason) {
  char detail[160] = "";
  morvane_sound_failure(detail, sizeof detail);
  failLoad(reason, detail);
}

int clampVolume(int volume) { return std::clamp(volume, 0, kSoundMaxVolume); }
bool validChannel(int channel) { return channel >= 0 && channel < kSoundChannelCount; }
bool isEffectsChannel(int channel) { return channel >= kSoundFirstEffectChannel; }

void initVolumes() {
  if (gVolumesSet) return;
  std::fill(gChannelVolume, gChannelVolume + kSoundChannelCount, kSoundMaxVolume);
  gVolumesSet = true;
}

void applyVolumes() {
  initVolumes();
  for (int channel = 0; channel < kSoundChannelCount; ++channel) {
    gAppliedVolume[channel] = isEffectsChannel(channel) ? gEffectsVolume : gChannelVolume[channel];
  }
}

// --- mixing --------------------------------------------------------------------------------------

// Adds frames of samples at volume into the sum.
void addScaled(int32_t* sum, const int16_t* samples, uint32_t frames, int volume) {
  const uint32_t count = frames * kStereo;
  for (uint32_t i = 0; i < count; ++i) sum[i] += samples[i] * volume / kSoundMaxVolume;
}

void mixChannel(Channel* channel, int volume, int32_t* sum, uint32_t frames) {
  uint32_t done = 0;
  while (done < frames && channel->clip) {
    const WebClip* clip = channel->clip;
    const uint32_t piece = std::min(frames - done, clip->frames - channel->position);
    addScaled(sum + size_t{done} * kStereo, clip->samples + size_t{channel->position} * kStereo, piece, volume);
    done += piece;
    channel->position += piece;
    if (channel->position < clip->frames) continue;
    channel->position = 0;
    if (channel->loops == 0) {
      channel->clip = nullptr;
    } else if (channel->loops > 0) {
      --channel->loops;
    }
  }
}

void mixDecodedTrack(int32_t* sum, uint32_t frames) {
  uint32_t done = 0;
  while (done < frames && gTrack.active) {
    const uint32_t piece = std::min(frames - done, gTrack.frames - gTrack.position);
    addScaled(sum + size_t{done} * kStereo, gTrack.samples + size_t{gTrack.position} * kStereo, piece, gTrackVolume);
    done += piece;
    gTrack.position += piece;
    if (gTrack.position < gTrack.frames) continue;
    gTrack.position = 0;
    if (!gTrack.loop) gTrack.active = false;
  }
}

#if MORVANE_HAVE_MODPLUG
void mixModule(int32_t* sum, uint32_t frames) {
  int16_t rendered[kSoundBufferFrames * kStereo];
  uint32_t done = 0;
  bool rewound = false;
  while (done < frames && gTrack.active) {
    const uint32_t want = std::min<uint32_t>(frames - done, kSoundBufferFrames);
    const int bytes = ModPlug_Read(gTrack.module, rendered, static_cast<int>(want * kStereo * sizeof(int16_t)));
    const uint32_t got = bytes > 0 ? static_cast<uint32_t>(bytes) / (kStereo * sizeof(int16_t)) : 0;
    addScaled(sum + size_t{done} * kStereo, rendered, got, gTrackVolume);
    done += got;
    if (got == want) {
      rewound = false;
      continue;
    }
    // The song's end. A module that renders nothing even from its start ends too.
    if (gTrack.loop && !(rewound && got == 0)) {
      ModPlug_Seek(gTrack.module, 0);
      rewound = true;
    } else {
      gTrack.active = false;
    }
  }
}
#endif

void mixTrack(int32_t* sum, uint32_t frames) {
  if (!gTrack.active || gTrack.paused) return;
#if MORVANE_HAVE_MODPLUG
  if (gTrack.module) {
    mixModule(sum, frames);
    return;
  }
#endif
  mixDecodedTrack(sum, frames);
}

// Mixes frames (at most kSoundBufferFrames) into out, interleaved stereo.
void mixBlock(int16_t* out, uint32_t frames) {
  int32_t sum[kSoundBufferFrames * kStereo] = {};
  mixTrack(sum, frames);
  for (int channel = 0; channel < kSoundChannelCount; ++channel) {
    if (gChannels[channel].clip && !gChannels[channel].paused) {
      mixChannel(&gChannels[channel], gAppliedVolume[channel], sum, frames);
    }
  }
  for (uint32_t i = 0; i < frames * kStereo; ++i) out[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
}

// While the browser holds the context (no key, click or touch on the page yet, or a page in the
// background), the sound it would have played is mixed and dropped at the pace of the real clock:
// a sound played then is silent, not kept for later, and a channel ends when its sound would have.
void skipHeldSound() {
  if (gDevice != DeviceState::Open) return;
  if (morvane_sound_running()) {
    gHeldSince = -1;
    return;
  }
  const double now = emscripten_get_now();
  if (gHeldSince < 0) {
    gHeldSince = now;
    return;
  }
  const double seconds = (now - gHeldSince) / 1000;
  if (seconds > kLongestSkipSeconds) gHeldSince = now - kLongestSkipSeconds * 1000;
  uint32_t frames = static_cast<uint32_t>(std::min(seconds, kLongestSkipSeconds) * gRate);
  gHeldSince += frames * 1000.0 / gRate;
  int16_t dropped[kSoundBufferFrames * kStereo];
  while (frames > 0) {
    const uint32_t piece = std::min<uint32_t>(frames, kSoundBufferFrames);
    mixBlock(dropped, piece);
    frames -= piece;
  }
}

// --- the device's members ------------------------------------------------------------------------

bool webOpen() {
  if (gDevice == DeviceState::Untried) {
    const int rate = morvane_sound_start(kSoundRate, kSoundBufferFrames);
    if (rate <= 0) {
      std::fprintf(stderr, "morvane: no sound, the game runs silently: this browser has no Web Audio\n");
      gDevice = DeviceState::Failed;
    } else {
      gRate = static_cast<uint32_t>(rate);
      applyVolumes();
      gHeldSince = -1;
      gDevice = DeviceState::Open;
    }
  }
  return gDevice == DeviceState::Open;
}

bool webIsOpen() { return gDevice == DeviceState::Open; }

void stopTrack() {
#if MORVANE_HAVE_MODPLUG
  if (gTrack.module) ModPlug_Unload(gTrack.module);
#endif
  std::free(gTrack.samples);
  gTrack = Track{};
}

void webClose() {
  if (!webIsOpen() || gLiveClips != 0) return;
  gOutputWatch = nullptr;
  stopTrack();
  for (Channel& channel : gChannels) channel = Channel{};
  morvane_sound_stop();
  // A restarted game opens it again with its first sound.
  gDevice = DeviceState::Untried;
}

SoundFormat outputFormat() {
  SoundFormat format;
  format.rate = gRate;
  format.channels = kStereo;
  format.sampleBytes = sizeof(int16_t);
  return format;
}

// The samples of a browser decoding of bytes, bytesLimit bytes at most, or nullptr with the reason.
int16_t* decodeWhole(const uint8_t* bytes, size_t size, uint64_t bytesLimit, uint32_t* frames) {
  const int decoded = morvane_sound_decode(bytes, static_cast<int>(size));
  if (decoded < 0) {
    failLoadWithBrowserReason("damaged or unsupported sound data");
    return nullptr;
  }
  const uint64_t sampleBytes = uint64_t(decoded) * kStereo * sizeof(int16_t);
  int16_t* samples = nullptr;
  if (decoded == 0) {
    failLoad("damaged or unsupported sound data (no samples)");
  } else if (sampleBytes > bytesLimit + bytesLimit / 64 + kResamplingSlack) {
    // The file's structure promised less: the browser's decoder read more into it. The slack
    // is for the browser's own rounding when it changes the rate.
    failLoad("too long to be decoded whole in the browser");
  } else if (!(samples = static_cast<int16_t*>(std::malloc(sampleBytes)))) {
    failLoad("could not be decoded (out of memory)");
  }
  morvane_sound_take(samples, samples ? decoded : 0);
  *frames = samples ? static_cast<uint32_t>(decoded) : 0;
  return samples;
}

SoundClip* webDecodeClip(const uint8_t* bytes, size_t size) {
  if (!webIsOpen()) return nullptr;
  if (size > kSoundClipFileLimit) {
    failLoad("too large for a sound effect: play it with Music.playFile");
    return nullptr;
  }
  const SoundCheck check = checkSoundClip(bytes, size, outputFormat(), kSoundClipSampleLimit);
  if (check.refused) {
    failLoad(check.reason);
    return nullptr;
  }
  uint32_t frames = 0;
  int16_t* samples = decodeWhole(bytes, size, check.decodedBytes, &frames);
  if (!samples) return nullptr;
  auto* clip = new (std::nothrow) WebClip();
  if (!clip) {
    std::free(samples);
    failLoad("could not be decoded (out of memory)");
    return nullptr;
  }
  clip->samples = samples;
  clip->frames = frames;
  ++gLiveClips;
  return reinterpret_cast<SoundClip*>(clip);
}

size_t webClipBytes(const SoundClip* clip) {
  return clip ? size_t{ownClip(clip)->frames} * kStereo * sizeof(int16_t) : 0;
}

void webHaltClip(const SoundClip* clip) {
  if (!clip) return;
  for (Channel& channel : gChannels) {
    if (channel.clip == ownClip(clip)) channel = Channel{};
  }
}

void webFreeClip(SoundClip* handle) {
  if (!handle) return;
  webHaltClip(handle);
  WebClip* clip = ownClip(handle);
  std::free(clip->samples);
  delete clip;
  --gLiveClips;
}

bool channelBusy(int channel) { return gChannels[channel].clip != nullptr; }

// An effects channel for a play: a free one, else the one playing longest, as the desktop's mixer
// takes from its group of effects channels.
int effectsChannel() {
  int oldest = -1;
  for (int channel = kSoundFirstEffectChannel; channel < kSoundChannelCount; ++channel) {
    if (!channelBusy(channel)) return channel;
    if (oldest < 0 || gChannels[channel].started < gChannels[oldest].started) oldest = channel;
  }
  return oldest;
}

int webPlayClip(SoundClip* handle, int channel, int loops) {
  const WebClip* clip = ownClip(handle);
  if (!clip || !webIsOpen() || channel >= kSoundChannelCount || clip->frames == 0) return -1;
  skipHeldSound();
  if (channel < 0) channel = effectsChannel();
  if (!validChannel(channel)) return -1;
  Channel& played = gChannels[channel];
  played.clip = clip;
  played.position = 0;
  played.loops = loops < 0 ? -1 : loops;
  played.paused = false;
  played.started = ++gPlaysStarted;
  ++gChannelPlays[channel];
  return channel;
}

uint32_t webChannelPlays(int channel) { return validChannel(channel) ? gChannelPlays[channel] : 0; }

bool webChannelPlaying(int channel) {
  if (!webIsOpen() || !validChannel(channel)) return false;
  skipHeldSound();
  return channelBusy(channel);
}

bool webChannelHolds(int channel, const SoundClip* clip) {
  return webChannelPlaying(channel) && gChannels[channel].clip == ownClip(clip);
}

void webHaltChannel(int channel) {
  if (webIsOpen() && validChannel(channel)) gChannels[channel] = Channel{};
}

void webPauseChannel(int channel) {
  if (!webIsOpen() || !validChannel(channel)) return;
  skipHeldSound();
  // Only a sound that plays can be paused: a later play on an idle channel is not held.
  if (channelBusy(channel)) gChannels[channel].paused = true;
}

void webResumeChannel(int channel) {
  if (!webIsOpen() || !validChannel(channel)) return;
  skipHeldSound();
  gChannels[channel].paused = false;
}

void webSetChannelVolume(int channel, int volume) {
  if (!validChannel(channel)) return;
  initVolumes();
  gChannelVolume[channel] = clampVolume(volume);
  if (webIsOpen()) gAppliedVolume[channel] = gChannelVolume[channel];
}

void webSetEffectsVolume(int volume) {
  gEffectsVolume = clampVolume(volume);
  if (!webIsOpen()) return;
  for (int channel = kSoundFirstEffectChannel; channel < kSoundChannelCount; ++channel) {
    gAppliedVolume[channel] = gEffectsVolume;
  }
}

bool isMidiFile(const uint8_t* bytes, size_t size) {
  const bool standard = size >= 4 && std::memcmp(bytes, "MThd", 4) == 0;
  const bool riff = size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "RMID", 4) == 0;
  return standard || riff;
}

bool isAiffFile(const uint8_t* bytes, size_t size) {
  return size >= 12 && std::memcmp(bytes, "FORM", 4) == 0 &&
         (std::memcmp(bytes + 8, "AIFF", 4) == 0 || std::memcmp(bytes + 8, "AIFC", 4) == 0);
}

// Formats the browser decodes; anything else that is not MIDI is tried as a tracker module, as the
// desktop's mixer does.
bool browserDecodes(const uint8_t* bytes, size_t size) {
  return hasWaveSignature(bytes, size) || hasOggSignature(bytes, size) || hasFlacSignature(bytes, size) ||
         hasMp3Signature(bytes, size) || isAiffFile(bytes, size);
}

#if MORVANE_HAVE_MODPLUG
ModPlugFile* loadModule(const uint8_t* bytes, size_t size) {
  ModPlug_Settings settings;
  ModPlug_GetSettings(&settings);
  // The desktop mixer's settings. The library's own repeat (-1) follows a song's jumps back for
  // ever, as the desktop's does; a song that simply ends comes to its end, which this device loops.
  settings.mFlags = MODPLUG_ENABLE_OVERSAMPLING;
  settings.mChannels = kStereo;
  settings.mBits = 16;
  settings.mFrequency = static_cast<int>(gRate);
  settings.mResamplingMode = MODPLUG_RESAMPLE_FIR;
  settings.mReverbDepth = 0;
  settings.mReverbDelay = 100;
  settings.mBassAmount = 0;
  settings.mBassRange = 50;
  settings.mSurroundDepth = 0;
  settings.mSurroundDelay = 10;
  settings.mLoopCount = -1;
  ModPlug_SetSettings(&settings);
  ModPlugFile* module = ModPlug_Load(bytes, static_cast<int>(size));
  // Half the library's scale at full volume, as the desktop's mixer sets it, against clipping.
  if (module) ModPlug_SetMasterVolume(module, 256);
  return module;
}
#endif

// Opens bytes as the track into track; false with the reason otherwise. The bytes are not kept:
// the browser's decoding and libmodplug's loading both copy what they need.
bool openTrack(const uint8_t* bytes, size_t size, Track* track) {
  if (size > kSoundFileLimit || size > static_cast<size_t>(INT32_MAX)) {
    failLoad("too large");
    return false;
  }
  const SoundCheck check = checkSoundTrack(bytes, size);
  if (check.refused) {
    failLoad(check.reason);
    return false;
  }
  if (isMidiFile(bytes, size)) {
    failLoad("MIDI music is not played in the browser");
    return false;
  }
  if (browserDecodes(bytes, size)) {
    // Decoded whole: held to a size the file's own structure shows before the browser decodes it.
    uint64_t limit = kDecodedTrackLimit;
    if (!isAiffFile(bytes, size)) {
      const SoundCheck whole = checkSoundClip(bytes, size, outputFormat(), UINT64_MAX);
      if (whole.refused) {
        failLoad(whole.reason);
        return false;
      }
      if (whole.decodedBytes > kDecodedTrackLimit) {
        failLoad("too long to be decoded whole in the browser");
        return false;
      }
      limit = whole.decodedBytes;
    }
    track->samples = decodeWhole(bytes, size, limit, &track->frames);
    return track->samples != nullptr;
  }
#if MORVANE_HAVE_MODPLUG
  track->module = loadModule(bytes, size);
  if (!track->module) failLoad("not music this runtime plays");
  return track->module != nullptr;
#else
  failLoad("not music this runtime plays (built without libmodplug)");
  return false;
#endif
}

bool webPlayTrack(uint8_t* bytes, size_t size, bool loop) {
  stopTrack();
  if (!webIsOpen()) {
    std::free(bytes);
    return false;
  }
  Track track;
  const bool opened = openTrack(bytes, size, &track);
  std::free(bytes);
  if (!opened) return false;
  skipHeldSound();
  gTrack = track;
  gTrack.loop = loop;
  gTrack.active = true;
  return true;
}

void webStopTrack() { stopTrack(); }

void webPauseTrack() {
  skipHeldSound();
  if (gTrack.active) gTrack.paused = true;
}

void webResumeTrack() {
  skipHeldSound();
  gTrack.paused = false;
}

bool webTrackPlaying() {
  skipHeldSound();
  return gTrack.active;
}

int webTrackVolume(int volume) {
  if (volume >= 0) gTrackVolume = clampVolume(volume);
  return gTrackVolume;
}

const char* webLoadFailure() { return gLoadFailure; }

bool webTrackDecodes(const uint8_t* bytes, size_t size) {
  if (!webIsOpen()) return false;
  Track track;
  const bool opened = openTrack(bytes, size, &track);
#if MORVANE_HAVE_MODPLUG
  if (track.module) ModPlug_Unload(track.module);
#endif
  std::free(track.samples);
  return opened;
}

void webWatchOutput(void (*watch)(const int16_t* samples, int count)) {
  if (webIsOpen()) gOutputWatch = watch;
}

}  // namespace

// The page's audio callback: frames of interleaved stereo into out, as the context plays them.
extern "C" EMSCRIPTEN_KEEPALIVE void morvane_sound_mix(int16_t* out, int frames) {
  gHeldSince = -1;
  while (frames > 0) {
    const uint32_t piece = std::min<uint32_t>(static_cast<uint32_t>(frames), kSoundBufferFrames);
    mixBlock(out, piece);
    if (gOutputWatch) gOutputWatch(out, static_cast<int>(piece * kStereo));
    out += piece * kStereo;
    frames -= static_cast<int>(piece);
  }
}

// The page's timer while the context is held: keeps held sound running out at the real clock's
// pace when the script asks nothing of the device for a while.
extern "C" EMSCRIPTEN_KEEPALIVE void morvane_sound_skip_held() { skipHeldSound(); }

const SoundDevice kWebSoundDevice = [] {
  SoundDevice device;
  device.name = "Web Audio";
  device.open = webOpen;
  device.isOpen = webIsOpen;
  device.close = webClose;
  device.decodeClip = webDecodeClip;
  device.clipBytes = webClipBytes;
  device.freeClip = webFreeClip;
  device.playClip = webPlayClip;
  device.haltClip = webHaltClip;
  device.channelPlays = webChannelPlays;
  device.channelPlaying = webChannelPlaying;
  device.channelHolds = webChannelHolds;
  device.haltChannel = webHaltChannel;
  device.pauseChannel = webPauseChannel;
  device.resumeChannel = webResumeChannel;
  device.setChannelVolume = webSetChannelVolume;
  device.setEffectsVolume = webSetEffectsVolume;
  device.playTrack = webPlayTrack;
  device.stopTrack = webStopTrack;
  device.pauseTrack = webPauseTrack;
  device.resumeTrack = webResumeTrack;
  device.trackPlaying = webTrackPlaying;
  device.trackVolume = webTrackVolume;
  device.loadFailure = webLoadFailure;
  device.trackDecodes = webTrackDecodes;
  device.watchOutput = webWatchOutput;
  return device;
}();
