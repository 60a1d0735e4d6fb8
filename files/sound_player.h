// The sound engine of the compatibility mode: decoded clips on mixer channels and one music track,
// mixed on the audio library's own thread. The library is loaded on the first sound call, so a run
// that never makes a sound neither needs it installed nor pays for loading it.
// Script thread only: every function here returns at once (the mixer's lock is held by the audio
// thread for one buffer's mix at most), and decoding of clips happens in decodeSoundClip.
#pragma once
#include <cstddef>
#include <cstdint>

// The output the device is asked for: 16-bit signed samples in the machine's order, interleaved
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

struct SoundClip;

// Opens the library and the device on the first call and gives that call's answer on later ones.
// A failure is told in one line on standard error; the caller then stays silent.
bool soundOpen();
// Whether soundOpen has succeeded; never tries to open.
bool soundIsOpen();
// Stops the track, closes the device and lets SDL go, when no clip is left; the next soundOpen (a
// restarted game's first sound) opens it again. Called when the script state closes.
void soundClose();

// A decoded clip (WAV, OGG, MP3 or FLAC, told by their content), or nullptr when the bytes are
// not such a sound, are more than kSoundClipFileLimit, could decode to more than
// kSoundClipSampleLimit (files/sound_check), or the device is not open. The bytes are not kept.
SoundClip* decodeSoundClip(const uint8_t* bytes, size_t size);
// The bytes of samples the clip holds, for the collector's accounts; 0 for nullptr.
size_t soundClipBytes(const SoundClip* clip);
// Halts every channel that plays the clip, then frees it; nullptr is ignored.
void freeSoundClip(SoundClip* clip);
// Starts the clip on the channel, or on an effects channel when channel is negative; loops -1
// repeats it for ever. Returns the channel, or -1 when nothing started.
int playSoundClip(SoundClip* clip, int channel, int loops);
// Counts the plays started on each channel, so that a play can tell whether it still owns one.
uint32_t soundChannelPlays(int channel);
bool soundChannelPlaying(int channel);
bool soundChannelHolds(int channel, const SoundClip* clip);
void haltSoundChannel(int channel);
// A paused channel keeps its place and still counts as playing; resume goes on from there.
void pauseSoundChannel(int channel);
void resumeSoundChannel(int channel);
// Halts every channel that plays the clip.
void haltSoundClip(const SoundClip* clip);
// Volumes 0 to 128, clamped; kept and applied when the device opens later.
void setSoundChannelVolume(int channel, int volume);
void setSoundEffectsVolume(int volume);

// Starts a track from a whole file's bytes (tracker modules, OGG, MP3, WAV, FLAC, MIDI), replacing
// the one playing. Takes the malloc'd bytes in every case: the track reads them while it plays.
bool playSoundTrack(uint8_t* bytes, size_t size, bool loop);
void stopSoundTrack();
void pauseSoundTrack();
void resumeSoundTrack();
// True from a successful playSoundTrack until the track ends or is stopped, paused or not.
bool soundTrackPlaying();
// Sets the track volume (0 to 128, clamped) unless volume is negative; returns the volume in effect.
int soundTrackVolume(int volume);

// Why the last decodeSoundClip or playSoundTrack that failed did, in a few words for the person
// running the game ("not a WAV, OGG, MP3 or FLAC file", the library's own reason, ...); empty
// before any failure. Only the failures of bytes that were given count, not a closed device.
const char* soundLoadFailure();

// Whether the bytes decode as a clip, and as a track: what loading a file does, for the fuzzer.
bool soundClipDecodes(const uint8_t* bytes, size_t size);
bool soundTrackDecodes(const uint8_t* bytes, size_t size);

// Calls watch on the audio thread with every mixed buffer just before it goes to the device
// (samples in the output format), for measurements; nullptr stops it. Needs the device open.
void watchSoundOutput(void (*watch)(const int16_t* samples, int count));
