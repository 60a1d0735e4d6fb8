// Where an archived game is installed, and what the user is told.
#include "host/archived_game.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/game_archive.h"
#include "files/game_paths.h"

namespace {

bool endsWithZip(const std::string& name) {
  if (name.size() < 4) return false;
  const char* tail = name.c_str() + name.size() - 4;
  return strcasecmp(tail, ".zip") == 0;
}

// The name of the archive's folder on the card: its file name without .zip.
std::string installedName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  return file.substr(0, file.size() - 4);
}

// folder/name in the spelling of a folder already there, if any: the card ignores letter case, and
// a game that wrote to ms0:/psp/ made the folder that PSP/ is.
std::string cardSpelling(const std::string& folder, const char* name) {
  const std::vector<std::string> variants = caseVariants(folder, name, true);
  return folder + "/" + (variants.empty() ? std::string(name) : variants[0]);
}

}  // namespace

bool namesGameArchive(const char* path) {
  struct stat info;
  return endsWithZip(path) && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool installArchivedGame(const char* program, const char* path, std::string* folder) {
  const std::string name = installedName(path);
  if (name.empty() || name == "." || name == "..") {
    std::fprintf(stderr, "%s: cannot play %s: its name without .zip names no folder\n", program, path);
    return false;
  }
  // The card folder that a game's writes to ms0:/ reach, so that the game's own folder lies on the
  // card where the console keeps it.
  const std::string card = defaultCardFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (card.empty()) {
    std::fprintf(stderr, "%s: cannot play %s: no card folder to install it into (neither XDG_DATA_HOME nor HOME is an absolute folder)\n",
                 program, path);
    return false;
  }
  GameArchive archive;
  const std::string games = cardSpelling(cardSpelling(card, "PSP"), "GAME");
  *folder = games + "/" + name;
  ArchiveInstall report;
  bool ok = openGameArchive(path, &archive);
  if (ok && !makeFolders(games)) {
    std::fprintf(stderr, "%s: cannot play %s: cannot make %s: %s\n", program, path, games.c_str(), std::strerror(errno));
    closeGameArchive(&archive);
    return false;
  }
  if (ok) ok = installGameArchive(&archive, *folder, &report);
  if (!ok) std::fprintf(stderr, "%s: cannot play %s: %s\n", program, path, archive.error.c_str());
  closeGameArchive(&archive);
  if (ok && report.created) std::fprintf(stderr, "%s: installed %s into %s\n", program, path, folder->c_str());
  return ok;
}
