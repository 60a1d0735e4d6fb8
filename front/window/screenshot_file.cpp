// Screenshot files: a name no earlier screenshot has, and a second place to put them.
#include "front/window/screenshot_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files/png_write.h"

namespace {

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

// "/" becomes "": the caller appends "/Name".
std::string withoutTrailingSlashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// The next free screenshot-YYYYMMDD-HHMMSS.png in folder; a second one in the same second gets
// -2, -3, ... rather than replacing the first.
std::string freeScreenshotName(const std::string& folder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = folder + "/screenshot-" + stamp;
  std::string name = base + ".png";
  struct stat info;
  for (int n = 2; lstat(name.c_str(), &info) == 0 && n < 1000; ++n) name = base + "-" + std::to_string(n) + ".png";
  return name;
}

// Like mkdir -p: every missing folder along the path, with the permissions the umask leaves.
bool makeFolders(const std::string& path) {
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) break;
  }
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

const char* homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  const passwd* user = getpwuid(getuid());
  return user ? user->pw_dir : nullptr;
}

// errno as the write left it: libpng's failures after the file opened leave none.
const char* writeFailure(int error) { return error ? std::strerror(error) : "write failed"; }

}  // namespace

std::string fallbackScreenshotFolder(const char* picturesDir, const char* home) {
  if (isAbsolute(picturesDir)) return withoutTrailingSlashes(picturesDir) + "/Morvane";
  if (isAbsolute(home)) return withoutTrailingSlashes(home) + "/Pictures/Morvane";
  return "";
}

std::string saveScreenshotFile(const char* folder, const uint32_t* pixels, int32_t width, int32_t height) {
  std::string name = freeScreenshotName(folder);
  errno = 0;
  if (writeOpaquePngFile(name.c_str(), pixels, width, height)) {
    std::fprintf(stderr, "morvane: screenshot saved as %s\n", name.c_str());
    return name;
  }
  std::fprintf(stderr, "morvane: cannot write %s: %s\n", name.c_str(), writeFailure(errno));
  const std::string fallback = fallbackScreenshotFolder(std::getenv("XDG_PICTURES_DIR"), homeFolder());
  if (fallback.empty()) {
    std::fprintf(stderr, "morvane: screenshot not saved: no pictures folder (HOME is not set)\n");
    return "";
  }
  if (!makeFolders(fallback)) {
    std::fprintf(stderr, "morvane: screenshot not saved: cannot make %s: %s\n", fallback.c_str(),
                 std::strerror(errno));
    return "";
  }
  name = freeScreenshotName(fallback);
  errno = 0;
  if (writeOpaquePngFile(name.c_str(), pixels, width, height)) {
    std::fprintf(stderr, "morvane: screenshot saved as %s\n", name.c_str());
    return name;
  }
  std::fprintf(stderr, "morvane: screenshot not saved: cannot write %s: %s\n", name.c_str(), writeFailure(errno));
  return "";
}
