// Fuzz target: the script API. The input becomes a sequence of up to 128 calls (32 under collector
// stress), in a fresh Lua state, of every module function and metamethod with mixed argument counts
// and types (objects of every class, the screen, nil, booleans, tables, strings, huge and
// fractional numbers). The only allowed outcome of a call is a result or a Lua error; closing the
// state must release everything. The first byte picks the display mode (bit 0) and the
// collector-stress mode (bit 1).
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "api/binding.h"
#include "draw/surface.h"
#include "fuzz/fuzz_support.h"
#include "shared/clock.h"
#include "host/host_config.h"
#include "shared/input_state.h"
#include "host/script_thread.h"

namespace {

constexpr int kPoolSize = 16;
// Results replace only the pool's later slots, so the screen, images, font and timers of the first
// slots stay where the seeds expect them (a script may still free them through __gc).
constexpr int kFixedSlots = 10;
constexpr int kMaxCalls = 128;
// Under collector stress every allocation runs a whole collection and a finaliser that draws: a
// call costs some ten times as much, so an input gets fewer of them.
constexpr int kMaxStressCalls = 32;
constexpr char kCallablesKey[] = "morvane.fuzz.callables";
constexpr char kPoolKey[] = "morvane.fuzz.pool";

// Builds the sorted list of everything callable, fills the object pool, then takes away the io and
// os libraries so no generated call can reach files or the process. In collector-stress mode a
// whole collection runs at every allocation, so inside every call that allocates, and each
// collection runs a finaliser that draws on pool objects (a number as text allocates inside the
// drawing call), flips the screen now and then and every 16th time releases a pool object by hand.
// It makes no object itself: objects made while the state closes would never be collected.
constexpr char kPrelude[] = R"lua(
local fixtures, stress = ...
local list = {}
local function add(prefix, t)
  if type(t) ~= "table" then return end
  local names = {}
  for k, v in pairs(t) do
    if type(k) == "string" and type(v) == "function" then names[#names + 1] = k end
  end
  table.sort(names)
  for _, k in ipairs(names) do list[#list + 1] = {prefix .. k, t[k]} end
end
local registry = debug.getregistry()
for _, m in ipairs{"Image", "Color", "Font", "screen", "Timer", "System", "Controls", "Input",
                   "Music", "SoundSystem", "Sound"} do
  add(m .. ".", rawget(_G, m))
  add(m .. " meta.", registry[m])
end
list[#list + 1] = {"L", L}
list[#list + 1] = {"tostring", tostring}
list[#list + 1] = {"index", function(o, k) return o[k] end}
list[#list + 1] = {"equal", function(a, b) return a == b end}
list[#list + 1] = {"setglobal", function(k, v) _G[k] = v end}
list[#list + 1] = {"collect", function() collectgarbage("collect") end}
list[#list + 1] = {"metatable", function(o) return getmetatable(o) end}

local pool = {
  screen, Color.new(255, 0, 0), Color.new(0, 255, 0, 128), Image.createEmpty(8, 8),
  Image.createEmpty(31, 17), Image.load(fixtures .. "/pic.png"), Image.load(fixtures .. "/pic.jpg"),
  Font.load(fixtures .. "/font.mfont"), Timer.new(), Timer.new(100),
  Controls and Controls.read() or Input, L("h\195\169llo"), Color, Image, 12, "12",
}
registry["morvane.fuzz.callables"] = list
registry["morvane.fuzz.pool"] = pool
if stress then
  local print, fontPrint, flip = Image.print, Image.fontPrint, screen.flip
  local runs = 0
  local arm
  local function finalise()
    runs = runs + 1
    local target = pool[4 + runs % 4]
    pcall(print, target, 0, 0, runs)
    pcall(fontPrint, target, pool[8], 0, 0, runs)
    if runs % 32 == 0 then pcall(flip) end
    if runs % 16 == 0 then
      local victim = pool[1 + (runs / 16) % #pool]
      local meta = getmetatable(victim)
      if type(victim) == "userdata" and type(meta) == "table" and meta.__gc then pcall(meta.__gc, victim) end
    end
    arm()
  end
  function arm() getmetatable(newproxy(true)).__gc = finalise end
  arm()
  registry["morvane.fuzz.stressRuns"] = function() return runs end
  collectgarbage("setpause", 0)
  collectgarbage("setstepmul", 0)
  -- The new pause takes effect when a cycle ends.
  collectgarbage("collect")
end
io, os = nil, nil
package.loaded.io, package.loaded.os = nil, nil
return #list
)lua";

std::string gFixtures;
std::vector<std::string> gFileNames;
std::vector<std::string> gFileContents;

void makeFixtures() {
  char pattern[] = "/tmp/morvane-fuzz-api-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  gFixtures = pattern;
  std::vector<uint8_t> png = makePng(9, 7, 6 /* RGBA */, 8, false);
  std::vector<uint8_t> jpeg(kSmallJpeg, kSmallJpeg + kSmallJpegSize);
  std::vector<uint8_t> font = makeFont(32, 126, 1, 9);
  if (png.empty() || font.empty()) std::abort();
  std::vector<uint8_t> halfJpeg(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(jpeg.size() / 2));
  std::vector<uint8_t> halfFont(font.begin(), font.begin() + static_cast<ptrdiff_t>(font.size() / 2));
  mkdir((gFixtures + "/dir.old").c_str(), 0700);
  struct Fixture {
    const char* name;
    const std::vector<uint8_t>* bytes;
  };
  const std::vector<uint8_t> empty;
  const Fixture fixtures[] = {
      {"pic.png", &png},        {"pic.jpg", &jpeg},         {"PIC.JPEG", &jpeg},     {"font.mfont", &font},
      {"jpeg_named.png", &jpeg}, {"png_named.jpg", &png},    {"half.jpg", &halfJpeg}, {"half.mfont", &halfFont},
      {"empty.png", &empty},    {"empty.jpg", &empty},      {"dir.old/pic", &png},
  };
  for (const Fixture& f : fixtures) {
    std::string path = gFixtures + "/" + f.name;
    if (!writeWholeFile(path, *f.bytes)) std::abort();
    gFileNames.push_back(path);
  }
  gFileNames.push_back(gFixtures + "/missing.png");
  gFileNames.push_back(gFixtures + "/missing.jpg");
  gFileNames.push_back(gFixtures + "/dir.old");
  gFileNames.push_back(gFixtures);
  gFileNames.push_back("");
  gFileNames.push_back(".jpg");
  for (const std::vector<uint8_t>* bytes : {&png, &jpeg, &font, &halfJpeg, &halfFont}) {
    gFileContents.emplace_back(bytes->begin(), bytes->end());
  }
  gFileContents.emplace_back(gFileContents[0].substr(0, 8));  // a PNG signature and nothing else
  gFileContents.emplace_back("\xFF\xD8\xFF\xD9", 4);           // start and end of image, no frame
}

void removeFixtures() {
  for (auto it = gFileNames.rbegin(); it != gFileNames.rend(); ++it) std::remove(it->c_str());
  std::remove((gFixtures + "/dir.old/pic").c_str());
  rmdir((gFixtures + "/dir.old").c_str());
  rmdir(gFixtures.c_str());
}

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t position;
  bool atEnd() const { return position >= size; }
  uint8_t byte() { return position < size ? data[position++] : 0; }
};

const double kSpecialNumbers[] = {
    2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 4294967295.0, 4294967296.0, 1e10, -1e10,
    1e300, -1e300, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(), 0.5, 1.5, 2.5, -2.5, -0.0, 255.5, 256.0, 65535.0, 65536.0,
    9007199254740993.0, 2147483647.5, -2147483648.5, 1e-300, 480.0, 272.0, 639.9, 16384.0,
};
const char* const kNumericStrings[] = {"12", " 12 ", "0x10", "1e3", "-7.5", "2147483648", "nan", "inf", "", "0",
                                       "2.5", "-0", "1e309"};
const char* const kWords[] = {"foo", "load", "new", "__index", "__gc", "Color", "Image", "Timer", "Font",
                              "screen", "width", "colors", "Controls", "Input", "Sound", "blit"};
const char* const kClassTables[] = {"Image", "Color", "Font", "Timer", "Controls", "Input", "Sound", "System",
                                    "screen", "Music"};

// Pushes one argument chosen by the input. Calls that sleep only ever get small numbers, so a
// generated call can ask for a short wait but never for hours of virtual time.
void pushArgument(lua_State* L, Reader& in, bool timed) {
  uint8_t kind = in.byte() % 20;
  if (timed && (kind == 3 || kind == 4 || kind == 5 || kind == 19)) kind = 2;
  switch (kind) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, in.byte() & 1); break;
    case 2: {
      int value = static_cast<int8_t>(in.byte());
      lua_pushinteger(L, timed ? value % 16 : value);
      break;
    }
    case 3: lua_pushinteger(L, static_cast<int16_t>(in.byte() << 8 | in.byte())); break;
    case 4: lua_pushnumber(L, static_cast<int8_t>(in.byte()) + (in.byte() % 4) * 0.25 + 0.25); break;
    case 5: lua_pushnumber(L, kSpecialNumbers[in.byte() % (sizeof kSpecialNumbers / sizeof kSpecialNumbers[0])]); break;
    case 6: lua_pushstring(L, kNumericStrings[in.byte() % (sizeof kNumericStrings / sizeof kNumericStrings[0])]); break;
    case 7: lua_pushstring(L, kWords[in.byte() % (sizeof kWords / sizeof kWords[0])]); break;
    case 8: {
      size_t length = in.byte() % 48;
      size_t available = in.size - std::min(in.position, in.size);
      if (length > available) length = available;
      lua_pushlstring(L, reinterpret_cast<const char*>(in.data + in.position), length);
      in.position += length;
      break;
    }
    case 9:
      lua_getfield(L, LUA_REGISTRYINDEX, kPoolKey);
      lua_rawgeti(L, -1, 1 + in.byte() % kPoolSize);
      lua_remove(L, -2);
      break;
    case 10: lua_getglobal(L, "screen"); break;
    case 11: lua_pushstring(L, gFileNames[in.byte() % gFileNames.size()].c_str()); break;
    case 12: {
      const std::string& bytes = gFileContents[in.byte() % gFileContents.size()];
      lua_pushlstring(L, bytes.data(), bytes.size());
      break;
    }
    case 13:
      lua_newtable(L);
      if (in.byte() & 1) {
        lua_pushinteger(L, 7);
        lua_setfield(L, -2, "r");
      }
      break;
    case 14: lua_getglobal(L, "tostring"); break;
    case 15: {
      // Looked up in the registry-held copy as well as the global, which a call may have replaced.
      lua_getglobal(L, kClassTables[in.byte() % (sizeof kClassTables / sizeof kClassTables[0])]);
      break;
    }
    case 16: {
      // A userdata of no class of ours, as a script gets from newproxy.
      lua_newuserdata(L, 8);
      lua_newtable(L);
      lua_setmetatable(L, -2);
      break;
    }
    case 17: {
      // Whole 32-bit code points, as L() produces them for fontPrint.
      size_t length = (in.byte() % 12) * 4;
      size_t available = in.size - std::min(in.position, in.size);
      if (length > available) length = available & ~size_t{3};
      lua_pushlstring(L, reinterpret_cast<const char*>(in.data + in.position), length);
      in.position += length;
      break;
    }
    case 18: {
      // A long text, wider than any target in any font: 8x8 printing walks it until the first cell
      // off the target, L() decodes it all. Longer would only copy more bytes per call.
      static const std::string longText = [] {
        std::string text;
        for (int i = 0; i < 3000; ++i) text += (i % 3 == 0) ? "\xC3\xA9" : "a";
        return text;
      }();
      lua_pushlstring(L, longText.data(), longText.size());
      break;
    }
    default: {
      uint32_t raw = static_cast<uint32_t>(in.byte()) << 24 | static_cast<uint32_t>(in.byte()) << 16 |
                     static_cast<uint32_t>(in.byte()) << 8 | in.byte();
      lua_pushnumber(L, static_cast<int32_t>(raw));
      break;
    }
  }
}

bool isTimed(const std::string& name) {
  return name == "System.sleep" || name == "System.idle" || name == "screen.waitVblankStart";
}

// The screen of each mode is made once and kept while the other is in use: making one anew at
// every change of mode cost more than most inputs (megabytes of fresh pages under the sanitizer).
// A screen carries only pixels from one input to the next, as it always did within a mode.
struct ModeScreens {
  int32_t current = -1;  // index into kept: 0 handheld, 1 desktop
  ScreenState kept[2];
};
ModeScreens gScreens;

void selectMode(bool desktop) {
  const int32_t which = desktop ? 1 : 0;
  if (gScreens.current == which) return;
  if (gScreens.current >= 0) gScreens.kept[gScreens.current] = gScreen;
  const int32_t mode = desktop ? 2 : kHandheldMode;
  gHostConfig.displayMode = mode;
  if (gScreens.kept[which].ready) {
    gScreen = gScreens.kept[which];
  } else {
    int32_t width = 0;
    int32_t height = 0;
    screenSizeForMode(mode, &width, &height);
    gScreen = ScreenState{};  // initScreenState frees what gScreen holds, which the other mode keeps
    if (!initScreenState(width, height)) std::abort();
  }
  gScreens.current = which;
}

// The prelude compiled once, as a binary chunk each input's state loads without parsing.
std::string gPreludeChunk;
// The callables' names, the same in every state of a mode (the desktop modes have modules of
// their own): the prelude lists them in a fixed order. Index: 0 handheld, 1 desktop.
struct Callables {
  std::vector<std::string> names;
  std::vector<bool> timed;
};
Callables gCallables[2];

int appendChunk(lua_State*, const void* bytes, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
  return 0;
}

// Loads the compiled prelude onto L and runs it; returns the number of callables it listed.
int runPrelude(lua_State* L, bool stress) {
  if (luaL_loadbuffer(L, gPreludeChunk.data(), gPreludeChunk.size(), "=prelude") != 0) std::abort();
  lua_pushstring(L, gFixtures.c_str());
  lua_pushboolean(L, stress);
  if (lua_pcall(L, 2, 1, 0) != 0) {
    std::fprintf(stderr, "prelude failed: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  const int count = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  return count;
}

void prepareOnce() {
  for (bool desktop : {true, false}) {
    selectMode(desktop);
    lua_State* L = createScriptEnvironment();
    if (!L) std::abort();
    if (gPreludeChunk.empty()) {
      std::string chunk;
      if (luaL_loadbuffer(L, kPrelude, sizeof kPrelude - 1, "=prelude") != 0 || lua_dump(L, appendChunk, &chunk) != 0) {
        std::abort();
      }
      lua_pop(L, 1);
      gPreludeChunk = chunk;
    }
    Callables& callables = gCallables[desktop ? 1 : 0];
    const int count = runPrelude(L, false);
    lua_getfield(L, LUA_REGISTRYINDEX, kCallablesKey);
    for (int i = 0; i < count; ++i) {
      lua_rawgeti(L, -1, i + 1);
      lua_rawgeti(L, -1, 1);
      callables.names.emplace_back(lua_tostring(L, -1));
      callables.timed.push_back(isTimed(callables.names.back()));
      lua_pop(L, 2);
    }
    lua_close(L);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enableVirtualClock(kVirtualReadingStep);
  makeFixtures();
  std::atexit(removeFixtures);
  prepareOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size, 0};
  uint8_t setup = in.byte();
  selectMode(setup & 1);
  gLiveButtons.store(static_cast<uint32_t>(setup) << 4);

  lua_State* L = createScriptEnvironment();
  if (!L) return 0;
  const int callableCount = runPrelude(L, setup & 2);
  const Callables& callables = gCallables[setup & 1];
  if (callableCount != static_cast<int>(callables.names.size())) {
    std::fprintf(stderr, "the prelude listed %d callables, %zu at start-up\n", callableCount, callables.names.size());
    std::abort();
  }
  const std::vector<std::string>& names = callables.names;
  static const bool verbose = std::getenv("MORVANE_FUZZ_VERBOSE") != nullptr;

  int nextSlot = 0;
  const int maxCalls = setup & 2 ? kMaxStressCalls : kMaxCalls;
  for (int call = 0; call < maxCalls && !in.atEnd(); ++call) {
    int base = lua_gettop(L);
    int which = in.byte() % callableCount;
    uint8_t shape = in.byte();
    int argumentCount = (shape & 0x0F) % 10;
    bool timed = callables.timed[static_cast<size_t>(which)];

    lua_getfield(L, LUA_REGISTRYINDEX, kCallablesKey);
    lua_rawgeti(L, -1, which + 1);
    lua_rawgeti(L, -1, 2);
    lua_replace(L, base + 1);
    lua_settop(L, base + 1);
    for (int i = 0; i < argumentCount; ++i) {
      // Mostly an object of ours first, the way a method call with a colon passes it.
      if (i == 0 && (shape & 0x10)) {
        lua_getfield(L, LUA_REGISTRYINDEX, kPoolKey);
        lua_rawgeti(L, -1, 1 + in.byte() % kPoolSize);
        lua_remove(L, -2);
      } else {
        pushArgument(L, in, timed);
      }
      // A number kept from an earlier result (Music.volume echoes its argument) is cut down too.
      if (timed && lua_type(L, -1) == LUA_TNUMBER) {
        lua_Number value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        lua_pushnumber(L, std::isfinite(value) ? std::fmod(value, 16.0) : 1.0);
      }
    }
    int status = lua_pcall(L, argumentCount, LUA_MULTRET, 0);
    if (verbose) {
      std::fprintf(stderr, "%s/%d -> %s\n", names[static_cast<size_t>(which)].c_str(), argumentCount,
                   status == 0 ? "ok" : lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-string error)");
    }
    if (status != 0) {
      // Every error the modules raise is a message; anything else means an error object escaped.
      if (status != LUA_ERRRUN || !lua_isstring(L, -1)) {
        std::fprintf(stderr, "call %s failed with status %d\n", names[static_cast<size_t>(which)].c_str(), status);
        std::abort();
      }
    } else {
      lua_getfield(L, LUA_REGISTRYINDEX, kPoolKey);
      int pool = lua_gettop(L);
      for (int result = base + 1; result < pool; ++result) {
        if (lua_isnil(L, result)) continue;
        lua_pushvalue(L, result);
        lua_rawseti(L, pool, 1 + kFixedSlots + nextSlot);
        nextSlot = (nextSlot + 1) % (kPoolSize - kFixedSlots);
      }
    }
    lua_settop(L, base);
  }
  if (verbose) {
    lua_getfield(L, LUA_REGISTRYINDEX, "morvane.fuzz.stressRuns");
    if (lua_isfunction(L, -1) && lua_pcall(L, 0, 1, 0) == 0) {
      std::fprintf(stderr, "collector-stress finaliser runs: %d\n", static_cast<int>(lua_tointeger(L, -1)));
    }
    lua_settop(L, 0);
  }
  lua_close(L);
  return 0;
}
