// Finding a game's file by a name in another letter case, as the compatibility mode does for every
// file a game opens, against finding it by its exact name: 1,000 lookups in a folder of 10,000
// files, as a game that keeps its levels or pictures in one folder makes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "files/game_paths.h"

namespace {

constexpr int kFilesInFolder = 10000;
constexpr int kLookupsPerBatch = 1000;

// The folder, made once for every benchmark of this file and removed when the program ends.
struct LookupFolder {
  std::string path;
  std::vector<std::string> exactNames;
  std::vector<std::string> otherCaseNames;

  ~LookupFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

const LookupFolder& lookupFolder() {
  static LookupFolder folder;
  if (!folder.path.empty()) return folder;
  std::string pattern = (std::filesystem::temp_directory_path() / "morvane-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  folder.path = pattern;
  const std::string levels = folder.path + "/Levels";
  if (mkdir(levels.c_str(), 0777) != 0) std::abort();
  for (int i = 0; i < kFilesInFolder; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Level%05d.DAT", i);
    const int fd = open((levels + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) std::abort();
    close(fd);
  }
  // Spread over the folder, so that no lookup repeats the one before it.
  for (int i = 0; i < kLookupsPerBatch; ++i) {
    char exact[64], other[64];
    const int level = (i * 7919) % kFilesInFolder;
    std::snprintf(exact, sizeof exact, "%s/Level%05d.DAT", levels.c_str(), level);
    std::snprintf(other, sizeof other, "%s/level%05d.dat", levels.c_str(), level);
    folder.exactNames.push_back(exact);
    folder.otherCaseNames.push_back(other);
  }
  // A game's folder is copied long before it is played: give it an old change time, as it would
  // have, rather than the one of the moment it was made.
  const timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
  if (utimensat(AT_FDCWD, levels.c_str(), old, 0) != 0) std::abort();
  return folder;
}

void lookUp(benchmark::State& state, bool exact) {
  const LookupFolder& folder = lookupFolder();
  const std::vector<std::string>& names = exact ? folder.exactNames : folder.otherCaseNames;
  ResolvedPath resolved;
  for (auto _ : state) {
    for (const std::string& name : names) {
      resolveGamePath(GamePathRoots{}, name.c_str(), PathUse::Read, &resolved);
      if (!resolved.found) {
        state.SkipWithError(("not found: " + name).c_str());
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kLookupsPerBatch);
}

}  // namespace

void registerGamePathBenchmarks() {
  benchmark::RegisterBenchmark("gamePath/10000-files/other-case", lookUp, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("gamePath/10000-files/exact", lookUp, true)->Unit(benchmark::kMillisecond);
  // A lookup in another letter case makes a few more system calls than an exact one (the walk
  // down the folders, the folder's status, the chosen name's), but never lists the folder again.
  comparisons().push_back({"File lookup in another letter case", "1000 in 10000 files",
                           "gamePath/10000-files/other-case", "gamePath/10000-files/exact", "exact name",
                           RatioKind::kTime, 15.0});
}
