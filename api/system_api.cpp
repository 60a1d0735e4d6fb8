// System: ways for a script to give up time. Sleeps go in 10 ms steps, so a sleep is never shorter
// than asked and the window thread keeps running meanwhile.
#include "api/modules.h"
#include "shared/clock.h"

namespace {

constexpr int32_t kSleepStep = 10;

int systemSleep(lua_State* L) {
  if (lua_gettop(L) != 1) return luaL_error(L, "Argument error: System.sleep (i) takes one argument.");
  int32_t length = checkInteger(L, 1);
  if (length <= 0) return 0;
  // 64-bit so that rounding a length near the 32-bit limit up to whole steps cannot overflow.
  int64_t steps = (static_cast<int64_t>(length) + kSleepStep - 1) / kSleepStep;
  for (int64_t i = 0; i < steps; ++i) sleepMilliseconds(kSleepStep);
  return 0;
}

int systemIdle(lua_State*) {
  sleepMilliseconds(kSleepStep);
  sleepMilliseconds(kSleepStep);
  return 0;
}

const luaL_Reg kSystemFunctions[] = {
    {"idle", systemIdle},
    {"sleep", systemSleep},
    {nullptr, nullptr},
};

}  // namespace

void openSystem(lua_State* L) {
  luaL_register(L, "System", kSystemFunctions);
  lua_pop(L, 1);
}
