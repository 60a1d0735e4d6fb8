// Music, SoundSystem and Sound: present so that games which call them load and run; they make no
// sound and keep no state.
#include <cstdio>

#include "api/modules.h"

namespace {

// No function makes a Sound object; the payload is what one would hold.
struct SoundPayload {
  ClassTag tag;
  void* reference;
};

ClassInfo gClass{"Sound", classTag("Snd "), sizeof(SoundPayload)};

int soundStub(lua_State*) { return 0; }

// Pushes nothing yet returns one result, so the caller gets the topmost slot of the frame: the
// last argument, or the called function itself when there is none. Games have always relied on
// Music.volume(n) giving n back.
int echoStub(lua_State*) { return 1; }

int soundToString(lua_State* L) {
  void* reference = static_cast<SoundPayload*>(checkObject(L, 1, gClass))->reference;
  char text[32] = {};
  std::snprintf(text, sizeof text, "%p", reference);
  lua_pushfstring(L, "Sound (%s)", text);
  return 1;
}

const luaL_Reg kMusicFunctions[] = {
    {"playFile", soundStub}, {"stop", soundStub},    {"pause", soundStub},
    {"resume", soundStub},   {"playing", echoStub},  {"volume", echoStub},
    {nullptr, nullptr},
};

const luaL_Reg kSoundSystemFunctions[] = {
    {"SFXVolume", soundStub},
    {"reverb", soundStub},
    {"panoramicSeparation", soundStub},
    {nullptr, nullptr},
};

const luaL_Reg kSoundFunctions[] = {
    {"load", echoStub},
    {"play", echoStub},
    {nullptr, nullptr},
};

const luaL_Reg kSoundMetamethods[] = {
    {"__gc", soundStub},
    {"__tostring", soundToString},
    {nullptr, nullptr},
};

}  // namespace

void openSoundModules(lua_State* L) {
  luaL_register(L, "Music", kMusicFunctions);
  lua_pop(L, 1);
  luaL_register(L, "SoundSystem", kSoundSystemFunctions);
  lua_pop(L, 1);
  registerClass(L, gClass, kSoundFunctions, kSoundMetamethods);
}
