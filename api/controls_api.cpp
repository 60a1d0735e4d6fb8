// Controls: snapshots of the handheld console's buttons, taken from the live button mask that the
// window thread keeps.
#include <cstdio>

#include "api/modules.h"
#include "host/input_state.h"

struct ControlsSnapshot {
  uint32_t buttonMask = 0;
  uint8_t analogX = 0;
  uint8_t analogY = 0;
};

namespace {

struct ControlsPayload {
  ClassTag tag;
  ControlsSnapshot snapshot;
};

ClassInfo gClass{"Controls", classTag("Ctrl"), sizeof(ControlsPayload)};
constexpr uint8_t kStickCentre = 128;

const char kReadMessage[] = "Argument error: Controls.read() cannot be called from an instance.";
const char kButtonMessage[] =
    "Argument error: The Controls functions take no arguments (and also, must be called with a "
    "colon from an instance: e g mycontrols:left().";
const char kAnalogMessage[] = "Argument error: The Controls functions take no arguments.";

ControlsSnapshot* pushControls(lua_State* L) {
  return &static_cast<ControlsPayload*>(pushObject(L, gClass))->snapshot;
}

const ControlsSnapshot* checkControls(lua_State* L, int index) {
  return &static_cast<const ControlsPayload*>(checkObject(L, index, gClass))->snapshot;
}

int controlsRead(lua_State* L) {
  if (lua_gettop(L) != 0) return luaL_error(L, kReadMessage);
  ControlsSnapshot* snapshot = pushControls(L);
  snapshot->buttonMask = gLiveButtons.load();
  snapshot->analogX = kStickCentre;
  snapshot->analogY = kStickCentre;
  return 1;
}

const ControlsSnapshot* checkSnapshotCall(lua_State* L, const char* countMessage) {
  if (lua_gettop(L) != 1) luaL_error(L, countMessage);
  return checkControls(L, 1);
}

template <uint32_t kMask>
int controlsButton(lua_State* L) {
  lua_pushboolean(L, (checkSnapshotCall(L, kButtonMessage)->buttonMask & kMask) != 0);
  return 1;
}

int controlsButtons(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(checkSnapshotCall(L, kButtonMessage)->buttonMask));
  return 1;
}

int controlsAnalogX(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(checkSnapshotCall(L, kAnalogMessage)->analogX) - kStickCentre);
  return 1;
}

int controlsAnalogY(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(checkSnapshotCall(L, kAnalogMessage)->analogY) - kStickCentre);
  return 1;
}

// Only the buttons count: two snapshots with the stick elsewhere would still be equal.
int controlsEqual(lua_State* L) {
  uint32_t first = checkControls(L, 1)->buttonMask;
  uint32_t second = checkControls(L, 2)->buttonMask;
  lua_pushboolean(L, first == second);
  return 1;
}

int controlsToString(lua_State* L) {
  uint32_t mask = checkControls(L, 1)->buttonMask;
  char text[32] = {};
  std::snprintf(text, sizeof text, "%d", static_cast<int>(mask));
  lua_pushfstring(L, "Controls (%s)", text);
  return 1;
}

struct MaskConstant {
  const char* name;
  uint32_t value;
};

constexpr MaskConstant kMaskConstants[] = {
    {"selectMask", 0x1},         {"startMask", 0x8},       {"upMask", 0x10},
    {"rightMask", 0x20},         {"downMask", 0x40},       {"leftMask", 0x80},
    {"ltriggerMask", 0x100},     {"rtriggerMask", 0x200},  {"triangleMask", 0x1000},
    {"circleMask", 0x2000},      {"crossMask", 0x4000},    {"squareMask", 0x8000},
    {"homeMask", 0x10000},       {"holdMask", 0x20000},    {"noteMask", 0x800000},
};

const luaL_Reg kControlsFunctions[] = {
    {"read", controlsRead},
    {"select", controlsButton<0x1>},
    {"start", controlsButton<0x8>},
    {"up", controlsButton<0x10>},
    {"right", controlsButton<0x20>},
    {"down", controlsButton<0x40>},
    {"left", controlsButton<0x80>},
    {"l", controlsButton<0x100>},
    {"r", controlsButton<0x200>},
    {"triangle", controlsButton<0x1000>},
    {"circle", controlsButton<0x2000>},
    {"cross", controlsButton<0x4000>},
    {"square", controlsButton<0x8000>},
    {"home", controlsButton<0x10000>},
    {"hold", controlsButton<0x20000>},
    {"note", controlsButton<0x800000>},
    {"analogX", controlsAnalogX},
    {"analogY", controlsAnalogY},
    {"buttons", controlsButtons},
    {nullptr, nullptr},
};

const luaL_Reg kControlsMetamethods[] = {
    {"__tostring", controlsToString},
    {"__eq", controlsEqual},
    {nullptr, nullptr},
};

}  // namespace

void openControls(lua_State* L) {
  registerClass(L, gClass, kControlsFunctions, kControlsMetamethods);
  lua_getglobal(L, gClass.name);
  for (const MaskConstant& constant : kMaskConstants) {
    lua_pushnumber(L, static_cast<lua_Number>(constant.value));
    lua_setfield(L, -2, constant.name);
  }
  lua_pop(L, 1);
}
