// Timer: millisecond stopwatches over the process clock. Readings are 32-bit and wrap, as scripts
// have always seen them; the wrap is done in unsigned arithmetic so it is defined.
#include <cstdlib>
#include <new>

#include "api/modules.h"
#include "shared/clock.h"

namespace {

struct TimerState {
  int32_t startMark = 0;  // 0: stopped
  int32_t accumulated = 0;
};

struct TimerPayload {
  ClassTag tag;
  TimerState* state;  // owned; nullptr once released by __gc
};

ClassInfo gClass{"Timer", classTag("Timr"), sizeof(TimerPayload)};

const char kNewMessage[] = "Argument error: Timer.new([startTime]) zero or one argument.";
const char kStartMessage[] = "Argument error: Timer:start() zero argument.";
const char kTimeMessage[] = "Argument error: Timer:time() zero argument.";
const char kStopMessage[] = "Argument error: Timer:stop() zero argument.";
const char kResetMessage[] = "Argument error: Timer:reset() zero or one argument.";

int32_t wrapTo32(uint32_t value) { return static_cast<int32_t>(value); }

int32_t clockReading() { return wrapTo32(static_cast<uint32_t>(clockMilliseconds())); }

int32_t elapsedSince(int32_t mark) {
  return wrapTo32(static_cast<uint32_t>(clockReading()) - static_cast<uint32_t>(mark));
}

int32_t addWrapping(int32_t a, int32_t b) {
  return wrapTo32(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t currentTime(const TimerState* timer) {
  if (timer->startMark == 0) return timer->accumulated;
  return addWrapping(timer->accumulated, elapsedSince(timer->startMark));
}

TimerPayload* pushTimer(lua_State* L) { return static_cast<TimerPayload*>(pushObject(L, gClass)); }

// A script can reach __gc through getmetatable and run it by hand; the state is then gone, and
// using the timer afterwards must raise rather than touch freed memory.
TimerState* checkTimer(lua_State* L, int index) {
  TimerState* timer = static_cast<TimerPayload*>(checkObject(L, index, gClass))->state;
  if (!timer) luaL_error(L, "Argument error: the Timer has been released.");
  return timer;
}

TimerState* checkTimerCall(lua_State* L, int maxCount, const char* countMessage) {
  if (lua_gettop(L) > maxCount) luaL_error(L, countMessage);
  return checkTimer(L, 1);
}

int timerNew(lua_State* L) {
  int count = lua_gettop(L);
  if (count > 1) return luaL_error(L, kNewMessage);
  // The object exists before the state it owns, so __gc frees the state whatever raises later.
  TimerPayload* reference = pushTimer(L);
  void* memory = std::malloc(sizeof(TimerState));
  if (!memory) return luaL_error(L, "not enough memory");
  TimerState* timer = new (memory) TimerState;
  reference->state = timer;
  timer->startMark = clockReading();
  // Reading a number allocates nothing, so the state is still this object's.
  timer->accumulated = count == 1 ? checkInteger(L, 1) : 0;
  return 1;
}

int timerStart(lua_State* L) {
  TimerState* timer = checkTimerCall(L, 1, kStartMessage);
  if (timer->startMark != 0) {
    lua_pushinteger(L, currentTime(timer));
    return 1;
  }
  lua_pushinteger(L, timer->accumulated);
  timer->startMark = clockReading();
  return 1;
}

int timerTime(lua_State* L) {
  lua_pushinteger(L, currentTime(checkTimerCall(L, 1, kTimeMessage)));
  return 1;
}

int timerStop(lua_State* L) {
  TimerState* timer = checkTimerCall(L, 1, kStopMessage);
  if (timer->startMark != 0) {
    timer->accumulated = addWrapping(timer->accumulated, elapsedSince(timer->startMark));
    timer->startMark = 0;
  }
  lua_pushinteger(L, timer->accumulated);
  return 1;
}

// The reading is pushed before the new value is read: a bad value raises with the timer untouched.
int timerReset(lua_State* L) {
  int count = lua_gettop(L);
  TimerState* timer = checkTimerCall(L, 2, kResetMessage);
  lua_pushinteger(L, currentTime(timer));
  int32_t restart = count == 2 ? checkInteger(L, 2) : 0;
  timer->accumulated = restart;
  timer->startMark = 0;
  return 1;
}

int timerCollect(lua_State* L) {
  auto* reference = static_cast<TimerPayload*>(checkObject(L, 1, gClass));
  std::free(reference->state);
  reference->state = nullptr;
  return 0;
}

int timerToString(lua_State* L) {
  lua_pushfstring(L, "%d", static_cast<int>(currentTime(checkTimer(L, 1))));
  return 1;
}

const luaL_Reg kTimerFunctions[] = {
    {"new", timerNew},
    {"start", timerStart},
    {"time", timerTime},
    {"stop", timerStop},
    {"reset", timerReset},
    {nullptr, nullptr},
};

const luaL_Reg kTimerMetamethods[] = {
    {"__gc", timerCollect},
    {"__tostring", timerToString},
    {nullptr, nullptr},
};

}  // namespace

void openTimer(lua_State* L) { registerClass(L, gClass, kTimerFunctions, kTimerMetamethods); }
