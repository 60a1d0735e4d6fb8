// Games kept as zip archives: an archive opened from a file or from bytes in memory, every entry
// checked before anything is written, then installed into a folder that the game runs from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What an archive may hold. A game of these consoles is a few megabytes: the bounds are far above
// any real one and far below what would fill a disk or take minutes to write.
constexpr int64_t kMaxArchiveEntries = 10000;
constexpr uint64_t kMaxArchiveBytes = uint64_t{512} << 20;       // all entries, uncompressed
constexpr uint64_t kMaxArchiveEntryBytes = uint64_t{256} << 20;  // one entry, uncompressed
// An entry above kRatioCheckedBytes may not claim more than this many bytes for each compressed
// one. Deflate itself stops near 1030 to 1, reached only by long runs of one byte.
constexpr uint64_t kMaxArchiveRatio = 1000;
constexpr uint64_t kRatioCheckedBytes = uint64_t{1} << 20;
// Longer names are refused; the file systems' own limits.
constexpr size_t kMaxArchiveNameBytes = 1024;
constexpr size_t kMaxArchiveComponentBytes = 255;

// The installed folder's record of what it got from the archive: one line for each file, its
// size and CRC-32 as installed. The archive's own entry of that name, if any, is left out.
extern const char kArchiveManifestName[];

struct ArchiveEntry {
  std::string name;    // in the game's folder: components joined by '/', no top folder, no '/' at the end
  uint64_t index = 0;  // in the archive
  uint64_t size = 0;   // uncompressed, as the archive claims it
  uint32_t crc = 0;    // CRC-32 of the uncompressed bytes, as the archive claims it
  bool folder = false;
};

struct zip;  // libzip's archive

struct GameArchive {
  zip* handle = nullptr;
  std::vector<ArchiveEntry> entries;  // files and folders, in the archive's order
  std::string error;                  // why the last call failed: one line, without a newline
};

// Whether the build reads zip archives (libzip); without it every open fails and says so.
bool gameArchivesSupported();

// Opens the archive and checks every entry against the rules below; false, with the reason in
// archive->error, when it cannot be read or breaks one. Refused: names that climb out ('..'), are
// absolute ('/', a drive such as C:, a backslash counting as '/') or hold control characters;
// names that are one file or folder once letter case is ignored, or a file and a folder; symbolic
// links and other special files; encrypted entries and compression this build cannot read; more
// than kMaxArchiveEntries entries, or sizes and ratios above the bounds. A macOS archive's
// __MACOSX folder is left out, and a single folder holding everything else is taken off the names.
// Close it with closeGameArchive, also after a failure.
bool openGameArchive(const char* path, GameArchive* archive);
// The same from bytes in memory, which must stay unchanged until the archive is closed.
bool openGameArchiveBytes(const uint8_t* bytes, size_t size, GameArchive* archive);
void closeGameArchive(GameArchive* archive);

struct ArchiveInstall {
  bool created = false;  // the folder did not exist before
  int32_t written = 0;   // files written
  int32_t kept = 0;      // files left alone though the archive has another version: the game rewrote them
};

// Installs an opened archive into folder, whose parent must exist. A file is written when it is
// missing, or when its entry changed since it was last installed and the file still holds what
// was installed then; anything else on disk is kept. The files are first written into a
// temporary folder beside folder, each checked against its entry's size and CRC with at most the
// claimed size read, and only then moved into place, so a damaged archive changes nothing. No
// symbolic link below the parent is followed. False, with the reason in archive->error, when
// something could not be read or written.
bool installGameArchive(GameArchive* archive, const std::string& folder, ArchiveInstall* report);
