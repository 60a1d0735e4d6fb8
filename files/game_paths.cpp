// Finding the files that games name as the console's case-blind card and its devices would.
#include "files/game_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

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

// On the console `..` stops at the device's root, so a device name never climbs out of the folder
// that stands for that device here. Resolved by the name alone, before anything is looked up.
std::vector<std::string_view> clampedComponents(std::vector<std::string_view> parts) {
  size_t kept = 0;
  for (std::string_view part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (kept > 0) --kept;
      continue;
    }
    parts[kept++] = part;
  }
  parts.resize(kept);
  return parts;
}

Mapped mapDevice(const GamePathRoots& roots, std::string_view name) {
  Mapped mapped;
  size_t prefix = devicePrefixLength(name);
  if (prefix == 0) {
    mapped.rest = splitComponents(name);
    if (!name.empty() && name[0] == '/') {
      mapped.base.assign(1, '/');  // not = "/": GCC 12 at -O3 warns of an overlap there that cannot be
      // The console's own absolute form of the game's folder, whatever it is called here; it lies
      // on the card as ms0:/PSP/GAME/ does, and climbs out onto the card, not onto this machine.
      if (isGameFolderPath(mapped.rest)) mapped.device = Device::Card;
    }
    if (mapped.device == Device::None) return mapped;
  } else {
    std::string_view device = name.substr(0, prefix);
    mapped.rest = splitComponents(name.substr(prefix + 1));
    mapped.device = equalIgnoringCase(device, "ms0") ? Device::Card
                    : equalIgnoringCase(device, "flash0") ? Device::Fonts
                                                           : Device::Unknown;
    if (mapped.device == Device::Unknown) return mapped;
  }
  mapped.rest = clampedComponents(std::move(mapped.rest));
  if (mapped.device == Device::Card) {
    if (isGameFolderPath(mapped.rest)) {
      mapped.device = Device::Game;
      mapped.base = roots.gameFolder;
      mapped.rest.erase(mapped.rest.begin(), mapped.rest.begin() + 3);
    } else {
      mapped.base = roots.cardFolder;
    }
  } else if (!mapped.rest.empty() && equalIgnoringCase(mapped.rest[0], "font")) {
    mapped.base = roots.fontsFolder;
    mapped.rest.erase(mapped.rest.begin());
  } else {
    // Only the fonts of flash0: are here.
    mapped.device = Device::Unknown;
  }
  return mapped;
}

// Listing a folder of thousands of files takes milliseconds, and a game that spells its names in
// another letter case than the disk does would pay that on every open. So the listings read for
// lookups are kept, each tied to its folder's identity and change time and checked against them
// before every use.

// A listing is kept only when its folder had not changed for this long before it was read: a
// change within one tick of the file system's clock (two seconds on FAT) leaves the change time
// as it was, and a listing read in that tick would go stale unseen.
constexpr int64_t kSettledNanoseconds = 3'000'000'000;
// What the kept listings of one thread may take; the least recently used go first.
constexpr size_t kMaxListingBytes = size_t{8} << 20;
constexpr size_t kMaxListings = 64;

struct FolderListing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed = {};  // the folder's modification time when it was read
  uint64_t lastUse = 0;
  size_t bytes = 0;
  std::vector<std::string> names;  // in order of their lower-case forms, variants in byte order
};

struct ListingCache {
  std::vector<FolderListing> listings;
  size_t bytes = 0;
  uint64_t uses = 0;
};

// One for each thread, so that nothing is shared: the script thread resolves nearly every name,
// the start-up and the error hints a few on theirs.
thread_local ListingCache tListings;

int compareIgnoringCase(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const unsigned char x = static_cast<unsigned char>(lowerAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(lowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool listingOrder(const std::string& a, const std::string& b) {
  const int order = compareIgnoringCase(a, b);
  return order != 0 ? order < 0 : a < b;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool settledBefore(const timespec& changed, const timespec& now) {
  const int64_t seconds = static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(changed.tv_sec);
  if (seconds > kSettledNanoseconds / 1'000'000'000 + 1) return true;
  if (seconds < 0) return false;
  return seconds * 1'000'000'000 + (now.tv_nsec - changed.tv_nsec) >= kSettledNanoseconds;
}

size_t listingBytes(const std::vector<std::string>& names) {
  size_t bytes = sizeof(FolderListing);
  for (const std::string& name : names) bytes += sizeof(std::string) + name.size() + 1;
  return bytes;
}

void dropListing(size_t index) {
  ListingCache& cache = tListings;
  cache.bytes -= cache.listings[index].bytes;
  cache.listings.erase(cache.listings.begin() + static_cast<std::ptrdiff_t>(index));
}

// The kept listing of the folder whose status this is, still as the folder is; or nullptr.
FolderListing* keptListing(const struct stat& folder) {
  ListingCache& cache = tListings;
  for (size_t i = 0; i < cache.listings.size(); ++i) {
    FolderListing& listing = cache.listings[i];
    if (listing.device != folder.st_dev || listing.inode != folder.st_ino) continue;
    if (!sameTime(listing.changed, folder.st_mtim)) {
      dropListing(i);
      return nullptr;
    }
    listing.lastUse = ++cache.uses;
    return &listing;
  }
  return nullptr;
}

void keepListing(FolderListing&& listing) {
  ListingCache& cache = tListings;
  listing.bytes = listingBytes(listing.names);
  if (listing.bytes > kMaxListingBytes) return;
  while (!cache.listings.empty() &&
         (cache.listings.size() >= kMaxListings || cache.bytes + listing.bytes > kMaxListingBytes)) {
    size_t oldest = 0;
    for (size_t i = 1; i < cache.listings.size(); ++i) {
      if (cache.listings[i].lastUse < cache.listings[oldest].lastUse) oldest = i;
    }
    dropListing(oldest);
  }
  listing.lastUse = ++cache.uses;
  cache.bytes += listing.bytes;
  cache.listings.push_back(std::move(listing));
}

void dropListingOf(const struct stat& folder) {
  ListingCache& cache = tListings;
  for (size_t i = 0; i < cache.listings.size(); ++i) {
    if (cache.listings[i].device == folder.st_dev && cache.listings[i].inode == folder.st_ino) {
      dropListing(i);
      return;
    }
  }
}

void forgetListingOf(const std::string& folder) {
  struct stat info;
  if (stat(folder.empty() ? "." : folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) dropListingOf(info);
}

bool readNames(const char* folder, std::vector<std::string>* names) {
  FolderHandle dir(opendir(folder), closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  return true;
}

// The variants of wanted in names kept in listing order, appended in byte order.
void sortedVariants(const std::vector<std::string>& names, std::string_view wanted, std::vector<std::string>* out) {
  auto before = [](const std::string& name, std::string_view key) { return compareIgnoringCase(name, key) < 0; };
  auto it = std::lower_bound(names.begin(), names.end(), wanted, before);
  for (; it != names.end() && equalIgnoringCase(*it, wanted); ++it) out->push_back(*it);
}

bool allExist(const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!exists(join(folder, name))) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> caseVariants(const std::string& folder, std::string_view wanted, bool foldersOnly) {
  std::vector<std::string> found;
  const char* path = folder.empty() ? "." : folder.c_str();
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return found;
  bool known = false;
  if (const FolderListing* kept = keptListing(info)) {
    sortedVariants(kept->names, wanted, &found);
    // A file removed where the change time did not move (a file system that keeps none, a time
    // set back) must not be chosen over one that is there: read the folder again.
    known = allExist(folder, found);
    if (!known) {
      dropListingOf(info);
      found.clear();
    }
  }
  if (!known) {
    FolderListing listing;
    listing.device = info.st_dev;
    listing.inode = info.st_ino;
    listing.changed = info.st_mtim;
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (!readNames(path, &listing.names)) return found;
    std::sort(listing.names.begin(), listing.names.end(), listingOrder);
    sortedVariants(listing.names, wanted, &found);
    if (settledBefore(listing.changed, now)) keepListing(std::move(listing));
  }
  if (foldersOnly) {
    auto notFolder = [&](const std::string& name) { return !isFolder(join(folder, name)); };
    found.erase(std::remove_if(found.begin(), found.end(), notFolder), found.end());
  }
  return found;
}

void forgetFolderListings(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  forgetListingOf(folder);
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) {
    forgetListingOf("");
  } else {
    forgetListingOf(slash == 0 ? "/" : folder.substr(0, slash));
  }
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
  // The caller is about to make it: its folder's listing would miss it.
  if (found && use == PathUse::Create) forgetFolderListings(resolved);
  out->path = std::move(resolved);
  out->found = found;
}

bool isDeviceName(std::string_view name) {
  if (devicePrefixLength(name) > 0) return true;
  return !name.empty() && name[0] == '/' && isGameFolderPath(splitComponents(name));
}

bool isMappedDeviceName(std::string_view name) noexcept {
  try {
    const Device device = mapDevice(GamePathRoots{}, name).device;
    return device != Device::None && device != Device::Unknown;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool isConsoleFontName(std::string_view name) noexcept {
  try {
    return mapDevice(GamePathRoots{}, name).device == Device::Fonts;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool makeFolders(const std::string& path) {
  if (path.empty()) return false;
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string above = path.substr(0, slash);
    if (mkdir(above.c_str(), 0777) == 0) {
      forgetFolderListings(above);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  if (mkdir(path.c_str(), 0777) == 0) {
    forgetFolderListings(path);
  } else if (errno != EEXIST) {
    return false;
  }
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
