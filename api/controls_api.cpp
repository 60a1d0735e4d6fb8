// Controls: snapshots of the handheld console's buttons, taken from the live button mask that the
// window thread keeps.
#include <array>
#include <cstdio>
#include <new>
#include <utility>

#include "api/modules.h"
#include "shared/clock.h"
#include "shared/console_buttons.h"
#include "shared/input_state.h"

// Each read makes a userdata holding one copy of the live button mask and the two stick bytes, and
// the methods answer from that copy, so answers from one snapshot agree however the buttons move
// later. The button, mask and stick methods pass through checkSnapshotCall before they touch the
// data. A plain read leaves the stick centred, while controlsReadWithStick runs the same read and
// then overwrites the stick bytes. openControls must register the class before it can add the mask
// constants to the class table.
struct ControlsSnapshot {
  uint32_t buttonMask = 0;
  // Stored with the centre at 128, so a 0 here reads back as -128, not as a stick at rest.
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

// The pointer leads into the userdata just pushed, so it holds only while that object stays
// reachable.
ControlsSnapshot* pushControls(lua_State* L) {
  return &static_cast<ControlsPayload*>(pushObject(L, gClass))->snapshot;
}

const ControlsSnapshot* checkControls(lua_State* L, int index) {
  return &static_cast<const ControlsPayload*>(checkObject(L, index, gClass))->snapshot;
}

int controlsRead(lua_State* L) {
  // A colon call passes the instance as an argument, which makes the count 1 and raises the error.
  if (lua_gettop(L) != 0) return luaL_error(L, kReadMessage);
  ControlsSnapshot* snapshot = pushControls(L);
  // Before the buttons are taken: input that the reading makes due is in this snapshot.
  noteInputRead();
  // A single load, so all the buttons in a snapshot belong to the same moment.
  snapshot->buttonMask = gLiveButtons.load();
  snapshot->analogX = kStickCentre;
  snapshot->analogY = kStickCentre;
  return 1;
}

const ControlsSnapshot* checkSnapshotCall(lua_State* L, const char* countMessage) {
  // luaL_error does not return, so a call without self gets the count message, not a type error.
  if (lua_gettop(L) != 1) luaL_error(L, countMessage);
  return checkControls(L, 1);
}

template <size_t kButton>
int controlsButton(lua_State* L) {
  constexpr uint32_t kMask = kConsoleButtons[kButton].mask;
  lua_pushboolean(L, (checkSnapshotCall(L, kButtonMessage)->buttonMask & kMask) != 0);
  return 1;
}

int controlsButtons(lua_State* L) {
  // Going through lua_Number keeps a mask with its top bit set positive.
  lua_pushnumber(L, static_cast<lua_Number>(checkSnapshotCall(L, kButtonMessage)->buttonMask));
  return 1;
}

int controlsAnalogX(lua_State* L) {
  // Undoes the stored offset: 0 gives -128, 128 gives 0 and 255 gives 127.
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

// read, the button methods in the table's order, then the stick and the whole mask: the order
// scripts walking the class table with pairs have always met.
template <size_t... kButton>
constexpr std::array<luaL_Reg, kConsoleButtonCount + 5> makeControlsFunctions(std::index_sequence<kButton...>) {
  // The five entries beyond the buttons are read, the two stick methods, buttons and the
  // terminating null pair.
  return {{
      {"read", controlsRead},
      {kConsoleButtons[kButton].method, controlsButton<kButton>}...,
      {"analogX", controlsAnalogX},
      {"analogY", controlsAnalogY},
      {"buttons", controlsButtons},
      {nullptr, nullptr},
  }};
}

constexpr auto kControlsFunctions = makeControlsFunctions(std::make_index_sequence<kConsoleButtonCount>());

const luaL_Reg kControlsMetamethods[] = {
    {"__tostring", controlsToString},
    {"__eq", controlsEqual},
    {nullptr, nullptr},
};

}  // namespace

int controlsReadWithStick(lua_State* L) {
  controlsRead(L);
  // controlsRead has left the new snapshot on top of the stack.
  ControlsSnapshot* snapshot = &static_cast<ControlsPayload*>(lua_touserdata(L, -1))->snapshot;
  // Shifts a signed position into a byte: -128 becomes 0 and 127 becomes 255.
  snapshot->analogX = static_cast<uint8_t>(gAnalogX.load() + kStickCentre);
  snapshot->analogY = static_cast<uint8_t>(gAnalogY.load() + kStickCentre);
  return 1;
}

void openControls(lua_State* L) {
  registerClass(L, gClass, kControlsFunctions.data(), kControlsMetamethods);
  lua_getglobal(L, gClass.name);
  for (const ConsoleButton& button : kConsoleButtons) {
    lua_pushnumber(L, static_cast<lua_Number>(button.mask));
    lua_setfield(L, -2, button.maskName);
  }
  lua_pop(L, 1);
}
