// The sound engine over SDL_mixer, loaded with dlopen on the first sound call; a silent fallback
// where the build has no SDL_mixer headers.
#include "files/sound_player.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/file_signatures.h"

#if MORVANE_HAVE_SDL2_MIXER
#include <dlfcn.h>

#include <SDL.h>
#include <SDL_mixer.h>

namespace {

// Every library function the engine calls, looked up by name after the library is loaded.
#define MORVANE_SOUND_FUNCTIONS(X)                                                               \
  X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_WasInit) X(SDL_Quit) X(SDL_GetError) X(SDL_RWFromConstMem) X(SDL_RWclose) X(Mix_Init) X(Mix_Quit) X(Mix_OpenAudio) X(Mix_CloseAudio)        \
  X(Mix_AllocateChannels) X(Mix_ReserveChannels) X(Mix_GroupChannels) X(Mix_GroupOldest)        \
  X(Mix_LoadWAV_RW) X(Mix_FreeChunk) X(Mix_PlayChannelTimed) X(Mix_HaltChannel) X(Mix_Playing)   \
  X(Mix_Pause) X(Mix_Resume)                                                                     \
  X(Mix_Volume) X(Mix_GetChunk) X(Mix_LoadMUS_RW) X(Mix_FreeMusic) X(Mix_PlayMusic)              \
  X(Mix_HaltMusic) X(Mix_PauseMusic) X(Mix_ResumeMusic) X(Mix_PlayingMusic) X(Mix_VolumeMusic)   \
  X(Mix_SetPostMix)

struct SoundLibrary {
#define MORVANE_SOUND_POINTER(name) decltype(&::name) name = nullptr;
  MORVANE_SOUND_FUNCTIONS(MORVANE_SOUND_POINTER)
#undef MORVANE_SOUND_POINTER
};

enum class DeviceState { Untried, Open, Failed, Closed };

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
  if (gLib.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
      gLib.Mix_OpenAudio(kSoundRate, AUDIO_S16SYS, kSoundOutputChannels, kSoundBufferFrames) != 0) {
    std::fprintf(stderr, "morvane: no sound, the game runs silently: %s\n", gLib.SDL_GetError());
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
  return true;
}

Mix_Chunk* asChunk(SoundClip* clip) { return reinterpret_cast<Mix_Chunk*>(clip); }
const Mix_Chunk* asChunk(const SoundClip* clip) { return reinterpret_cast<const Mix_Chunk*>(clip); }

uint32_t readLe32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// Whether every chunk of a RIFF file lies inside it. The library's WAV reader allocates what a
// chunk header claims before it reads: a 76-byte file claiming a 3.9 GB data chunk asked for it.
bool riffChunksFit(const uint8_t* bytes, size_t size) {
  size_t at = 12;
  while (at + 8 <= size) {
    const uint64_t length = readLe32(bytes + at + 4);
    if (length > size - at - 8) return false;
    at += 8 + length + (length & 1);  // chunks are padded to even lengths; the last pad may be missing
  }
  return true;
}

uint32_t readLe16(const uint8_t* at) { return uint32_t{at[0]} | uint32_t{at[1]} << 8; }

// Whether each format chunk of a WAV file describes frames the library's converters can divide by:
// zero channels, zero samples a second, more channels than it mixes, or plain samples whose frame
// size disagrees with the channels stopped the process with a division fault inside the library.
bool waveFormatUsable(const uint8_t* format) {
  constexpr uint32_t kPcm = 1, kFloat = 3, kMostChannels = 8, kFastestRate = 384000;
  const uint32_t tag = readLe16(format), channels = readLe16(format + 2), rate = readLe32(format + 4);
  const uint32_t blockAlign = readLe16(format + 12), bits = readLe16(format + 14);
  if (channels == 0 || channels > kMostChannels || rate == 0 || rate > kFastestRate) return false;
  if (blockAlign < channels) return false;
  if (tag != kPcm && tag != kFloat) return true;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64) return false;
  return blockAlign == channels * (bits / 8);
}

bool waveFormatsUsable(const uint8_t* bytes, size_t size) {
  size_t at = 12;
  while (at + 8 <= size) {
    const uint64_t length = readLe32(bytes + at + 4);
    if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
      if (length < 16 || at + 8 + 16 > size || !waveFormatUsable(bytes + at + 8)) return false;
    }
    if (length > size - at - 8) break;
    at += 8 + length + (length & 1);
  }
  return true;
}

// Whether the bytes are a recorded sound that may be decoded whole: a clip is decoded into memory
// at load. That is bounded by the file's size for these formats, but not for the music formats the
// library would also take (a tracker module or a MIDI file could play, and decode, for hours).
// AIFF and VOC, which the library reads too, are left out: their readers trust chunk lengths.
bool isRecordedSound(const uint8_t* bytes, size_t size) {
  if (hasWaveSignature(bytes, size)) return riffChunksFit(bytes, size) && waveFormatsUsable(bytes, size);
  return hasOggSignature(bytes, size) || hasFlacSignature(bytes, size) || hasMp3Signature(bytes, size);
}

// The library is asked never to close what it reads: some of its decoders leave the source open
// when they refuse a file, so the engine closes it itself, always.
Mix_Music* decodeTrack(const uint8_t* bytes, size_t size, SDL_RWops** source) {
  *source = nullptr;
  if (size > kSoundFileLimit || size > static_cast<size_t>(INT32_MAX)) {
    failLoad("too large");
    return nullptr;
  }
  if (hasWaveSignature(bytes, size) && !waveFormatsUsable(bytes, size)) {
    failLoad("a WAV format the mixer cannot take (channels, rate or sample size)");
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

}  // namespace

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
  gLib.SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // SDL's last user also ends its session-bus connection, which it made when a display was set.
  // Another part of the program that uses SDL keeps it running.
  if (gLib.SDL_WasInit(SDL_INIT_EVERYTHING) == 0) gLib.SDL_Quit();
  gDevice = DeviceState::Closed;
}

// Says why the bytes are no clip, or true when they may go to the library.
bool clipMayDecode(const uint8_t* bytes, size_t size) {
  if (size > kSoundClipFileLimit) {
    failLoad("too large for a sound effect: play it with Music.playFile");
  } else if (hasWaveSignature(bytes, size) && !riffChunksFit(bytes, size)) {
    failLoad("damaged WAV data: a chunk runs past the end of the file");
  } else if (hasWaveSignature(bytes, size) && !waveFormatsUsable(bytes, size)) {
    failLoad("a WAV format the mixer cannot take (channels, rate or sample size)");
  } else if (!isRecordedSound(bytes, size)) {
    failLoad("not a WAV, OGG, MP3 or FLAC file");
  } else {
    return true;
  }
  return false;
}

SoundClip* decodeSoundClip(const uint8_t* bytes, size_t size) {
  if (!soundIsOpen() || !clipMayDecode(bytes, size)) return nullptr;
  SDL_RWops* source = gLib.SDL_RWFromConstMem(bytes, static_cast<int>(size));
  if (!source) {
    failLoad("could not be decoded", gLib.SDL_GetError());
    return nullptr;
  }
  Mix_Chunk* chunk = gLib.Mix_LoadWAV_RW(source, 0);
  if (!chunk) failLoad("damaged or unsupported sound data", gLib.SDL_GetError());
  gLib.SDL_RWclose(source);
  if (chunk) ++gLiveClips;
  return reinterpret_cast<SoundClip*>(chunk);
}

void freeSoundClip(SoundClip* clip) {
  if (!clip || !soundIsOpen()) return;
  // The mixer would stop them too; halting first keeps that promise whatever its version does.
  haltSoundClip(clip);
  gLib.Mix_FreeChunk(asChunk(clip));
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

bool soundClipDecodes(const uint8_t* bytes, size_t size) {
  SoundClip* clip = decodeSoundClip(bytes, size);
  freeSoundClip(clip);
  return clip != nullptr;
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

#else  // no SDL_mixer in this build: every sound is silent

namespace {
bool gTold = false;
int gTrackVolume = kSoundMaxVolume;
}  // namespace

bool soundOpen() {
  if (!gTold) std::fprintf(stderr, "morvane: no sound, the game runs silently: built without SDL2_mixer\n");
  gTold = true;
  return false;
}
bool soundIsOpen() { return false; }
void soundClose() {}
SoundClip* decodeSoundClip(const uint8_t*, size_t) { return nullptr; }
void freeSoundClip(SoundClip*) {}
int playSoundClip(SoundClip*, int, int) { return -1; }
uint32_t soundChannelPlays(int) { return 0; }
bool soundChannelPlaying(int) { return false; }
bool soundChannelHolds(int, const SoundClip*) { return false; }
void haltSoundChannel(int) {}
void pauseSoundChannel(int) {}
void resumeSoundChannel(int) {}
const char* soundLoadFailure() { return "built without SDL2_mixer"; }
void haltSoundClip(const SoundClip*) {}
void setSoundChannelVolume(int, int) {}
void setSoundEffectsVolume(int) {}
bool playSoundTrack(uint8_t* bytes, size_t, bool) {
  std::free(bytes);
  return false;
}
void stopSoundTrack() {}
void pauseSoundTrack() {}
void resumeSoundTrack() {}
bool soundTrackPlaying() { return false; }
int soundTrackVolume(int volume) {
  if (volume >= 0) gTrackVolume = std::clamp(volume, 0, kSoundMaxVolume);
  return gTrackVolume;
}
void watchSoundOutput(void (*)(const int16_t*, int)) {}
bool soundClipDecodes(const uint8_t*, size_t) { return false; }
bool soundTrackDecodes(const uint8_t*, size_t) { return false; }

#endif
