// What a script pays per sprite: screen:blit of a 1 x 1 image from a Lua loop, against the same
// loop calling a C method that does nothing, on a userdata, with the same arguments.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "api/binding.h"
#include "bench/bench_common.h"
#include "draw/surface.h"
#include "shared/config.h"
#include "host/script_thread.h"

namespace {

constexpr int kCallsPerBatch = 1000;

int probeNothing(lua_State*) { return 0; }

// The environment a handheld-mode script gets, plus a userdata `probe` whose method `nothing`
// is the trivial C method; `blitLoop` and `probeLoop` call one or the other n times.
lua_State* scriptState() {
  static lua_State* L = nullptr;
  if (L) return L;
  gHostConfig.displayMode = kHandheldMode;
  if (!gScreen.ready && !initScreenState(480, 272)) std::abort();
  L = createScriptEnvironment();
  if (!L) std::abort();
  luaL_newmetatable(L, "BenchProbe");
  lua_newtable(L);
  lua_pushcfunction(L, probeNothing);
  lua_setfield(L, -2, "nothing");
  lua_setfield(L, -2, "__index");
  lua_newuserdata(L, 1);
  lua_pushvalue(L, -2);
  lua_setmetatable(L, -2);
  lua_setglobal(L, "probe");
  lua_pop(L, 1);
  const char* chunk =
      "local sprite = Image.createEmpty(1, 1)\n"
      "sprite:clear(Color.new(255, 128, 0, 255))\n"
      "local s, p = screen, probe\n"
      "function blitLoop(n) for i = 1, n do s:blit(10, 20, sprite) end end\n"
      "function probeLoop(n) for i = 1, n do p:nothing(10, 20, sprite) end end\n";
  if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    std::fprintf(stderr, "benchmark script failed: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  return L;
}

void runLoop(benchmark::State& state, const char* loop) {
  lua_State* L = scriptState();
  // A script may have re-made the screen at another size: the blit needs the handheld one.
  if (gScreen.width != 480 || gScreen.height != 272) {
    if (!initScreenState(480, 272)) std::abort();
  }
  for (auto _ : state) {
    lua_getglobal(L, loop);
    lua_pushinteger(L, kCallsPerBatch);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerBatch);
}

}  // namespace

void registerLuaCallBenchmarks() {
  benchmark::RegisterBenchmark("luaCall/1x1/ours", runLoop, "blitLoop")->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("luaCall/1x1/trivial", runLoop, "probeLoop")->Unit(benchmark::kMicrosecond);
  comparisons().push_back({"screen:blit from Lua", "1x1, 1000 calls", "luaCall/1x1/ours", "luaCall/1x1/trivial",
                           "trivial C method", RatioKind::kTime, 2.0});
}
