// The sound device over SDL2_mixer: decoded clips on mixer channels and one music track, mixed on
// the library's own thread. The library is loaded with dlopen on the first sound call, so a run
// that never makes a sound neither needs it installed nor pays for loading it. Compiled only in a
// build that found SDL2_mixer; SDL itself is held through devices/sdl_lifetime.
// Script thread only: every function here returns at once (the mixer's lock is held by the audio
// thread for one buffer's mix at most).
#include <dlfcn.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "devices/sdl_lifetime.h"
#include "devices/sound_device.h"
#include "files/file_signatures.h"
#include "files/sound_check.h"

namespace {

// Every library function the engine calls, looked up by name after the library is loaded.
#define MORVANE_SOUND_FUNCTIONS(X)                                                               \
  X(SDL_GetError) X(SDL_RWFromConstMem) X(SDL_RWclose)                                           \
  X(Mix_Init) X(Mix_Quit) X(Mix_OpenAudio) X(Mix_CloseAudio)                                     \
  X(Mix_AllocateChannels) X(Mix_ReserveChannels) X(Mix_GroupChannels) X(Mix_GroupOldest)        \
  X(Mix_LoadWAV_RW) X(Mix_FreeChunk) X(Mix_PlayChannelTimed) X(Mix_HaltChannel) X(Mix_Playing)   \
  X(Mix_Pause) X(Mix_Resume)                                                                     \
  X(Mix_Volume) X(Mix_GetChunk) X(Mix_LoadMUS_RW) X(Mix_FreeMusic) X(Mix_PlayMusic)              \
  X(Mix_HaltMusic) X(Mix_PauseMusic) X(Mix_ResumeMusic) X(Mix_PlayingMusic) X(Mix_VolumeMusic)   \
  X(Mix_SetPostMix) X(Mix_QuerySpec) X(Mix_QuickLoad_RAW) X(SDL_LoadWAV_RW) X(SDL_FreeWAV)       \
  X(SDL_NewAudioStream) X(SDL_AudioStreamPut) X(SDL_AudioStreamGet) X(SDL_AudioStreamFlush)      \
  X(SDL_FreeAudioStream)

struct SoundLibrary {
#define MORVANE_SOUND_POINTER(name) decltype(&::name) name = nullptr;
  MORVANE_SOUND_FUNCTIONS(MORVANE_SOUND_POINTER)
#undef MORVANE_SOUND_POINTER
};

enum class DeviceState { Untried, Open, Failed };

// The engine's state. Script thread only; the audio thread sees only what SDL_mixer hands it.
SoundLibrary gLib;
DeviceState gDevice = DeviceState::Untried;
int gChannelVolume[kSoundChannelCount];
bool gVolumesSet = false;
int gEffectsVolume = kSoundMaxVolume;
int gTrackVolume = kSoundMaxVolume;
uint32_t gChannelPlays[kSoundChannelCount] = {};
int gLiveClips = 0;  // decoded and not yet freed: the device stays open while there are any
Mix_Music* gTrack = nullptr;
// What the track's decoder reads while it plays, closed and freed after it.
SDL_RWops* gTrackSource = nullptr;
uint8_t* gTrackBytes = nullptr;
char gLoadFailure[256] = "";
// What the device plays, which effects are converted to; set when it opens.
SoundFormat gOutput;
Uint16 gOutputSampleFormat = AUDIO_S16SYS;

void failLoad(const char* reason, const char* detail = nullptr) {
  if (detail && *detail) {
    std::snprintf(gLoadFailure, sizeof gLoadFailure, "%s (%s)", reason, detail);
  } else {
    std::snprintf(gLoadFailure, sizeof gLoadFailure, "%s", reason);
  }
}

void initVolumes() {
  if (gVolumesSet) return;
  std::fill(gChannelVolume, gChannelVolume + kSoundChannelCount, kSoundMaxVolume);
  gVolumesSet = true;
}

int clampVolume(int volume) { return std::clamp(volume, 0, kSoundMaxVolume); }

bool validChannel(int channel) { return channel >= 0 && channel < kSoundChannelCount; }

bool loadLibrary() {
  void* handle = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!handle) handle = dlopen("libSDL2_mixer.so", RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "morvane: no sound, the game runs silently: libSDL2_mixer-2.0.so.0 not found\n");
    return false;
  }
  bool complete = true;
  // The library's own dependencies (SDL itself) are searched through its handle too.
#define MORVANE_SOUND_LOOKUP(name)                                                     \
  gLib.name = reinterpret_cast<decltype(gLib.name)>(dlsym(handle, #name));              \
  if (!gLib.name) complete = false;
  MORVANE_SOUND_FUNCTIONS(MORVANE_SOUND_LOOKUP)
#undef MORVANE_SOUND_LOOKUP
  if (!complete) {
    std::fprintf(stderr, "morvane: no sound, the game runs silently: libSDL2_mixer lacks a function\n");
    return false;
  }
  return true;
}

// The sound card library prints its own lines on standard error when there is no card, before
// SDL gives up on it: eight of them ahead of the one line the game's player needs. Its error
// handler is process-wide, so it is set on the copy SDL will load, which stays loaded from here.
using CardLibraryErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                         const char* format, ...);
void ignoreCardLibraryError(const char*, int, const char*, int, const char*, ...) {}

void quietCardLibrary() {
  void* handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!handle) return;
  using SetHandler = int (*)(CardLibraryErrorHandler);
  auto setHandler = reinterpret_cast<SetHandler>(dlsym(handle, "snd_lib_error_set_handler"));
  if (setHandler) setHandler(ignoreCardLibraryError);
}

bool openDevice() {
  if (!loadLibrary()) return false;
  quietCardLibrary();
  // The mixer's SDL is the one the program links (the same soname, loaded once), which
  // sdl_lifetime starts and quits for every device.
  if (!holdSdl(SDL_INIT_AUDIO)) {
    std::fprintf(stderr, "morvane: no sound, the game runs silently: %s\n", gLib.SDL_GetError());
    return false;
  }
  if (gLib.Mix_OpenAudio(kSoundRate, AUDIO_S16SYS, kSoundOutputChannels, kSoundBufferFrames) != 0) {
    std::fprintf(stderr, "morvane: no sound, the game runs silently: %s\n", gLib.SDL_GetError());
    releaseSdl(SDL_INIT_AUDIO);
    return false;
  }
  // Decoders that are missing only make their formats fail to load.
  gLib.Mix_Init(MIX_INIT_MOD | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_FLAC);
  gLib.Mix_AllocateChannels(kSoundChannelCount);
  gLib.Mix_ReserveChannels(kSoundFirstEffectChannel);
  gLib.Mix_GroupChannels(kSoundFirstEffectChannel, kSoundChannelCount - 1, 1);
  initVolumes();
  for (int channel = 0; channel < kSoundChannelCount; ++channel) {
    const int volume = channel >= kSoundFirstEffectChannel ? gEffectsVolume : gChannelVolume[channel];
    gLib.Mix_Volume(channel, volume);
  }
  gLib.Mix_VolumeMusic(gTrackVolume);
  int rate = 0, channels = 0;
  if (gLib.Mix_QuerySpec(&rate, &gOutputSampleFormat, &channels) != 0 && rate > 0 && channels > 0) {
    gOutput.rate = static_cast<uint32_t>(rate);
    gOutput.channels = static_cast<uint32_t>(channels);
    gOutput.sampleBytes = SDL_AUDIO_BITSIZE(gOutputSampleFormat) / 8;
  }
  return true;
}

// A decoded effect: the library's chunk, and the samples it plays when they were converted here.
// Handed out as a SoundClip, which is never defined: the casts go there and back only.
struct SdlClip {
  Mix_Chunk* chunk = nullptr;
  uint8_t* samples = nullptr;  // owned; freed after the chunk, which does not own them
};

SdlClip* ownClip(SoundClip* clip) { return reinterpret_cast<SdlClip*>(clip); }
const SdlClip* ownClip(const SoundClip* clip) { return reinterpret_cast<const SdlClip*>(clip); }
SoundClip* handOut(SdlClip* clip) { return reinterpret_cast<SoundClip*>(clip); }

Mix_Chunk* asChunk(SoundClip* clip) { return ownClip(clip)->chunk; }
const Mix_Chunk* asChunk(const SoundClip* clip) { return ownClip(clip)->chunk; }

// Moves what the stream has converted into out, up to capacity (a whole number of output frames);
// a resampler's rounding beyond it is dropped.
bool drainStream(SDL_AudioStream* stream, uint8_t* out, size_t capacity, size_t* filled) {
  const size_t frame = size_t{gOutput.channels} * gOutput.sampleBytes;
  const size_t piece = (size_t{1} << 20) / frame * frame;
  while (*filled < capacity) {
    const int length = static_cast<int>(std::min(capacity - *filled, piece));
    const int got = gLib.SDL_AudioStreamGet(stream, out + *filled, length);
    if (got < 0) return false;
    if (got == 0) break;
    *filled += static_cast<size_t>(got);
  }
  return true;
}

// A WAV's samples in the device's format, converted a piece at a time into a block of the size they
// come to. The library's own conversion of a whole effect works in a buffer several times larger
// than its result, sized in an int that the slowest rates overflowed (a negative-size copy).
Mix_Chunk* decodeWave(const uint8_t* bytes, size_t size, uint8_t** samples) {
  *samples = nullptr;
  SDL_RWops* source = gLib.SDL_RWFromConstMem(bytes, static_cast<int>(size));
  if (!source) {
    failLoad("could not be decoded", gLib.SDL_GetError());
    return nullptr;
  }
  SDL_AudioSpec spec{};
  Uint8* wave = nullptr;
  Uint32 waveBytes = 0;
  const bool read = gLib.SDL_LoadWAV_RW(source, 0, &spec, &wave, &waveBytes) != nullptr;
  gLib.SDL_RWclose(source);
  if (!read) {
    failLoad("damaged or unsupported sound data", gLib.SDL_GetError());
    return nullptr;
  }
  const uint64_t inFrame = uint64_t(SDL_AUDIO_BITSIZE(spec.format)) / 8 * spec.channels;
  if (inFrame == 0 || spec.freq <= 0) {
    failLoad("damaged or unsupported sound data");
    gLib.SDL_FreeWAV(wave);
    return nullptr;
  }
  const uint64_t outFrame = uint64_t{gOutput.channels} * gOutput.sampleBytes;
  const uint64_t inBytes = waveBytes / inFrame * inFrame;
  // The rates' ratio of the frames, rounded up, as the library's whole-buffer conversion made.
  const uint64_t capacity = (inBytes / inFrame * gOutput.rate + spec.freq - 1) / spec.freq * outFrame;
  // The stream's resampler keeps back the last frames it was given until more come, flushed or
  // not (512 of them at its rate): silence given after the samples pushes them out, and the
  // block's end cuts it off.
  const uint64_t tailBytes = 2 * 512 * (uint64_t(spec.freq) / gOutput.rate + 1) * inFrame;
  Mix_Chunk* chunk = nullptr;
  SDL_AudioStream* stream = nullptr;
  uint8_t* silence = nullptr;
  if (capacity > kSoundClipSampleLimit) {
    failLoad("too long for a sound effect: play it with Music.playFile");  // the check saw a shorter file
  } else if (!(stream = gLib.SDL_NewAudioStream(spec.format, spec.channels, spec.freq, gOutputSampleFormat,
                                                 static_cast<Uint8>(gOutput.channels),
                                                 static_cast<int>(gOutput.rate)))) {
    failLoad("could not be decoded", gLib.SDL_GetError());
  } else if (!(*samples = static_cast<uint8_t*>(std::malloc(capacity ? capacity : 1))) ||
             !(silence = static_cast<uint8_t*>(std::calloc(tailBytes, 1)))) {
    failLoad("could not be decoded (out of memory)");
  } else {
    // Unsigned 8-bit samples are silent at their middle value.
    if (SDL_AUDIO_BITSIZE(spec.format) == 8 && !SDL_AUDIO_ISSIGNED(spec.format)) std::memset(silence, 0x80, tailBytes);
    const uint64_t piece = std::max<uint64_t>(65536 / inFrame, 1) * inFrame;
    size_t filled = 0;
    bool converted = true;
    for (uint64_t at = 0; converted && at < inBytes; at += piece) {
      const int length = static_cast<int>(std::min(piece, inBytes - at));
      converted = gLib.SDL_AudioStreamPut(stream, wave + at, length) == 0 &&
                  drainStream(stream, *samples, capacity, &filled);
    }
    converted = converted && gLib.SDL_AudioStreamPut(stream, silence, static_cast<int>(tailBytes)) == 0 &&
                gLib.SDL_AudioStreamFlush(stream) == 0 && drainStream(stream, *samples, capacity, &filled);
    if (converted) chunk = gLib.Mix_QuickLoad_RAW(*samples, static_cast<Uint32>(filled));
    if (!chunk) failLoad("could not be decoded", gLib.SDL_GetError());
  }
  if (!chunk) {
    std::free(*samples);
    *samples = nullptr;
  }
  std::free(silence);
  if (stream) gLib.SDL_FreeAudioStream(stream);
  gLib.SDL_FreeWAV(wave);
  return chunk;
}


// The library is asked never to close what it reads: some of its decoders leave the source open
// when they refuse a file, so the engine closes it itself, always.
Mix_Music* decodeTrack(const uint8_t* bytes, size_t size, SDL_RWops** source) {
  *source = nullptr;
  if (size > kSoundFileLimit || size > static_cast<size_t>(INT32_MAX)) {
    failLoad("too large");
    return nullptr;
  }
  const SoundCheck check = checkSoundTrack(bytes, size);
  if (check.refused) {
    failLoad(check.reason);
    return nullptr;
  }
  *source = gLib.SDL_RWFromConstMem(bytes, static_cast<int>(size));
  if (!*source) {
    failLoad("could not be decoded", gLib.SDL_GetError());
    return nullptr;
  }
  Mix_Music* track = gLib.Mix_LoadMUS_RW(*source, 0);
  if (!track) {
    failLoad("not music this runtime plays", gLib.SDL_GetError());
    gLib.SDL_RWclose(*source);
    *source = nullptr;
  }
  return track;
}

void (*gOutputWatch)(const int16_t* samples, int count) = nullptr;  // read on the audio thread

void passToWatch(void*, Uint8* stream, int length) {
  gOutputWatch(reinterpret_cast<const int16_t*>(stream), length / 2);
}

bool soundIsOpen();
void stopSoundTrack();
void haltSoundClip(const SoundClip* clip);

void watchSoundOutput(void (*watch)(const int16_t* samples, int count)) {
  if (!soundIsOpen()) return;
  // Set and cleared under the mixer's lock, so the audio thread sees either whole.
  gLib.Mix_SetPostMix(nullptr, nullptr);
  gOutputWatch = watch;
  if (watch) gLib.Mix_SetPostMix(passToWatch, nullptr);
}

bool soundOpen() {
  if (gDevice == DeviceState::Untried) gDevice = openDevice() ? DeviceState::Open : DeviceState::Failed;
  return gDevice == DeviceState::Open;
}

bool soundIsOpen() { return gDevice == DeviceState::Open; }

void soundClose() {
  if (!soundIsOpen() || gLiveClips != 0) return;
  watchSoundOutput(nullptr);
  stopSoundTrack();
  gLib.Mix_CloseAudio();
  gLib.Mix_Quit();
  // SDL's last user also ends its session-bus connection, which it made when a display was set.
  releaseSdl(SDL_INIT_AUDIO);
  // A restarted game opens it again with its first sound.
  gDevice = DeviceState::Untried;
}

SoundClip* decodeSoundClip(const uint8_t* bytes, size_t size) {
  if (!soundIsOpen()) return nullptr;
  if (size > kSoundClipFileLimit) {
    failLoad("too large for a sound effect: play it with Music.playFile");
    return nullptr;
  }
  const SoundCheck check = checkSoundClip(bytes, size, gOutput, kSoundClipSampleLimit);
  if (check.refused) {
    failLoad(check.reason);
    return nullptr;
  }
  auto* clip = new (std::nothrow) SdlClip();
  if (!clip) {
    failLoad("could not be decoded (out of memory)");
    return nullptr;
  }
  if (hasWaveSignature(bytes, size)) {
    clip->chunk = decodeWave(bytes, size, &clip->samples);
  } else {
    SDL_RWops* source = gLib.SDL_RWFromConstMem(bytes, static_cast<int>(size));
    if (source) clip->chunk = gLib.Mix_LoadWAV_RW(source, 0);
    if (!clip->chunk) failLoad("damaged or unsupported sound data", gLib.SDL_GetError());
    if (source) gLib.SDL_RWclose(source);
  }
  if (!clip->chunk) {
    delete clip;
    return nullptr;
  }
  ++gLiveClips;
  return handOut(clip);
}

size_t soundClipBytes(const SoundClip* clip) { return clip ? asChunk(clip)->alen : 0; }

void freeSoundClip(SoundClip* handle) {
  if (!handle || !soundIsOpen()) return;
  // The mixer would stop them too; halting first keeps that promise whatever its version does.
  haltSoundClip(handle);
  SdlClip* clip = ownClip(handle);
  gLib.Mix_FreeChunk(clip->chunk);
  std::free(clip->samples);
  delete clip;
  --gLiveClips;
}

int playSoundClip(SoundClip* clip, int channel, int loops) {
  if (!clip || !soundIsOpen() || channel >= kSoundChannelCount) return -1;
  int started = gLib.Mix_PlayChannelTimed(channel < 0 ? -1 : channel, asChunk(clip), loops, -1);
  if (started < 0 && channel < 0) {
    // Every effects channel is busy (a sound played on each frame): the oldest gives way.
    const int oldest = gLib.Mix_GroupOldest(1);
    if (oldest >= 0) started = gLib.Mix_PlayChannelTimed(oldest, asChunk(clip), loops, -1);
  }
  if (validChannel(started)) ++gChannelPlays[started];
  return started;
}

uint32_t soundChannelPlays(int channel) { return validChannel(channel) ? gChannelPlays[channel] : 0; }

bool soundChannelPlaying(int channel) {
  return soundIsOpen() && validChannel(channel) && gLib.Mix_Playing(channel) != 0;
}

bool soundChannelHolds(int channel, const SoundClip* clip) {
  return soundChannelPlaying(channel) && gLib.Mix_GetChunk(channel) == asChunk(clip);
}

void haltSoundChannel(int channel) {
  if (soundIsOpen() && validChannel(channel)) gLib.Mix_HaltChannel(channel);
}

void pauseSoundChannel(int channel) {
  if (soundIsOpen() && validChannel(channel)) gLib.Mix_Pause(channel);
}

void resumeSoundChannel(int channel) {
  if (soundIsOpen() && validChannel(channel)) gLib.Mix_Resume(channel);
}

const char* soundLoadFailure() { return gLoadFailure; }

void haltSoundClip(const SoundClip* clip) {
  if (!clip || !soundIsOpen()) return;
  for (int channel = 0; channel < kSoundChannelCount; ++channel) {
    if (gLib.Mix_GetChunk(channel) == asChunk(clip)) gLib.Mix_HaltChannel(channel);
  }
}

void setSoundChannelVolume(int channel, int volume) {
  if (!validChannel(channel)) return;
  initVolumes();
  gChannelVolume[channel] = clampVolume(volume);
  if (soundIsOpen()) gLib.Mix_Volume(channel, gChannelVolume[channel]);
}

void setSoundEffectsVolume(int volume) {
  gEffectsVolume = clampVolume(volume);
  if (!soundIsOpen()) return;
  for (int channel = kSoundFirstEffectChannel; channel < kSoundChannelCount; ++channel) {
    gLib.Mix_Volume(channel, gEffectsVolume);
  }
}

bool playSoundTrack(uint8_t* bytes, size_t size, bool loop) {
  stopSoundTrack();
  if (!soundIsOpen()) {
    std::free(bytes);
    return false;
  }
  gTrack = decodeTrack(bytes, size, &gTrackSource);
  if (!gTrack) {
    std::free(bytes);
    return false;
  }
  gTrackBytes = bytes;
  if (gLib.Mix_PlayMusic(gTrack, loop ? -1 : 0) != 0) {
    failLoad("could not be played", gLib.SDL_GetError());
    stopSoundTrack();
    return false;
  }
  return true;
}

void stopSoundTrack() {
  if (!gTrack) return;
  // Halted under the mixer's lock before the decoder and its bytes go.
  gLib.Mix_HaltMusic();
  gLib.Mix_FreeMusic(gTrack);
  gTrack = nullptr;
  gLib.SDL_RWclose(gTrackSource);
  gTrackSource = nullptr;
  std::free(gTrackBytes);
  gTrackBytes = nullptr;
}

void pauseSoundTrack() {
  if (gTrack) gLib.Mix_PauseMusic();
}

void resumeSoundTrack() {
  if (gTrack) gLib.Mix_ResumeMusic();
}

bool soundTrackPlaying() { return gTrack && gLib.Mix_PlayingMusic() != 0; }

int soundTrackVolume(int volume) {
  if (volume >= 0) {
    gTrackVolume = clampVolume(volume);
    if (soundIsOpen()) gLib.Mix_VolumeMusic(gTrackVolume);
  }
  return gTrackVolume;
}

bool soundTrackDecodes(const uint8_t* bytes, size_t size) {
  if (!soundIsOpen()) return false;
  SDL_RWops* source = nullptr;
  Mix_Music* track = decodeTrack(bytes, size, &source);
  if (track) {
    gLib.Mix_FreeMusic(track);
    gLib.SDL_RWclose(source);
  }
  return track != nullptr;
}

}  // namespace

const SoundDevice kSdlSoundDevice{
    .name = "SDL2_mixer",
    .open = soundOpen,
    .isOpen = soundIsOpen,
    .close = soundClose,
    .decodeClip = decodeSoundClip,
    .clipBytes = soundClipBytes,
    .freeClip = freeSoundClip,
    .playClip = playSoundClip,
    .haltClip = haltSoundClip,
    .channelPlays = soundChannelPlays,
    .channelPlaying = soundChannelPlaying,
    .channelHolds = soundChannelHolds,
    .haltChannel = haltSoundChannel,
    .pauseChannel = pauseSoundChannel,
    .resumeChannel = resumeSoundChannel,
    .setChannelVolume = setSoundChannelVolume,
    .setEffectsVolume = setSoundEffectsVolume,
    .playTrack = playSoundTrack,
    .stopTrack = stopSoundTrack,
    .pauseTrack = pauseSoundTrack,
    .resumeTrack = resumeSoundTrack,
    .trackPlaying = soundTrackPlaying,
    .trackVolume = soundTrackVolume,
    .loadFailure = soundLoadFailure,
    .trackDecodes = soundTrackDecodes,
    .watchOutput = watchSoundOutput,
};
