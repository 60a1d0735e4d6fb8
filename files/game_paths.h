// File names as games written for the console give them, found on this machine: the console's
// memory card ignores letter case and its games name files by device (ms0:/, flash0:/).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The folders that device-style names stand for. An empty folder makes every name on that
// device fail as a missing file would.
struct GamePathRoots {
  std::string gameFolder;   // ms0:/PSP/GAME/<any>/ and /psp/game/<any>/: where the game started
  std::string cardFolder;   // the rest of ms0:/; made by the first write into it
  std::string fontsFolder;  // flash0:/font/
};

// Read: the named entry must exist. Create: only its folder must; a missing last component keeps
// the spelling given (an existing case-variant of it is still used, as the card would).
enum class PathUse { Read, Create };

struct ResolvedPath {
  // The name to open. When found is false it is still the best guess (folders resolved as far as
  // they go, the rest as spelt; an unknown device's name unchanged), so the open fails naturally.
  std::string path;
  bool found = false;
  // One line for each component that matched several names differing only in letter case.
  std::vector<std::string> notes;
};

// Names longer than this are left as they are and not resolved; results longer fail.
constexpr size_t kMaxGamePathLength = 4096;

// An exact match of the whole name always wins. Otherwise device names are mapped onto the
// roots, their . and .. taken by the name alone and never above the device's root (the console's
// rule), and each component is matched without regard to ASCII letter case, relative to the
// current directory; among several variants the first in byte order is taken and noted.
// Create makes the card folder first when the name lies in it. Throws only std::bad_alloc.
void resolveGamePath(const GamePathRoots& roots, const char* name, PathUse use, ResolvedPath* out);

// The names in folder ("" for the current directory) equal to wanted without regard to ASCII letter
// case, the exact spelling included, sorted in byte order; folders only when foldersOnly is set.
// Folder listings are kept for the next lookup, one set for each thread, bounded in size, and read
// again when the folder's modification time has moved or a kept name has gone.
std::vector<std::string> caseVariants(const std::string& folder, std::string_view wanted, bool foldersOnly);

// Forgets this thread's kept listings of the folder holding path and of path itself, so that the
// next lookup reads them again. Call it after creating, renaming or removing path: most file
// systems move the folder's time then, but not all do. resolveGamePath with Create and makeFolders
// call it themselves; after a rename, call it for both names.
void forgetFolderListings(const std::string& path);

// Whether the name starts with a device (ms0:, flash0:, any name:) or is the console's absolute
// form of the game's folder (/psp/game/<any>/...), in any letter case.
bool isDeviceName(std::string_view name);

// Whether the name is one that resolveGamePath maps onto a root: on the card (ms0:), in the game's
// folder (ms0:/PSP/GAME/<any>/, /psp/game/<any>/) or among the console's fonts, in any letter case.
// False when memory is short.
bool isMappedDeviceName(std::string_view name) noexcept;
// Whether the name lies among the console's own fonts (flash0:/font/), as resolveGamePath takes
// it: letter case, . and .. as the console reads them. False when memory is short.
bool isConsoleFontName(std::string_view name) noexcept;

// Makes the folder and every missing folder above it; true when it is a folder afterwards.
bool makeFolders(const std::string& path);

// $XDG_DATA_HOME/morvane/card (an absolute XDG_DATA_HOME only), else $HOME/.local/share/morvane/card;
// empty when neither gives an absolute folder.
std::string defaultCardFolder(const char* xdgDataHome, const char* home);

struct FolderEntry {
  std::string name;
  int64_t size = 0;  // bytes of a file; 0 for a folder
  bool directory = false;
};

// The entries of a folder without . and .., sorted by name in byte order; false when it cannot
// be read as a folder.
bool listFolder(const std::string& path, std::vector<FolderEntry>* out);
