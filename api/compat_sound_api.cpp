// The compatibility mode's sound: Sound effects, the Music track, the channel modules Mp3, Ogg, Wav
// and At3, the single Mp3me stream and SoundSystem's effects volume, over the sound device in use
// (devices/sound_device.h). They replace the default mode's silent functions only here; the device
// opens at the first load.
// A missing file is told and leaves silence, so that a game whose folder lacks one tune still runs;
// a file that is there and does not load raises the load error, its reason told first.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "api/compat_files.h"
#include "api/modules.h"
#include "api/outside_memory.h"
#include "devices/sound_device.h"
#include "files/load_diagnosis.h"
#include "files/whole_file.h"

namespace {

struct CompatSoundPayload {
  ClassTag tag;
  SoundClip* clip;  // owned; nullptr while silent, or once released by __gc
  bool loop;
};

// What play returned: the channel it started on and which of that channel's plays it was, so a
// voice never answers for a later sound on the same channel.
struct VoicePayload {
  int channel;
  uint32_t play;
};

ClassInfo gSoundClass{"Sound", classTag("SndC"), sizeof(CompatSoundPayload)};
const char kVoiceMetatable[] = "morvane.SoundVoice";

enum SlotModule { kMp3Slots, kOggSlots, kWavSlots, kAt3Slots };
const char* const kSlotModuleNames[] = {"Mp3", "Ogg", "Wav", "At3"};

// What the sound modules keep for one state, in its registry; released when the state closes.
struct SoundState {
  // The channel modules' clips, by module and channel; At3 keeps no clip.
  SoundClip* slotClips[kSoundSlotModules][kSoundModuleSlots] = {};
  SoundClip* streamClip = nullptr;
  std::string streamName;  // the file the stream holds, so loading it again keeps it playing
  bool toldAt3 = false;
  // The missing files already told, by function and name.
  std::set<std::string> toldMissing;
};
const char kSoundStateKey[] = "morvane.SoundState";

// The state's; raises when a script has taken it out of the registry. Take it again after any
// call that can allocate in Lua.
SoundState* checkSoundState(lua_State* L) {
  SoundState* state = findStateData<SoundState>(L, kSoundStateKey);
  if (!state) luaL_error(L, "sound state is gone");
  return state;
}

enum class ClipLoad { Loaded, Unreadable, Undecodable };

// Reads and decodes the file. Silent (no device): the file must still be readable, and *clip stays
// nullptr. No Lua in here, nothing to jump over.
ClipLoad loadClip(const char* name, SoundClip** clip) {
  *clip = nullptr;
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!readWholeFile(name, kSoundClipFileLimit, &bytes, &size)) return ClipLoad::Unreadable;
  // The diagnosis says "empty file", which is clearer than any decoder's reason.
  const bool empty = size == 0;
  if (!empty && soundDevice().isOpen()) *clip = soundDevice().decodeClip(bytes, size);
  std::free(bytes);
  if (empty) return ClipLoad::Unreadable;
  return *clip != nullptr || !soundDevice().isOpen() ? ClipLoad::Loaded : ClipLoad::Undecodable;
}

std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// One line on standard error: the function, the name as the game gave it and why it did not load,
// the reading's reason when it could not be read whole within limit, else the decoder's.
void tellLoadFailure(const char* function, const char* given, const char* opened, size_t limit,
                     ClipLoad failure) noexcept {
  try {
    std::string reason =
        failure == ClipLoad::Unreadable ? describeFileReadFailure(opened, limit) : soundDevice().loadFailure();
    if (reason.empty()) reason = "could not be read";
    const std::string line = std::string(function) + ": cannot load \"" + given + "\": " + reason;
    std::fprintf(stderr, "morvane: %s\n", oneLine(line).c_str());
  } catch (const std::bad_alloc&) {
    // The load's error still comes; only the explanation is lost.
  }
}

// Once per function and name: games load the same missing file again and again.
void tellMissing(SoundState* state, const char* function, const char* given) noexcept {
  try {
    const std::string line = std::string(function) + ": no such file \"" + given + "\"; the game goes on without it";
    if (state->toldMissing.insert(line).second) std::fprintf(stderr, "morvane: %s\n", oneLine(line).c_str());
  } catch (const std::bad_alloc&) {
  }
}

// The file name at index resolved as the compatibility mode opens files, pushed on the stack, and
// whether there is such a file: read every other argument first.
const char* checkSoundFile(lua_State* L, int index, bool* found) {
  luaL_checkstring(L, index);
  return pushResolvedName(L, index, PathUse::Read, found);
}

int checkVolume(lua_State* L, int index) { return checkInteger(L, index); }

// Sound

int soundLoad(lua_State* L) {
  luaL_checkstring(L, 1);
  const bool loop = lua_toboolean(L, 2);
  lua_settop(L, 2);
  bool found = false;
  checkSoundFile(L, 1, &found);
  const int name = lua_gettop(L);
  // The object exists before the clip it will own, so __gc frees the clip whatever raises later.
  auto* payload = static_cast<CompatSoundPayload*>(pushObject(L, gSoundClass));
  payload->loop = loop;
  if (!found) {
    tellMissing(checkSoundState(L), "Sound.load", lua_tostring(L, 1));
    return 1;
  }
  soundDevice().open();
  const ClipLoad load = loadClip(lua_tostring(L, name), &payload->clip);
  if (load != ClipLoad::Loaded) {
    tellLoadFailure("Sound.load", lua_tostring(L, 1), lua_tostring(L, name), kSoundClipFileLimit, load);
    return luaL_error(L, "Sound.load: Error loading sound.");
  }
  holdOutsideMemory(L, soundDevice().clipBytes(payload->clip));
  return 1;
}

int soundPlay(lua_State* L) {
  auto* payload = static_cast<CompatSoundPayload*>(checkObject(L, 1, gSoundClass));
  const int channel = soundDevice().playClip(payload->clip, -1, payload->loop ? -1 : 0);
  auto* voice = static_cast<VoicePayload*>(lua_newuserdata(L, sizeof(VoicePayload)));
  voice->channel = channel;
  voice->play = soundDevice().channelPlays(channel);
  luaL_getmetatable(L, kVoiceMetatable);
  lua_setmetatable(L, -2);
  return 1;
}

int soundStop(lua_State* L) {
  soundDevice().haltClip(static_cast<CompatSoundPayload*>(checkObject(L, 1, gSoundClass))->clip);
  return 0;
}

int soundPlaying(lua_State* L) {
  const SoundClip* clip = static_cast<CompatSoundPayload*>(checkObject(L, 1, gSoundClass))->clip;
  bool playing = false;
  for (int channel = 0; clip && channel < kSoundChannelCount && !playing; ++channel) {
    playing = soundDevice().channelHolds(channel, clip);
  }
  lua_pushboolean(L, playing);
  return 1;
}

int soundCollect(lua_State* L) {
  auto* payload = static_cast<CompatSoundPayload*>(checkObject(L, 1, gSoundClass));
  SoundClip* clip = payload->clip;
  payload->clip = nullptr;
  releaseOutsideMemory(L, soundDevice().clipBytes(clip));
  soundDevice().freeClip(clip);
  return 0;
}

int soundToString(lua_State* L) {
  const void* clip = static_cast<CompatSoundPayload*>(checkObject(L, 1, gSoundClass))->clip;
  char text[32] = {};
  std::snprintf(text, sizeof text, "%p", clip);
  lua_pushfstring(L, "Sound (%s)", text);
  return 1;
}

VoicePayload* checkVoice(lua_State* L) {
  return static_cast<VoicePayload*>(luaL_checkudata(L, 1, kVoiceMetatable));
}

bool voiceSounds(const VoicePayload* voice) {
  const SoundDevice& sound = soundDevice();
  return sound.channelPlays(voice->channel) == voice->play && sound.channelPlaying(voice->channel);
}

int voiceStop(lua_State* L) {
  const VoicePayload* voice = checkVoice(L);
  if (voiceSounds(voice)) soundDevice().haltChannel(voice->channel);
  return 0;
}

int voicePlaying(lua_State* L) {
  lua_pushboolean(L, voiceSounds(checkVoice(L)));
  return 1;
}

// Music

int musicPlayFile(lua_State* L) {
  luaL_checkstring(L, 1);
  const bool loop = lua_toboolean(L, 2);
  lua_settop(L, 2);
  bool found = false;
  const char* name = checkSoundFile(L, 1, &found);
  if (!found) {
    soundDevice().stopTrack();
    tellMissing(checkSoundState(L), "Music.playFile", lua_tostring(L, 1));
    return 0;
  }
  soundDevice().open();
  uint8_t* bytes = nullptr;
  size_t size = 0;
  ClipLoad failure = ClipLoad::Unreadable;
  if (readWholeFile(name, kSoundFileLimit, &bytes, &size)) {
    const bool empty = size == 0;
    if (empty || !soundDevice().isOpen()) {
      std::free(bytes);
      if (!empty) return 0;
    } else if (soundDevice().playTrack(bytes, size, loop)) {  // the device owns the bytes, started or not
      return 0;
    } else {
      failure = ClipLoad::Undecodable;
    }
  }
  tellLoadFailure("Music.playFile", lua_tostring(L, 1), name, kSoundFileLimit, failure);
  return luaL_error(L, "Music.playFile: Error loading music.");
}

int musicStop(lua_State*) {
  soundDevice().stopTrack();
  return 0;
}

int musicPause(lua_State*) {
  soundDevice().pauseTrack();
  return 0;
}

int musicResume(lua_State*) {
  soundDevice().resumeTrack();
  return 0;
}

int musicPlaying(lua_State* L) {
  lua_pushboolean(L, soundDevice().trackPlaying());
  return 1;
}

int musicVolume(lua_State* L) {
  // Without a volume it only tells the one in effect; below 0 counts as 0.
  const int volume = lua_isnoneornil(L, 1) ? -1 : std::max(checkVolume(L, 1), 0);
  lua_pushinteger(L, soundDevice().trackVolume(volume));
  return 1;
}

int soundSystemEffectsVolume(lua_State* L) {
  soundDevice().setEffectsVolume(checkVolume(L, 1));
  return 0;
}

// The channel modules: an upvalue says which. Channels 0 to 7, 0 when left out.

SlotModule slotModule(lua_State* L) { return static_cast<SlotModule>(lua_tointeger(L, lua_upvalueindex(1))); }

int checkSlot(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return 0;
  const int slot = checkInteger(L, index);
  luaL_argcheck(L, slot >= 0 && slot < kSoundModuleSlots, index, "channel 0 to 7 expected");
  return slot;
}

int slotChannel(SlotModule module, int slot) { return module * kSoundModuleSlots + slot; }

void unloadSlot(SoundState* state, SlotModule module, int slot) {
  if (module == kAt3Slots) return;
  SoundClip* clip = state->slotClips[module][slot];
  state->slotClips[module][slot] = nullptr;
  soundDevice().haltChannel(slotChannel(module, slot));
  soundDevice().freeClip(clip);
}

int slotLoad(lua_State* L) {
  const SlotModule module = slotModule(L);
  luaL_checkstring(L, 1);
  const int slot = checkSlot(L, 2);
  lua_settop(L, 2);
  bool found = false;
  const char* name = checkSoundFile(L, 1, &found);
  char function[16];
  std::snprintf(function, sizeof function, "%s.load", kSlotModuleNames[module]);
  SoundState* state = checkSoundState(L);
  unloadSlot(state, module, slot);
  if (!found) {
    tellMissing(state, function, lua_tostring(L, 1));
    return 0;
  }
  if (module == kAt3Slots) {
    // Not decoded, but a folder or an empty file is no sound either.
    std::FILE* file = std::fopen(name, "rb");
    const bool readable = file && std::fgetc(file) != EOF;
    if (file) std::fclose(file);
    if (!readable) {
      tellLoadFailure(function, lua_tostring(L, 1), name, kSoundClipFileLimit, ClipLoad::Unreadable);
      return luaL_error(L, "At3.load: Error loading sound.");
    }
    // Without a device every sound is silent, and that is told already.
    if (!state->toldAt3 && soundDevice().open()) {
      std::fprintf(stderr, "morvane: At3 sound is not decoded here: it plays silently\n");
    }
    state->toldAt3 = true;
    return 0;
  }
  soundDevice().open();
  const ClipLoad load = loadClip(name, &state->slotClips[module][slot]);
  if (load != ClipLoad::Loaded) {
    tellLoadFailure(function, lua_tostring(L, 1), name, kSoundClipFileLimit, load);
    return luaL_error(L, "%s.load: Error loading sound.", kSlotModuleNames[module]);
  }
  return 0;
}

int slotPlay(lua_State* L) {
  const SlotModule module = slotModule(L);
  const bool loop = lua_toboolean(L, 1);
  const int slot = checkSlot(L, 2);
  if (module == kAt3Slots) return 0;
  const int channel = slotChannel(module, slot);
  // Games call play on every frame: a sound still playing goes on rather than restarting.
  if (soundDevice().channelPlaying(channel)) return 0;
  soundDevice().playClip(checkSoundState(L)->slotClips[module][slot], channel, loop ? -1 : 0);
  return 0;
}

int slotStop(lua_State* L) {
  const SlotModule module = slotModule(L);
  const int slot = checkSlot(L, 1);
  if (module != kAt3Slots) soundDevice().haltChannel(slotChannel(module, slot));
  return 0;
}

int slotUnload(lua_State* L) {
  const SlotModule module = slotModule(L);
  const int slot = checkSlot(L, 1);
  unloadSlot(checkSoundState(L), module, slot);
  return 0;
}

int slotPause(lua_State* L) {
  const SlotModule module = slotModule(L);
  const int slot = checkSlot(L, 1);
  if (module != kAt3Slots) soundDevice().pauseChannel(slotChannel(module, slot));
  return 0;
}

int slotResume(lua_State* L) {
  const SlotModule module = slotModule(L);
  const int slot = checkSlot(L, 1);
  if (module != kAt3Slots) soundDevice().resumeChannel(slotChannel(module, slot));
  return 0;
}

int slotVolume(lua_State* L) {
  const SlotModule module = slotModule(L);
  const int volume = checkVolume(L, 1);
  const int slot = checkSlot(L, 2);
  if (module != kAt3Slots) soundDevice().setChannelVolume(slotChannel(module, slot), volume);
  return 0;
}

// Mp3me: one stream on a channel of its own.

void releaseStream(SoundState* state) {
  soundDevice().haltChannel(kSoundStreamChannel);
  soundDevice().freeClip(state->streamClip);
  state->streamClip = nullptr;
  state->streamName.clear();
}

int streamLoad(lua_State* L) {
  bool found = false;
  const char* name = checkSoundFile(L, 1, &found);
  SoundState* state = checkSoundState(L);
  if (!found) {
    releaseStream(state);
    tellMissing(state, "Mp3me.load", lua_tostring(L, 1));
    return 0;
  }
  if (state->streamClip && state->streamName == name) return 0;
  soundDevice().open();
  SoundClip* clip = nullptr;
  const ClipLoad load = loadClip(name, &clip);
  if (load != ClipLoad::Loaded) {
    tellLoadFailure("Mp3me.load", lua_tostring(L, 1), name, kSoundClipFileLimit, load);
    return luaL_error(L, "Mp3me.load: Error loading sound.");
  }
  soundDevice().haltChannel(kSoundStreamChannel);
  soundDevice().freeClip(state->streamClip);
  state->streamClip = clip;
  state->streamName = clip ? name : "";
  return 0;
}

int streamPlay(lua_State* L) {
  SoundState* state = checkSoundState(L);
  const SoundDevice& sound = soundDevice();
  if (!sound.channelPlaying(kSoundStreamChannel)) sound.playClip(state->streamClip, kSoundStreamChannel, 0);
  return 0;
}

int streamStop(lua_State*) {
  soundDevice().haltChannel(kSoundStreamChannel);
  return 0;
}

int streamPause(lua_State*) {
  soundDevice().pauseChannel(kSoundStreamChannel);
  return 0;
}

int streamResume(lua_State*) {
  soundDevice().resumeChannel(kSoundStreamChannel);
  return 0;
}

// True once nothing more will be heard without another play: before the first, after the end or a
// stop, and always without a device; false while it plays or is paused.
int streamEnded(lua_State* L) {
  lua_pushboolean(L, !soundDevice().channelPlaying(kSoundStreamChannel));
  return 1;
}

// Runs when the state closes, after the Sound objects made later (the collector finalises the
// newest first): the clips and the track that no object owns, then the device.
int releaseSoundState(lua_State* L) {
  if (auto* state = static_cast<SoundState*>(takeStateData(L))) {
    for (int module = 0; module < kSoundSlotModules; ++module) {
      for (int slot = 0; slot < kSoundModuleSlots; ++slot) unloadSlot(state, static_cast<SlotModule>(module), slot);
    }
    releaseStream(state);
    delete state;
  }
  soundDevice().stopTrack();
  soundDevice().close();
  return 0;
}

const luaL_Reg kSoundFunctions[] = {
    {"load", soundLoad}, {"play", soundPlay}, {"stop", soundStop}, {"playing", soundPlaying}, {nullptr, nullptr},
};

const luaL_Reg kSoundMetamethods[] = {
    {"__gc", soundCollect},
    {"__tostring", soundToString},
    {nullptr, nullptr},
};

const luaL_Reg kVoiceMethods[] = {
    {"stop", voiceStop},
    {"playing", voicePlaying},
    {nullptr, nullptr},
};

const luaL_Reg kMusicFunctions[] = {
    {"playFile", musicPlayFile}, {"stop", musicStop},       {"pause", musicPause},
    {"resume", musicResume},     {"playing", musicPlaying}, {"volume", musicVolume},
    {nullptr, nullptr},
};

const luaL_Reg kSlotFunctions[] = {
    {"load", slotLoad},     {"play", slotPlay},     {"stop", slotStop},
    {"unload", slotUnload}, {"volume", slotVolume}, {"pause", slotPause},
    {"resume", slotResume}, {nullptr, nullptr},
};

const luaL_Reg kStreamFunctions[] = {
    {"load", streamLoad},
    {"play", streamPlay},
    {"stop", streamStop},
    {"pause", streamPause},
    {"resume", streamResume},
    {"eos", streamEnded},
    {nullptr, nullptr},
};

}  // namespace

void openCompatSound(lua_State* L) {
  // First, so that it is finalised after every Sound object when the state closes.
  openStateData<SoundState>(L, kSoundStateKey, releaseSoundState);

  // The default mode's Sound class gives way: same global table and metatable, new functions.
  registerClass(L, gSoundClass, kSoundFunctions, kSoundMetamethods);

  luaL_newmetatable(L, kVoiceMetatable);
  lua_newtable(L);
  luaL_register(L, nullptr, kVoiceMethods);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);

  luaL_register(L, "Music", kMusicFunctions);
  lua_pop(L, 1);
  lua_getglobal(L, "SoundSystem");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, soundSystemEffectsVolume);
    lua_setfield(L, -2, "SFXVolume");
  }
  lua_pop(L, 1);

  for (int module = kMp3Slots; module <= kAt3Slots; ++module) {
    lua_newtable(L);
    for (const luaL_Reg* entry = kSlotFunctions; entry->name; ++entry) {
      lua_pushinteger(L, module);
      lua_pushcclosure(L, entry->func, 1);
      lua_setfield(L, -2, entry->name);
    }
    lua_setglobal(L, kSlotModuleNames[module]);
  }
  luaL_register(L, "Mp3me", kStreamFunctions);
  lua_pop(L, 1);
}
