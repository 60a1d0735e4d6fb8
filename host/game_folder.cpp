// Which main script a game folder runs, and in which mode.
#include "host/game_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "files/game_paths.h"
#include "host/host_config.h"

namespace {

// The names the console's script player starts, in the order it tries them.
const char* const kConsoleMainScripts[] = {"index.lua", "script.lua", "main.lua"};

bool isFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string findConsoleMainScript(const char* folder) {
  const std::string prefix = std::string(folder) + "/";
  for (const char* name : kConsoleMainScripts) {
    if (isFile(prefix + name)) return name;
    for (const std::string& variant : caseVariants(folder, name, false)) {
      if (isFile(prefix + variant)) return variant;
    }
  }
  return std::string();
}

bool configureGameFolder(const char* program, const char* folderName, int32_t* width, int32_t* height) {
  struct stat info;
  // Only a folder the user named is taken for a memory card copy: with no folder named, a missing
  // morvane.lua stays the configuration error it always was.
  if (!folderName || lstat("morvane.lua", &info) == 0 || errno != ENOENT) {
    return readConfiguration("morvane.lua", width, height);
  }
  const std::string script = findConsoleMainScript(".");
  if (script.empty()) {
    std::fprintf(stderr, "%s: nothing to run in %s: no morvane.lua, index.lua, script.lua or main.lua\n", program,
                 folderName);
    return false;
  }
  gHostConfig.displayMode = kHandheldMode;
  gHostConfig.mainScript = script;
  gHostConfig.compat = true;
  screenSizeForMode(gHostConfig.displayMode, width, height);
  std::fprintf(stderr, "%s: no morvane.lua in %s: running %s in the handheld mode with compat on\n", program,
               folderName, script.c_str());
  return true;
}

void hintCardCopy(const char* program) {
  struct stat info;
  if (lstat("morvane.lua", &info) == 0 || errno != ENOENT) return;
  const std::string script = findConsoleMainScript(".");
  if (script.empty()) return;
  std::fprintf(stderr, "%s: hint: this folder holds %s and no morvane.lua: '%s .' plays it as a memory card copy\n",
               program, script.c_str(), program);
}
