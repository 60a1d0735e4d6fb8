// The sound device: what the compatibility mode's sound modules (api/) play through, as one record
// of functions. A build has the silent device and, when it found SDL2_mixer, the SDL2_mixer one;
// chooseSoundDevice picks between them, and a front end may install a device of its own (a browser
// page's, over the page's audio) instead. The record names no library's types, so that any device
// can fill it.
// Script thread only: every member returns at once, and clips are decoded in decodeClip.
#pragma once
#include <cstddef>
#include <cstdint>

// The output a device is asked for: 16-bit signed samples in the machine's order, interleaved
// stereo. A driver may change the rate; tests read the disk driver's file in this format.
constexpr int kSoundRate = 44100;
constexpr int kSoundOutputChannels = 2;
// Frames per mix: 11.6 ms at 44100 Hz, which keeps the time from a play to its sound under 30 ms.
constexpr int kSoundBufferFrames = 512;
constexpr int kSoundMaxVolume = 128;
// Sound files are read whole before they are decoded; larger files fail to load. A music track is
// decoded as it plays; a clip is decoded whole at load, so clips have a smaller file limit, and a
// limit on their decoded samples, which the file's structure must show it keeps to before anything
// is decoded (22 times the file limit: 8-bit mono at 8000 Hz becomes 16-bit stereo at 44100 Hz).
constexpr size_t kSoundFileLimit = size_t{64} << 20;
constexpr size_t kSoundClipFileLimit = size_t{16} << 20;
constexpr uint64_t kSoundClipSampleLimit = uint64_t{350} << 20;

// Mixer channels: eight for each channel module (Mp3, Ogg, Wav), one for the single stream, the rest
// for sound effects, which take the one playing longest when all are busy.
constexpr int kSoundModuleSlots = 8;
constexpr int kSoundSlotModules = 3;
constexpr int kSoundStreamChannel = kSoundModuleSlots * kSoundSlotModules;
constexpr int kSoundFirstEffectChannel = kSoundStreamChannel + 1;
constexpr int kSoundChannelCount = 64;

// A decoded clip. Never defined: each device keeps its clips in a record of its own and hands them
// out as this, so that two devices in one program cannot clash over what a clip is.
struct SoundClip;

// Every member is set; a device that lacks something does nothing there and answers as silence.
struct SoundDevice {
  // For messages and tests: "SDL2_mixer", "silent".
  const char* name = nullptr;

  // Opens the device on the first call and gives that call's answer on later ones. A failure is
  // told in one line on standard error; the caller then stays silent.
  bool (*open)() = nullptr;
  // Whether open has succeeded; never tries to open.
  bool (*isOpen)() = nullptr;
  // Stops the track and closes the device, when no clip is left; the next open (a restarted
  // game's first sound) opens it again. Called when the script state closes.
  void (*close)() = nullptr;

  // A decoded clip (WAV, OGG, MP3 or FLAC, told by their content), or nullptr when the bytes are
  // not such a sound, are more than kSoundClipFileLimit, could decode to more than
  // kSoundClipSampleLimit (files/sound_check), or the device is not open. The bytes are not kept.
  SoundClip* (*decodeClip)(const uint8_t* bytes, size_t size) = nullptr;
  // The bytes of samples the clip holds, for the collector's accounts; 0 for nullptr.
  size_t (*clipBytes)(const SoundClip* clip) = nullptr;
  // Halts every channel that plays the clip, then frees it; nullptr is ignored.
  void (*freeClip)(SoundClip* clip) = nullptr;
  // Starts the clip on the channel, or on an effects channel when channel is negative; loops -1
  // repeats it for ever. Returns the channel, or -1 when nothing started.
  int (*playClip)(SoundClip* clip, int channel, int loops) = nullptr;
  // Halts every channel that plays the clip.
  void (*haltClip)(const SoundClip* clip) = nullptr;

  // Counts the plays started on each channel, so that a play can tell whether it still owns one.
  uint32_t (*channelPlays)(int channel) = nullptr;
  bool (*channelPlaying)(int channel) = nullptr;
  bool (*channelHolds)(int channel, const SoundClip* clip) = nullptr;
  void (*haltChannel)(int channel) = nullptr;
  // A paused channel keeps its place and still counts as playing; resume goes on from there.
  void (*pauseChannel)(int channel) = nullptr;
  void (*resumeChannel)(int channel) = nullptr;
  // Volumes 0 to kSoundMaxVolume, clamped; kept and applied when the device opens later.
  void (*setChannelVolume)(int channel, int volume) = nullptr;
  void (*setEffectsVolume)(int volume) = nullptr;

  // Starts a track from a whole file's bytes (tracker modules, OGG, MP3, WAV, FLAC, MIDI), replacing
  // the one playing. Takes the malloc'd bytes in every case: the track reads them while it plays.
  bool (*playTrack)(uint8_t* bytes, size_t size, bool loop) = nullptr;
  void (*stopTrack)() = nullptr;
  void (*pauseTrack)() = nullptr;
  void (*resumeTrack)() = nullptr;
  // True from a successful playTrack until the track ends or is stopped, paused or not.
  bool (*trackPlaying)() = nullptr;
  // Sets the track volume (0 to kSoundMaxVolume, clamped) unless volume is negative; returns the
  // volume in effect.
  int (*trackVolume)(int volume) = nullptr;

  // Why the last decodeClip or playTrack that failed did, in a few words for the person running
  // the game ("not a WAV, OGG, MP3 or FLAC file", the library's own reason, ...); empty before any
  // failure. Only the failures of bytes that were given count, not a closed device.
  const char* (*loadFailure)() = nullptr;
  // Whether the bytes open as a track (then closed again): what playTrack does, for the fuzzer.
  bool (*trackDecodes)(const uint8_t* bytes, size_t size) = nullptr;
  // Calls watch on the audio thread with every mixed buffer just before it goes to the output
  // (samples in the output format), for measurements; nullptr stops it. Needs the device open.
  void (*watchOutput)(void (*watch)(const int16_t* samples, int count)) = nullptr;
};

// The devices of this room: the silent one in every build, the SDL2_mixer one only in a build that
// found SDL2_mixer and SDL2 (chooseSoundDevice knows which).
extern const SoundDevice kSilentSoundDevice;
extern const SoundDevice kSdlSoundDevice;

// The build's own device: SDL2_mixer's when the build has it, else the silent one.
const SoundDevice* chooseSoundDevice();
// Makes device the one in use (nullptr: the build's own again); chooseSoundDevice's until a front
// end installs another. On the main thread before the script thread starts, and again only while
// no clip or track is alive.
void installSoundDevice(const SoundDevice* device);
// The device in use.
const SoundDevice& soundDevice();

// Whether the bytes decode as a clip on the device in use (then freed): what loading an effect
// does, for the fuzzer.
bool soundClipDecodes(const uint8_t* bytes, size_t size);
