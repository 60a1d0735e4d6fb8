// Zip archives of games: what an archive lists, the hostile archives refused before anything is
// written, damage found while extracting, the refresh rule of later installs, and links on disk
// that must not redirect a write. Archives are written by libzip for each test.
#include "files/game_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#if MORVANE_HAVE_LIBZIP

#include "tests/support/zip_maker.h"

namespace {

struct Listed {
  std::string name;
  bool folder;
  bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& listed) {
  return out << listed.name << (listed.folder ? "/" : "");
}

std::vector<Listed> listed(const GameArchive& archive) {
  std::vector<Listed> names;
  for (const ArchiveEntry& entry : archive.entries) names.push_back({entry.name, entry.folder});
  return names;
}

// The archive opened from bytes, as the browser and the fuzz target open it; the bytes must outlive it.
bool openBytes(const std::string& bytes, GameArchive* archive) {
  return openGameArchiveBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), archive);
}

// Every file and folder below folder, relative to it, in order; links as "name -> target".
std::vector<std::string> tree(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::string name = std::filesystem::relative(it->path(), folder).string();
    if (it->is_symlink()) name += " -> " + std::filesystem::read_symlink(it->path()).string();
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string repeated(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>('a' + (seed >> 16) % 26);  // letters: no header signature by chance
  }
  return bytes;
}

// Installs bytes into folder; the reason when it fails, else empty.
std::string install(const std::string& bytes, const std::string& folder, ArchiveInstall* report) {
  GameArchive archive;
  if (!openBytes(bytes, &archive) || !installGameArchive(&archive, folder, report)) {
    closeGameArchive(&archive);
    return archive.error.empty() ? "failed without a reason" : archive.error;
  }
  closeGameArchive(&archive);
  return std::string();
}

// An archive written by another program: the files (a name ending in '/' a folder) are made in a
// fresh folder, and command, run there, leaves out.zip. Empty when the program fails.
std::string zipMadeBy(const std::string& command, const std::vector<ZipItem>& files) {
  TempDir dir;
  for (const ZipItem& file : files) {
    std::filesystem::create_directories((dir.path / file.name).parent_path());
    if (file.name.back() == '/') {
      std::filesystem::create_directory(dir.path / file.name);
    } else {
      dir.write(file.name, file.contents);
    }
  }
  const ProgramResult result = runProgram("cd '" + dir.path.string() + "' && " + command + " >/dev/null 2>&1");
  return result.exitCode == 0 ? dir.read("out.zip") : std::string();
}

// libarchive's writer: every file's sizes after its data (general-purpose bit 3), with the local
// header's CRC and compressed size zero but its uncompressed size kept; folders stored.
std::string cmakeZip(const std::vector<ZipItem>& files, const std::string& paths) {
  return zipMadeBy("cmake -E tar cf out.zip --format=zip " + paths, files);
}

// Python's writer: "stream" writes to a stream that cannot seek, as into a pipe, so every entry's
// sizes come after its data; "zip64" gives every file zip64 sizes, and "stream64" does both.
// Names ending in .txt are stored, the others deflated.
const char kPythonZip[] = R"(import io, sys, zipfile
class Pipe(io.RawIOBase):
    def __init__(self): self.data = bytearray()
    def writable(self): return True
    def write(self, b): self.data += b; return len(b)
mode, names = sys.argv[1], sys.argv[2:]
out = Pipe() if mode.startswith('stream') else open('out.zip', 'wb')
with zipfile.ZipFile(out, 'w') as z:
    for name in names:
        if name.endswith('/'):
            z.write(name)
            continue
        info = zipfile.ZipInfo.from_file(name)
        info.compress_type = zipfile.ZIP_STORED if name.endswith('.txt') else zipfile.ZIP_DEFLATED
        with open(name, 'rb') as source, z.open(info, 'w', force_zip64=mode.endswith('64')) as entry:
            entry.write(source.read())
if mode.startswith('stream'):
    open('out.zip', 'wb').write(out.data)
)";

std::string pythonZip(std::vector<ZipItem> files, const std::string& mode, const std::string& names) {
  files.push_back({"make.py", kPythonZip});
  return zipMadeBy("python3 make.py " + mode + " " + names, files);
}

// Sets an entry's "version needed to extract" in its central header alone.
void setCentralVersionNeeded(std::string* bytes, size_t entry, uint16_t version) {
  const std::vector<size_t> central = zipHeaders(*bytes, '\1');
  if (entry < central.size()) putLittleEndian(bytes, central[entry] + 6, version, 2);
}

}  // namespace

TEST(GameArchive, ListsFilesAndFoldersAsTheGameSeesThem) {
  const std::string script = "print('the game')\n";
  const std::string level = repeated(3000, 5);
  const std::vector<ZipItem> game = {{"game/main.lua", script}, {"game/data/level.dat", level},
                                     {"game/notes.txt", "stored"}, {"game/empty/", ""}, {"game/nothing.lua", ""}};
  const std::vector<Listed> gameListed = {{"main.lua", false}, {"data", true}, {"data/level.dat", false},
                                          {"notes.txt", false}, {"empty", true}, {"nothing.lua", false}};
  const std::vector<std::pair<std::string, std::string>> gameFiles = {
      {"main.lua", script}, {"data/level.dat", level}, {"notes.txt", "stored"}, {"nothing.lua", ""}};
  const std::string pythonNames = "game/main.lua game/data/ game/data/level.dat game/notes.txt game/empty/ game/nothing.lua";
  // Info-ZIP's zip -fz asks for version 1.0 in a folder's central header and 4.5 in its local one.
  std::string olderCentralVersion = pythonZip(game, "zip64", pythonNames);
  setCentralVersionNeeded(&olderCentralVersion, 1, 10);

  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Listed> expected;
    std::vector<std::pair<std::string, std::string>> installed = {};  // files and their contents after an install
  } cases[] = {
      {"a game zipped as its folder, with a Mac's details",
       zipBytes({{"game/", ""}, {"game/morvane.lua", "x"}, {"game/data/", ""}, {"game/data/level.txt", "1"},
        {"__MACOSX/game/._morvane.lua", "x"}}),
       {{"morvane.lua", false}, {"data", true}, {"data/level.txt", false}}},
      {"a top folder without its own entry", zipBytes({{"game/main.lua", "x"}, {"game/a/b.txt", "y"}}),
       {{"main.lua", false}, {"a/b.txt", false}}},
      {"a file beside the folder keeps it", zipBytes({{"game/a.lua", "x"}, {"readme.txt", "y"}}),
       {{"game/a.lua", false}, {"readme.txt", false}}},
      {"backslashes, '.' and doubled slashes", zipBytes({{"./main.lua", "x"}, {"data\\a.txt", "y"}, {"data//./b.txt", "z"}}),
       {{"main.lua", false}, {"data/a.txt", false}, {"data/b.txt", false}}},
      {"the install's own record is left out", zipBytes({{".morvane-archive", "bogus"}, {"main.lua", "x"}}),
       {{"main.lua", false}}},
      {"a folder by its attributes", zipBytes({{"levels", "", S_IFDIR | 0755}, {"levels/one.txt", "1"}, {"main.lua", "x"}}),
       {{"levels", true}, {"levels/one.txt", false}, {"main.lua", false}}},
      {"sizes after the data, by libarchive",
       cmakeZip(game, "game/main.lua game/data game/notes.txt game/empty game/nothing.lua"), gameListed, gameFiles},
      {"sizes after the data, by a writer that cannot seek", pythonZip(game, "stream", pythonNames), gameListed,
       gameFiles},
      {"zip64 sizes after the data", pythonZip(game, "stream64", pythonNames), gameListed, gameFiles},
      {"zip64", pythonZip(game, "zip64", pythonNames), gameListed, gameFiles},
      {"zip64, the central header needing an older version", olderCentralVersion, gameListed, gameFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string& bytes = c.bytes;
    ASSERT_FALSE(bytes.empty());
    GameArchive fromFile, fromBytes;
    ASSERT_TRUE(openGameArchive(dir.write("game.zip", bytes).c_str(), &fromFile)) << fromFile.error;
    ASSERT_TRUE(openBytes(bytes, &fromBytes)) << fromBytes.error;
    EXPECT_EQ(listed(fromFile), c.expected);
    EXPECT_EQ(listed(fromBytes), c.expected);
    // Every file read back, counted against its claimed size and CRC.
    ArchiveInstall report;
    EXPECT_TRUE(installGameArchive(&fromFile, dir.file("game"), &report)) << fromFile.error;
    for (const auto& [name, contents] : c.installed) EXPECT_EQ(dir.read("game/" + name), contents) << name;
    closeGameArchive(&fromFile);
    closeGameArchive(&fromBytes);
  }
}

TEST(GameArchive, RefusesHostileArchivesBeforeWritingAnything) {
  std::string tooMany;
  {
    std::vector<ZipItem> items;
    for (int i = 0; i <= kMaxArchiveEntries; ++i) items.push_back({"f" + std::to_string(i), ""});
    tooMany = zipBytes(items);
  }
  std::string duplicate = zipBytes({{"a.lua", "1"}, {"b.lua", "2"}});
  renameInZip(&duplicate, "b.lua", "a.lua");
  std::string encrypted = zipBytes({{"main.lua", "x"}});
  setZipFlags(&encrypted, 0, 1);
  std::string unknownMethod = zipBytes({{"main.lua", "print(1)"}});
  setZipMethod(&unknownMethod, 0, 97);
  std::string oneTooLarge = zipBytes({{"big.bin", repeated(1000, 1), 0, true}});
  setZipSize(&oneTooLarge, 0, (256u << 20) + 1);
  // Each claims 200 MiB from 210 KiB: under the ratio bound, and 600 MiB in all.
  std::string tooLargeInAll = zipBytes({{"a.bin", repeated(210 << 10, 2), 0, true},
                                        {"b.bin", repeated(210 << 10, 3), 0, true},
                                        {"c.bin", repeated(210 << 10, 4), 0, true}});
  for (size_t entry = 0; entry < 3; ++entry) setZipSize(&tooLargeInAll, entry, 200u << 20);
  const std::string bomb = zipBytes({{"zeros.bin", std::string(16 << 20, '\0')}});
  const std::string bombSizedAfter = cmakeZip({{"zeros.bin", std::string(16 << 20, '\0')}}, "zeros.bin");

  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"'..' at the start", zipBytes({{"../evil.lua", "x"}}), "entry '../evil.lua' climbs out of its folder with '..'"},
      {"'..' deeper than its folder", zipBytes({{"game/../../evil.lua", "x"}}),
       "entry 'game/../../evil.lua' climbs out of its folder with '..'"},
      {"'..' between backslashes", zipBytes({{"data\\..\\..\\evil.lua", "x"}}),
       "entry 'data\\..\\..\\evil.lua' climbs out of its folder with '..'"},
      {"absolute", zipBytes({{"/tmp/evil.lua", "x"}}), "entry '/tmp/evil.lua' has an absolute name"},
      {"absolute with a backslash", zipBytes({{"\\evil.lua", "x"}}), "entry '\\evil.lua' has an absolute name"},
      {"a drive", zipBytes({{"C:/evil.lua", "x"}}), "entry 'C:/evil.lua' names a drive"},
      {"a drive's own folder", zipBytes({{"c:evil.lua", "x"}}), "entry 'c:evil.lua' names a drive"},
      {"a control character", zipBytes({{"a\nb.lua", "x"}}), "entry 'a?b.lua' has a control character in its name"},
      {"a name too long", zipBytes({{std::string(1025, 'n'), "x"}}), "entry '" + std::string(200, 'n') +
                                                                         "...' has a name longer than 1024 bytes"},
      {"files apart only by letter case", zipBytes({{"A.lua", "1"}, {"a.lua", "2"}}),
       "entries 'A.lua' and 'a.lua' differ only in letter case"},
      {"folders apart only by letter case", zipBytes({{"Data/x.txt", "1"}, {"data/y.txt", "2"}}),
       "entries 'Data' and 'data' differ only in letter case"},
      {"a file and a folder", zipBytes({{"data", "1"}, {"data/x.txt", "2"}}), "entry 'data' is both a file and a folder"},
      {"one name twice", duplicate, "two entries have the same name"},
      {"one name twice once '.' is dropped", zipBytes({{"a.lua", "1"}, {"./a.lua", "2"}}),
       "entry 'a.lua' is in the archive twice"},
      {"a symbolic link", zipBytes({{"link", "/etc/passwd", S_IFLNK | 0777}}), "entry 'link' is a symbolic link"},
      {"a named pipe", zipBytes({{"pipe", "", S_IFIFO | 0644}}),
       "entry 'pipe' is a special file, neither a file nor a folder"},
      {"encrypted", encrypted, "entry 'main.lua' is encrypted"},
      {"an unknown compression", unknownMethod, "entry 'main.lua' is compressed with a method this build cannot read"},
      {"too many entries", tooMany, "more than 10000 entries"},
      {"one entry too large", oneTooLarge, "entry 'big.bin' is larger than 256 MiB"},
      {"too large in all", tooLargeInAll, "its entries hold more than 512 MiB in all"},
      {"compressed beyond the ratio", bomb, "entry 'zeros.bin' is compressed more than 1000 to 1"},
      {"compressed beyond the ratio, sizes after the data", bombSizedAfter,
       "entry 'zeros.bin' is compressed more than 1000 to 1"},
      {"not an archive", "print('hello')\n", "not a zip archive that can be read: Not a zip archive"},
      {"nothing at all", "", "not a zip archive that can be read: the file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GameArchive archive;
    EXPECT_FALSE(openBytes(c.bytes, &archive));
    EXPECT_EQ(archive.error, c.error);
    EXPECT_TRUE(archive.entries.empty());
    // Refused the same way from a file, and then nothing can be installed from it.
    GameArchive fromFile;
    EXPECT_FALSE(openGameArchive(dir.write("game.zip", c.bytes).c_str(), &fromFile));
    EXPECT_EQ(fromFile.error, c.error);
    ArchiveInstall report;
    EXPECT_FALSE(installGameArchive(&fromFile, dir.file("game"), &report));
    EXPECT_EQ(tree(dir.path), std::vector<std::string>{"game.zip"});
    closeGameArchive(&archive);
    closeGameArchive(&fromFile);
  }
}

// Damage that only the bytes show: the install fails and leaves neither the game's folder nor its
// staging folder behind.
TEST(GameArchive, DamageFoundWhileExtractingChangesNothing) {
  const std::string text = "print('the game')\n";
  std::string badCrc = zipBytes({{"main.lua", text}, {"z.lua", text}});
  setZipCrc(&badCrc, 1, 0x12345678);
  std::string storedLonger = zipBytes({{"main.lua", text, 0, true}});
  setZipSize(&storedLonger, 0, 5);
  std::string deflatedLonger = zipBytes({{"main.lua", text}});
  setZipSize(&deflatedLonger, 0, 5);
  std::string shorter = zipBytes({{"main.lua", text}});
  setZipSize(&shorter, 0, static_cast<uint32_t>(text.size() + 10));
  std::string storedShorter = zipBytes({{"main.lua", text, 0, true}});
  setZipSize(&storedShorter, 0, static_cast<uint32_t>(text.size() + 10));
  // Sizes after the data: the central directory's claims still bound and check what is read.
  std::string sizedAfterBadCrc = cmakeZip({{"main.lua", text}}, "main.lua");
  setZipCrc(&sizedAfterBadCrc, 0, 0x12345678);
  std::string sizedAfterLonger = cmakeZip({{"main.lua", text}}, "main.lua");
  setZipSize(&sizedAfterLonger, 0, 5);
  std::string sizedAfterShorter = pythonZip({{"main.lua", text}}, "stream", "main.lua");
  setZipSize(&sizedAfterShorter, 0, static_cast<uint32_t>(text.size() + 10));
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"a CRC that does not match", badCrc, "entry 'z.lua' cannot be read: CRC error"},
      {"stored, longer than claimed", storedLonger, "entry 'main.lua' holds more than the archive says"},
      {"deflated, longer than claimed", deflatedLonger, "entry 'main.lua' holds more than the archive says"},
      {"deflated, shorter than claimed", shorter, "entry 'main.lua' cannot be read: Zip archive inconsistent"},
      {"stored, shorter than claimed", storedShorter, "entry 'main.lua' cannot be read: Zip archive inconsistent"},
      {"sizes after the data, a CRC that does not match", sizedAfterBadCrc, "entry 'main.lua' cannot be read: CRC error"},
      {"sizes after the data, longer than claimed", sizedAfterLonger, "entry 'main.lua' holds more than the archive says"},
      {"sizes after the data, shorter than claimed", sizedAfterShorter, "entry 'main.lua' holds less than the archive says"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ArchiveInstall report;
    EXPECT_EQ(install(c.bytes, dir.file("game"), &report), c.error);
    EXPECT_EQ(tree(dir.path), std::vector<std::string>{});
  }
  // Into a game installed before, the same: its files stay as they were.
  TempDir dir;
  ArchiveInstall report;
  ASSERT_EQ(install(zipBytes({{"main.lua", "old"}, {"z.lua", "old"}}), dir.file("game"), &report), "");
  EXPECT_EQ(install(badCrc, dir.file("game"), &report), "entry 'z.lua' cannot be read: CRC error");
  EXPECT_EQ(dir.read("game/main.lua"), "old");
  EXPECT_EQ(dir.read("game/z.lua"), "old");
  EXPECT_EQ(tree(dir.path), (std::vector<std::string>{"game", "game/.morvane-archive", "game/main.lua", "game/z.lua"}));
}

TEST(GameArchive, LaterInstallsRefreshWhatTheGameLeftAlone) {
  TempDir dir;
  const std::string game = dir.file("game");
  ArchiveInstall report;
  const std::string first = zipBytes(
      {{"main.lua", "v1"}, {"level.txt", "L1"}, {"keep.txt", "K"}, {"gone.txt", "G"}, {"empty/", ""}});
  ASSERT_EQ(install(first, game, &report), "");
  EXPECT_TRUE(report.created);
  EXPECT_EQ(report.written, 4);
  EXPECT_EQ(tree(game), (std::vector<std::string>{".morvane-archive", "empty", "gone.txt", "keep.txt", "level.txt",
                                                  "main.lua"}));
  EXPECT_EQ(dir.read("game/main.lua"), "v1");

  // The game rewrites one file (to the same length: the size alone does not tell) and removes one.
  dir.write("game/level.txt", "Me");
  std::filesystem::remove(dir.file("game/gone.txt"));
  ASSERT_EQ(install(first, game, &report), "");
  EXPECT_FALSE(report.created);
  EXPECT_EQ(report.written, 1);
  EXPECT_EQ(report.kept, 0);
  EXPECT_EQ(dir.read("game/gone.txt"), "G");
  EXPECT_EQ(dir.read("game/level.txt"), "Me");

  // A new version: the changed entries that the game left alone are updated, its own file kept;
  // a file the game made before the archive had one of that name is the game's too.
  dir.write("game/new2.txt", "mine");
  const std::string second = zipBytes({{"main.lua", "v2"}, {"level.txt", "L2"}, {"keep.txt", "K"}, {"gone.txt", "G"},
                                       {"new.txt", "N"}, {"new2.txt", "N2"}});
  ASSERT_EQ(install(second, game, &report), "");
  EXPECT_EQ(report.written, 2);
  EXPECT_EQ(report.kept, 2);
  EXPECT_EQ(dir.read("game/main.lua"), "v2");
  EXPECT_EQ(dir.read("game/level.txt"), "Me");
  EXPECT_EQ(dir.read("game/new.txt"), "N");
  EXPECT_EQ(dir.read("game/new2.txt"), "mine");
  EXPECT_EQ(dir.read("game/keep.txt"), "K");

  // Once the game put back what was installed, the next version reaches it again.
  dir.write("game/level.txt", "L1");
  ASSERT_EQ(install(zipBytes({{"main.lua", "v2"}, {"level.txt", "L3"}}), game, &report), "");
  EXPECT_EQ(report.written, 1);
  EXPECT_EQ(dir.read("game/level.txt"), "L3");

  // An unchanged archive over an unchanged folder writes nothing at all: no staging folder either.
  const auto manifestTime = std::filesystem::last_write_time(dir.file("game/.morvane-archive"));
  const auto parentTime = std::filesystem::last_write_time(dir.path);
  ASSERT_EQ(install(zipBytes({{"main.lua", "v2"}, {"level.txt", "L3"}}), game, &report), "");
  EXPECT_EQ(report.written, 0);
  EXPECT_EQ(std::filesystem::last_write_time(dir.file("game/.morvane-archive")), manifestTime);
  EXPECT_EQ(std::filesystem::last_write_time(dir.path), parentTime);
}

// Links already on disk (the game's folder or one inside it) are never followed: what would be
// written through them is kept out, and the place they point to stays untouched.
TEST(GameArchive, LinksOnDiskDoNotRedirectWrites) {
  TempDir dir;
  const std::string game = dir.file("game");
  std::filesystem::create_directory(dir.path / "outside");
  dir.write("outside/save.txt", "outside");
  ArchiveInstall report;
  ASSERT_EQ(install(zipBytes({{"main.lua", "v1"}}), game, &report), "");
  std::filesystem::create_directory_symlink(dir.path / "outside", dir.path / "game/data");
  std::filesystem::create_symlink(dir.path / "outside/save.txt", dir.path / "game/save.txt");
  ASSERT_EQ(install(zipBytes({{"main.lua", "v1"}, {"data/x.txt", "x"}, {"save.txt", "archive"}, {"data/sub/", ""}}),
                    game, &report),
            "");
  EXPECT_EQ(report.written, 0);
  EXPECT_EQ(report.kept, 2);
  EXPECT_EQ(tree(dir.path / "outside"), std::vector<std::string>{"save.txt"});
  EXPECT_EQ(dir.read("outside/save.txt"), "outside");

  // The game's folder itself a link: refused.
  std::filesystem::create_directory_symlink(dir.path / "outside", dir.path / "linked");
  EXPECT_EQ(install(zipBytes({{"main.lua", "v1"}}), dir.file("linked"), &report),
            "cannot install into " + dir.file("linked") + ": Not a directory");
  EXPECT_EQ(tree(dir.path / "outside"), std::vector<std::string>{"save.txt"});
}

// The decoders' rule: a cut archive fails cleanly. The end of the central directory is its last
// record, so every shorter prefix fails.
TEST(GameArchive, EveryPrefixFails) {
  const std::string bytes = zipBytes({{"game/", ""}, {"game/main.lua", "print('x')"}, {"game/a.txt", "abc"}});
  ASSERT_FALSE(bytes.empty());
  TempDir dir;
  for (size_t size = 0; size < bytes.size(); ++size) {
    SCOPED_TRACE(size);
    GameArchive archive;
    EXPECT_FALSE(openGameArchiveBytes(reinterpret_cast<const uint8_t*>(bytes.data()), size, &archive));
    EXPECT_FALSE(archive.error.empty());
    closeGameArchive(&archive);
  }
  ArchiveInstall report;
  EXPECT_EQ(install(bytes, dir.file("game"), &report), "");
  EXPECT_EQ(dir.read("game/main.lua"), "print('x')");
}

#else

TEST(GameArchive, WithoutLibzipEveryArchiveFailsAndSaysWhy) {
  TempDir dir;
  GameArchive archive;
  EXPECT_FALSE(gameArchivesSupported());
  EXPECT_FALSE(openGameArchive(dir.write("game.zip", "PK").c_str(), &archive));
  EXPECT_EQ(archive.error, "this build cannot read zip archives: it was built without libzip");
  closeGameArchive(&archive);
}

#endif
