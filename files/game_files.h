// Removing, renaming and copying the files that games name, for the compatibility mode's System
// functions. A name given by device (ms0:/...) reaches only into the game's folder and the card
// folder: "ms0:/../../x" names a file of the user's that no game may remove or overwrite.
#pragma once
#include "files/game_paths.h"

// Reasons besides the system's own errno values.
constexpr int kOutsideGameFolders = -1;  // a device name that leads outside both folders
constexpr int kSameFile = -2;            // a copy onto its own source

// A file as the game named it, and the name it was resolved to (resolveGamePath).
struct GameFileName {
  const char* given;
  const char* path;
};

// Each returns 0 when done, else why not: an errno value or one of the reasons above. A folder is
// removed only when empty. A rename across file systems copies and then removes the file. A copy
// that fails part-way removes what it wrote. Throw only std::bad_alloc.
int removeGameFile(const GamePathRoots& roots, GameFileName file);
int removeGameFolder(const GamePathRoots& roots, GameFileName folder);
int renameGameFile(const GamePathRoots& roots, GameFileName from, GameFileName to);
int copyGameFile(const GamePathRoots& roots, GameFileName from, GameFileName to);

// A reason in words: the system's own for errno values.
const char* describeGameFileFailure(int reason);
