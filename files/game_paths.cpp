// Finding the files that games name as the console's case-blind card and its devices would.
#include "files/game_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

namespace {

// More variants than this are only counted in a note, so that a note stays one short line.
constexpr size_t kNamedVariants = 4;

// Closed however the listing ends, a failed allocation included.
using FolderHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string join(const std::string& folder, std::string_view name) {
  std::string result = folder;
  if (!result.empty() && result.back() != '/') result += '/';
  result.append(name);
  return result;
}

std::vector<std::string_view> splitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string variantNote(const std::string& folder, std::string_view wanted, const std::vector<std::string>& variants) {
  std::string note = "\"";
  note.append(wanted);
  note += "\" in \"";
  note += folder.empty() ? "." : folder;
  note += "\" matches ";
  for (size_t i = 0; i < variants.size() && i < kNamedVariants; ++i) {
    if (i > 0) note += ", ";
    note += "\"" + variants[i] + "\"";
  }
  if (variants.size() > kNamedVariants) note += " and " + std::to_string(variants.size() - kNamedVariants) + " more";
  note += " without regard to letter case; using \"" + variants[0] + "\"";
  return note;
}

// Where a name points: the folder it starts in (a device's root, "/" for an absolute name, ""
// for the current directory) and the components after it.
enum class Device { None, Game, Card, Fonts, Unknown };

struct Mapped {
  Device device = Device::None;
  std::string base;
  std::vector<std::string_view> rest;
};

// A device prefix is letters and digits followed by a colon, at the very start of the name.
size_t devicePrefixLength(std::string_view name) {
  size_t i = 0;
  while (i < name.size() && ((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z') ||
                             (name[i] >= '0' && name[i] <= '9'))) {
    ++i;
  }
  return i > 0 && i < name.size() && name[i] == ':' ? i : 0;
}

bool isGameFolderPath(const std::vector<std::string_view>& parts) {
  return parts.size() >= 3 && equalIgnoringCase(parts[0], "psp") && equalIgnoringCase(parts[1], "game");
}

Mapped mapDevice(const GamePathRoots& roots, std::string_view name) {
  Mapped mapped;
  size_t prefix = devicePrefixLength(name);
  if (prefix == 0) {
    mapped.rest = splitComponents(name);
    if (!name.empty() && name[0] == '/') {
      mapped.base = "/";
      // The console's own absolute form of the game's folder, whatever it is called here.
      if (isGameFolderPath(mapped.rest)) {
        mapped.device = Device::Game;
        mapped.base = roots.gameFolder;
        mapped.rest.erase(mapped.rest.begin(), mapped.rest.begin() + 3);
      }
    }
    return mapped;
  }
  std::string_view device = name.substr(0, prefix);
  mapped.rest = splitComponents(name.substr(prefix + 1));
  if (equalIgnoringCase(device, "ms0")) {
    if (isGameFolderPath(mapped.rest)) {
      mapped.device = Device::Game;
      mapped.base = roots.gameFolder;
      mapped.rest.erase(mapped.rest.begin(), mapped.rest.begin() + 3);
    } else {
      mapped.device = Device::Card;
      mapped.base = roots.cardFolder;
    }
  } else if (equalIgnoringCase(device, "flash0") && !mapped.rest.empty() && equalIgnoringCase(mapped.rest[0], "font")) {
    mapped.device = Device::Fonts;
    mapped.base = roots.fontsFolder;
    mapped.rest.erase(mapped.rest.begin());
  } else {
    mapped.device = Device::Unknown;
  }
  return mapped;
}

}  // namespace

std::vector<std::string> caseVariants(const std::string& folder, std::string_view wanted, bool foldersOnly) {
  std::vector<std::string> found;
  FolderHandle dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return found;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !equalIgnoringCase(name, wanted)) continue;
    if (foldersOnly && !isFolder(join(folder, name))) continue;
    found.emplace_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

void resolveGamePath(const GamePathRoots& roots, const char* name, PathUse use, ResolvedPath* out) {
  out->path = name;
  out->found = false;
  out->notes.clear();
  if (out->path.empty() || out->path.size() > kMaxGamePathLength) return;
  if (exists(out->path)) {
    out->found = true;
    return;
  }
  Mapped mapped = mapDevice(roots, out->path);
  if (mapped.device == Device::Unknown) return;
  if (mapped.device != Device::None && mapped.base.empty()) return;
  if (mapped.device == Device::Card && use == PathUse::Create && !makeFolders(mapped.base)) return;

  std::string resolved = mapped.base;
  bool found = true;
  for (size_t i = 0; i < mapped.rest.size(); ++i) {
    std::string_view part = mapped.rest[i];
    const bool last = i + 1 == mapped.rest.size();
    std::string spelt = join(resolved, part);
    if (!found || part == "." || part == ".." || (last ? exists(spelt) : isFolder(spelt))) {
      resolved = std::move(spelt);
      continue;
    }
    std::vector<std::string> variants = caseVariants(resolved, part, !last);
    if (variants.empty()) {
      // A new file keeps its spelling, in a folder that exists.
      found = last && use == PathUse::Create && (resolved.empty() || isFolder(resolved));
      resolved = std::move(spelt);
      continue;
    }
    if (variants.size() > 1) out->notes.push_back(variantNote(resolved, part, variants));
    resolved = join(resolved, variants[0]);
  }
  if (mapped.rest.empty() && resolved.empty()) return;
  if (resolved.size() > kMaxGamePathLength) {
    out->notes.clear();
    return;
  }
  if (found && use == PathUse::Read) found = exists(resolved);
  out->path = std::move(resolved);
  out->found = found;
}

bool isDeviceName(std::string_view name) {
  if (devicePrefixLength(name) > 0) return true;
  return !name.empty() && name[0] == '/' && isGameFolderPath(splitComponents(name));
}

bool makeFolders(const std::string& path) {
  if (path.empty()) return false;
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (mkdir(path.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return isFolder(path);
}

std::string defaultCardFolder(const char* xdgDataHome, const char* home) {
  // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
  if (xdgDataHome && xdgDataHome[0] == '/') return join(xdgDataHome, "morvane/card");
  if (home && home[0] == '/') return join(home, ".local/share/morvane/card");
  return std::string();
}

bool listFolder(const std::string& path, std::vector<FolderEntry>* out) {
  out->clear();
  FolderHandle dir(opendir(path.empty() ? "." : path.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry item;
    item.name = name;
    struct stat info;
    if (stat(join(path, name).c_str(), &info) == 0) {
      item.directory = S_ISDIR(info.st_mode);
      item.size = item.directory ? 0 : static_cast<int64_t>(info.st_size);
    }
    out->push_back(std::move(item));
  }
  std::sort(out->begin(), out->end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return true;
}
