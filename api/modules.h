// The script modules: their open functions and the per-class push and check routines that
// modules use on each other's objects.
#pragma once
#include <cstdint>

#include "api/binding.h"
#include "draw/surface.h"

struct LoadedFont;
struct ControlsSnapshot;

// Registers every module in the fixed order for the configured display mode, with the compatibility
// modules when the mode's rules ask for them.
void openScriptModules(lua_State* L);
// The same, with or without the compatibility modules whatever the mode: the default mode's hint
// compares the two. Opening the compatibility modules also sets the process-wide hooks they use
// (gJpegFallback, the frame counter's overlay).
void openScriptModulesOfMode(lua_State* L, bool compatModules);

void openSoundModules(lua_State* L);  // Music, SoundSystem, Sound
void openImage(lua_State* L);
void openColor(lua_State* L);
void openFont(lua_State* L);
void registerScreen(lua_State* L);
void openControls(lua_State* L);
void openInput(lua_State* L);
void openTimer(lua_State* L);
void openSystem(lua_State* L);

// Object payloads of the classes that other modules use. Each begins with its class tag.
struct ImagePayload {
  ClassTag tag;
  Surface* surface;  // owned; nullptr once released by __gc
};
struct FontPayload {
  ClassTag tag;
  LoadedFont* font;  // owned; nullptr once released by __gc
};

// Image: the surface is nullptr at creation.
ImagePayload* pushImage(lua_State* L);
// The image's surface; the type error for anything else, a released image included.
Surface* checkImage(lua_State* L, int index);
// The payload when the value at index is an Image, else nullptr (never raises).
ImagePayload* testImage(lua_State* L, int index);
// The thirteen functions of the Image class table, also registered into screen.
extern const luaL_Reg kImageFunctions[];

ColorWord* pushColor(lua_State* L);
ColorWord checkColor(lua_State* L, int index);

FontPayload* pushFont(lua_State* L);
// The font, or nullptr when it was released; the type error for anything but a Font.
LoadedFont* checkFont(lua_State* L, int index);
// The font when the value at index is a live Font, else nullptr (never raises).
LoadedFont* testFont(lua_State* L, int index);

// Members of the Image class table that live with the module that does their work.
int imageLoad(lua_State* L);            // Image.load
int imageLoadFromMemory(lua_State* L);  // Image.loadFromMemory
int imageFontPrint(lua_State* L);       // fontPrint
int imageBlit(lua_State* L);            // blit
int imagePrint(lua_State* L);           // print

// The compatibility mode's Controls.read: the same snapshot, with the stick where it is now
// (gAnalogX, gAnalogY) instead of at rest.
int controlsReadWithStick(lua_State* L);
// Image's __gc: releases the pixels of the Image at index 1 at once (an Image released before is
// left as it is); the type error for anything else. Later use raises the type error of a released
// Image.
int imageCollect(lua_State* L);

// screen.flip and screen.waitVblankStart.
int screenFlip(lua_State* L);
int screenWaitVblankStart(lua_State* L);

// The file-name hook of Image.load and Font.load: pushes the name to open for the file name at
// index and returns its stack index, leaving the argument in place; on the stack, the collector
// cannot take it while the caller loads. The default mode opens the name as given; a state with
// the compatibility modules, the file the name stands for (letter case, device names).
int pushFileNameToOpen(lua_State* L, int index);
