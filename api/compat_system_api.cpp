// The compatibility mode's System functions, added to the System table beside sleep and idle:
// ending the game, folders and files by the console's names, the clock, and the machine's figures.
// Games spell them several ways, so each is there as listed, in lower case and capitalised.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "api/compat.h"
#include "api/compat_files.h"
#include "devices/machine_state.h"
#include "files/game_files.h"

namespace {

constexpr int32_t kCpuSpeed = 333;  // MHz: the console's top speed, which games ask for
const char kPowerSupplyFolder[] = "/sys/class/power_supply";
const char kMeminfo[] = "/proc/meminfo";

// Every function is a closure over os.exit as it was when the module opened.
constexpr int kOsExit = lua_upvalueindex(1);

// The C++ steps, each unable to raise or throw; their results live in owned userdata.
bool currentFolder(std::string* out) noexcept {
  try {
    char* folder = getcwd(nullptr, 0);
    if (!folder) return false;
    out->assign(folder);
    std::free(folder);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool listFolderSafely(const char* path, std::vector<FolderEntry>* out) noexcept {
  try {
    return listFolder(path, out);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void makeFoldersSafely(const char* path) noexcept {
  try {
    makeFolders(path);
  } catch (const std::bad_alloc&) {
  }
}

int64_t freeSpaceSafely(const char* path) noexcept {
  try {
    return freeSpaceAt(path);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

PowerState powerState() noexcept {
  try {
    return readPowerState(kPowerSupplyFolder);
  } catch (const std::bad_alloc&) {
    return PowerState{};
  }
}

// The file an optional path argument names; the current directory without one.
const char* optionalPath(lua_State* L, int index, PathUse use) {
  if (lua_isnoneornil(L, index)) return ".";
  luaL_checkstring(L, index);
  return pushResolvedName(L, index, use);
}

// The same end as os.exit(0), whose ending flushes the files the game wrote: at once, exit code
// 0, never returning.
int systemQuit(lua_State* L) {
  lua_settop(L, 0);
  lua_pushvalue(L, kOsExit);
  lua_pushinteger(L, 0);
  lua_call(L, 1, 0);
  return 0;
}

int systemCurrentDirectory(lua_State* L) {
  const bool change = !lua_isnoneornil(L, 1);
  if (change) luaL_checkstring(L, 1);
  std::string* previous = pushOwned<std::string>(L, "morvane.String");
  if (!currentFolder(previous)) {
    lua_pushnil(L);
    return 1;
  }
  // Relative names, resolved or not, follow the process's own directory from here on.
  if (change && chdir(pushResolvedName(L, 1, PathUse::Read)) != 0) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushlstring(L, previous->data(), previous->size());
  return 1;
}

void pushEntry(lua_State* L, const char* name, size_t length, int64_t size, bool directory) {
  lua_createtable(L, 0, 3);
  lua_pushlstring(L, name, length);
  lua_setfield(L, -2, "name");
  lua_pushnumber(L, static_cast<lua_Number>(size));
  lua_setfield(L, -2, "size");
  lua_pushboolean(L, directory);
  lua_setfield(L, -2, "directory");
}

int systemListDirectory(lua_State* L) {
  const char* path = optionalPath(L, 1, PathUse::Read);
  std::vector<FolderEntry>* entries = pushOwned<std::vector<FolderEntry>>(L, "morvane.FolderEntries");
  if (!listFolderSafely(path, entries)) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, static_cast<int>(entries->size() + 2), 0);
  pushEntry(L, ".", 1, 0, true);
  lua_rawseti(L, -2, 1);
  pushEntry(L, "..", 2, 0, true);
  lua_rawseti(L, -2, 2);
  for (size_t i = 0; i < entries->size(); ++i) {
    const FolderEntry& entry = (*entries)[i];
    pushEntry(L, entry.name.data(), entry.name.size(), entry.size, entry.directory);
    lua_rawseti(L, -2, static_cast<int>(i + 3));
  }
  return 1;
}

// Makes the missing folders above it too: a new card has none of the console's own.
int systemCreateDirectory(lua_State* L) {
  luaL_checkstring(L, 1);
  makeFoldersSafely(pushResolvedName(L, 1, PathUse::Create));
  return 0;
}

// Games compare the answer with 1 and 0.
int systemDoesFileExist(lua_State* L) {
  luaL_checkstring(L, 1);
  bool found = false;
  pushResolvedName(L, 1, PathUse::Read, &found);
  lua_pushinteger(L, found ? 1 : 0);
  return 1;
}

int systemDoesDirExist(lua_State* L) {
  luaL_checkstring(L, 1);
  bool found = false;
  const char* path = pushResolvedName(L, 1, PathUse::Read, &found);
  struct stat info;
  lua_pushinteger(L, found && stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0);
  return 1;
}

// Names come from scripts: the line stays one line whatever they hold.
void printName(const char* name) {
  std::fputc('"', stderr);
  for (const char* c = name; *c; ++c) std::fputc(*c == '\n' || *c == '\r' ? ' ' : *c, stderr);
  std::fputc('"', stderr);
}

// The file functions never raise: a game that removes a save it never wrote goes on. What failed
// is told in one line on standard error, and the result is nil.
bool fileNameGiven(lua_State* L, int index, const char* function) {
  const int type = lua_type(L, index);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) return true;
  std::fprintf(stderr, "morvane: System.%s: argument #%d is not a file name (%s)\n", function, index,
               luaL_typename(L, index));
  return false;
}

int fileActionResult(lua_State* L, const char* function, int reason, int names) {
  if (reason == 0) {
    lua_pushinteger(L, 1);
    return 1;
  }
  std::fprintf(stderr, "morvane: System.%s(", function);
  for (int i = 1; i <= names; ++i) {
    if (i > 1) std::fputs(", ", stderr);
    printName(lua_tostring(L, i));
  }
  std::fprintf(stderr, "): %s\n", describeGameFileFailure(reason));
  lua_pushnil(L);
  return 1;
}

enum class FileAction { RemoveFile, RemoveFolder, Rename, Copy };

// roots: taken after the last call that could allocate in Lua.
int fileActionSafely(const GamePathRoots& roots, FileAction action, GameFileName first, GameFileName second) noexcept {
  try {
    switch (action) {
      case FileAction::RemoveFile: return removeGameFile(roots, first);
      case FileAction::RemoveFolder: return removeGameFolder(roots, first);
      case FileAction::Rename: return renameGameFile(roots, first, second);
      case FileAction::Copy: return copyGameFile(roots, first, second);
    }
    return EINVAL;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

int oneFileAction(lua_State* L, const char* function, FileAction action) {
  lua_settop(L, 1);
  if (!fileNameGiven(L, 1, function)) return (lua_pushnil(L), 1);
  const GameFileName file{lua_tostring(L, 1), pushResolvedName(L, 1, PathUse::Read)};
  const int failure = fileActionSafely(compatPathRoots(L), action, file, file);
  return fileActionResult(L, function, failure, 1);
}

// The second name may be new: its folder must exist.
int twoFileAction(lua_State* L, const char* function, FileAction action) {
  lua_settop(L, 2);
  if (!fileNameGiven(L, 1, function) || !fileNameGiven(L, 2, function)) return (lua_pushnil(L), 1);
  const GameFileName from{lua_tostring(L, 1), pushResolvedName(L, 1, PathUse::Read)};
  const GameFileName to{lua_tostring(L, 2), pushResolvedName(L, 2, PathUse::Create)};
  const int failure = fileActionSafely(compatPathRoots(L), action, from, to);
  return fileActionResult(L, function, failure, 2);
}

int systemRemoveFile(lua_State* L) { return oneFileAction(L, "removeFile", FileAction::RemoveFile); }
int systemRemoveDirectory(lua_State* L) { return oneFileAction(L, "removeDirectory", FileAction::RemoveFolder); }
int systemRename(lua_State* L) { return twoFileAction(L, "rename", FileAction::Rename); }
int systemCopyFile(lua_State* L) { return twoFileAction(L, "copyFile", FileAction::Copy); }

// The local clock, read once per call. A selector the console did not have gives nil.
std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

int systemGetTime(lua_State* L) {
  const std::tm now = localNow();
  switch (lua_tointeger(L, 1)) {
    case 1: lua_pushinteger(L, now.tm_hour); break;
    case 2: lua_pushinteger(L, now.tm_min); break;
    case 3: lua_pushinteger(L, now.tm_sec); break;
    case 5: lua_pushstring(L, now.tm_hour < 12 ? "am" : "pm"); break;
    default: lua_pushnil(L); break;
  }
  return 1;
}

int systemGetDate(lua_State* L) {
  const std::tm now = localNow();
  switch (lua_tointeger(L, 1)) {
    case 1: lua_pushinteger(L, now.tm_year + 1900); break;
    case 2: lua_pushinteger(L, now.tm_mon + 1); break;
    case 3: lua_pushinteger(L, now.tm_mday); break;
    default: lua_pushnil(L); break;
  }
  return 1;
}

// The login name of the user running the game; the environment's when the user database has none.
int systemNickName(lua_State* L) {
  char buffer[4096];
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name) {
    lua_pushstring(L, found->pw_name);
    return 1;
  }
  const char* name = std::getenv("USER");
  if (!name) name = std::getenv("LOGNAME");
  lua_pushstring(L, name ? name : "");
  return 1;
}

int systemUsbState(lua_State* L) {
  lua_pushinteger(L, 0);
  return 1;
}

int systemGetFreeSpace(lua_State* L) {
  int64_t bytes = freeSpaceSafely(optionalPath(L, 1, PathUse::Read));
  lua_pushnumber(L, static_cast<lua_Number>(bytes < 0 ? 0 : bytes));
  return 1;
}

int systemGetFreeMemory(lua_State* L) {
  int64_t bytes = readAvailableMemory(kMeminfo);
  if (bytes < 0) {
    long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    bytes = pages > 0 && pageSize > 0 ? static_cast<int64_t>(pages) * pageSize : 0;
  }
  lua_pushnumber(L, static_cast<lua_Number>(bytes));
  return 1;
}

int systemBatteryPercent(lua_State* L) {
  lua_pushinteger(L, powerState().batteryPercent);
  return 1;
}

int systemBatteryExists(lua_State* L) {
  lua_pushboolean(L, powerState().hasBattery);
  return 1;
}

int systemPowerOnline(lua_State* L) {
  lua_pushboolean(L, powerState().powerOnline);
  return 1;
}

int systemBatteryCharging(lua_State* L) {
  lua_pushinteger(L, powerState().charging ? 1 : 0);
  return 1;
}

int systemGetCpuSpeed(lua_State* L) {
  lua_pushinteger(L, kCpuSpeed);
  return 1;
}

int systemMemclean(lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

// The console's clock, USB and display switches: nothing to do on a desktop.
int systemNoEffect(lua_State*) { return 0; }

const luaL_Reg kCompatSystemFunctions[] = {
    {"quit", systemQuit},
    {"shutdown", systemQuit},
    {"suspend", systemQuit},
    {"currentDirectory", systemCurrentDirectory},
    {"listDirectory", systemListDirectory},
    {"createDirectory", systemCreateDirectory},
    {"doesFileExist", systemDoesFileExist},
    {"doesDirExist", systemDoesDirExist},
    {"rename", systemRename},
    {"removeFile", systemRemoveFile},
    {"removeDirectory", systemRemoveDirectory},
    {"copyFile", systemCopyFile},
    {"getTime", systemGetTime},
    {"getDate", systemGetDate},
    {"nickName", systemNickName},
    {"usbState", systemUsbState},
    {"powerIsBatteryCharging", systemBatteryCharging},
    {"getFreeSpace", systemGetFreeSpace},
    {"getFreeMemory", systemGetFreeMemory},
    {"powerGetBatteryLifePercent", systemBatteryPercent},
    {"powerIsBatteryExist", systemBatteryExists},
    {"powerIsPowerOnline", systemPowerOnline},
    {"getCpuSpeed", systemGetCpuSpeed},
    {"memclean", systemMemclean},
    {"setCpuSpeed", systemNoEffect},
    {"setHigh", systemNoEffect},
    {"oaenable", systemNoEffect},
    {"usbDiskModeActivate", systemNoEffect},
    {"usbDiskModeDeactivate", systemNoEffect},
    {"usbDevFlash0", systemNoEffect},
    {"usbDevFlash1", systemNoEffect},
    {"usbDevFlash2", systemNoEffect},
    {"usbDevFlash3", systemNoEffect},
    {"usbDevUMD", systemNoEffect},
    {"draw", systemNoEffect},
    {"endDraw", systemNoEffect},
    {"powerTick", systemNoEffect},
    {nullptr, nullptr},
};

}  // namespace

void registerSpellings(lua_State* L, int system, int osExit, const luaL_Reg& entry) {
  char spelling[40];
  const size_t length = std::strlen(entry.name);
  for (int form = 0; form < 3; ++form) {
    const char* name = entry.name;
    if (form > 0 && length < sizeof spelling) {
      for (size_t i = 0; i <= length; ++i) {
        const unsigned char c = static_cast<unsigned char>(entry.name[i]);
        spelling[i] = static_cast<char>(form == 1 ? std::tolower(c) : i == 0 ? std::toupper(c) : c);
      }
      name = spelling;
    }
    lua_pushvalue(L, osExit);
    lua_pushcclosure(L, entry.func, 1);
    lua_setfield(L, system, name);
  }
}

void openCompatSystem(lua_State* L) {
  lua_getglobal(L, "os");
  lua_getfield(L, -1, "exit");
  lua_remove(L, -2);
  const int osExit = lua_gettop(L);
  lua_getglobal(L, "System");
  const int system = lua_gettop(L);
  for (const luaL_Reg* entry = kCompatSystemFunctions; entry->name; ++entry) registerSpellings(L, system, osExit, *entry);
  lua_pop(L, 2);
}
