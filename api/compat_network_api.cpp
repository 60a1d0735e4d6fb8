// UMD, Wlan and Adhoc in the compatibility mode: the console's disc drive and its two kinds of
// network, as a desktop without either sees them. A game that offers network play finds no disc,
// no access point and no one nearby, and goes on alone instead of stopping at its first call.
#include "api/compat_files.h"

namespace {

// Games written in C style test 0 for success and a negative number for failure.
constexpr int kDone = 0;

int pushZero(lua_State* L) {
  lua_pushinteger(L, 0);
  return 1;
}

int pushDone(lua_State* L) {
  lua_pushinteger(L, kDone);
  return 1;
}

int pushNothingFound(lua_State* L) {
  lua_newtable(L);
  return 1;
}

int pushNil(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

// Sends go nowhere: there is never anyone to receive them.
int dropped(lua_State*) { return 0; }

const luaL_Reg kUmdFunctions[] = {
    {"checkDisk", pushZero},
    {"getSize", pushZero},
    {nullptr, nullptr},
};

const luaL_Reg kWlanFunctions[] = {
    {"init", pushDone},
    {"term", pushDone},
    {"getConnectionConfigs", pushNothingFound},
    {"useConnectionConfig", pushNil},
    {"getIPAddress", pushNil},
    {nullptr, nullptr},
};

const luaL_Reg kAdhocFunctions[] = {
    {"init", pushDone},
    {"term", pushDone},
    {"getPeers", pushNothingFound},
    {"getPeerCount", pushZero},
    {"send", dropped},
    {"recv", pushNil},
    {nullptr, nullptr},
};

void openStandIn(lua_State* L, const char* name, const luaL_Reg* functions) {
  lua_newtable(L);
  const int table = lua_gettop(L);
  lua_pushnil(L);
  const int noUpvalue = lua_gettop(L);
  for (const luaL_Reg* entry = functions; entry->name; ++entry) registerSpellings(L, table, noUpvalue, *entry);
  lua_pop(L, 1);
  lua_setglobal(L, name);
}

}  // namespace

void openCompatNetwork(lua_State* L) {
  openStandIn(L, "UMD", kUmdFunctions);
  openStandIn(L, "Wlan", kWlanFunctions);
  openStandIn(L, "Adhoc", kAdhocFunctions);
}
