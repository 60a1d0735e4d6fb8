// Fuzz target: zip archives of games, opened from memory as the browser opens them, checked, and
// installed into a fresh temporary folder that is removed afterwards. Aborts when a checked
// archive lists a name that could leave its folder or sizes above the bounds, or when an install
// leaves anything beside the game's folder (its staging folder, a file written elsewhere).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/game_archive.h"

namespace {

void checkEntries(const GameArchive& archive) {
  uint64_t total = 0;
  for (const ArchiveEntry& entry : archive.entries) {
    const std::string& name = entry.name;
    const std::string wrapped = "/" + name + "/";
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
        wrapped.find("/../") != std::string::npos || wrapped.find("//") != std::string::npos ||
        entry.size > kMaxArchiveEntryBytes) {
      std::fprintf(stderr, "a checked archive lists '%s' of %llu bytes\n", name.c_str(),
                   static_cast<unsigned long long>(entry.size));
      std::abort();
    }
    total += entry.size;
  }
  if (total > kMaxArchiveBytes || archive.entries.size() > static_cast<size_t>(kMaxArchiveEntries)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameArchive archive;
  if (openGameArchiveBytes(data, size, &archive)) {
    checkEntries(archive);
    std::string folder = (std::filesystem::temp_directory_path() / "morvane-fuzz-zip-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    ArchiveInstall report;
    const bool installed = installGameArchive(&archive, folder + "/game", &report);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!installed || entry.path().filename() != "game") {
        std::fprintf(stderr, "the install left %s behind\n", entry.path().c_str());
        std::abort();
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  closeGameArchive(&archive);
  return 0;
}
