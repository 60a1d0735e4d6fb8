// Game file names on real folders: letter case, device names, new files and listings.
#include "files/game_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A game folder and a machine folder side by side in a temporary folder that is the current
// directory while the test runs, since relative names resolve against it.
class GamePaths : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path saved = fs::current_path();
  GamePathRoots roots;

  void SetUp() override {
    for (const char* folder : {"game/pics", "game/SYSTEME", "game/dup", "game/Dir", "fonts"}) {
      fs::create_directories(dir.path / folder);
    }
    for (const char* file : {"game/pics/Hero.PNG", "game/SYSTEME/Data.lua", "game/dup/Data.txt",
                             "game/dup/DATA.txt", "game/dup/data.TXT", "game/DIR", "game/Dir/inside",
                             "fonts/LTN0.PGF"}) {
      dir.write(file, "x");
    }
    fs::current_path(dir.path / "game");
    roots.gameFolder = (dir.path / "game").string();
    roots.cardFolder = (dir.path / "home/card").string();
    roots.fontsFolder = (dir.path / "fonts").string();
  }
  void TearDown() override { fs::current_path(saved); }

  ResolvedPath resolve(const std::string& name, PathUse use = PathUse::Read) {
    ResolvedPath out;
    resolveGamePath(roots, name.c_str(), use, &out);
    return out;
  }
};

struct Case {
  const char* name;
  PathUse use;
  const char* path;  // relative to the temporary folder when it starts with '~'
  bool found;
};

TEST_F(GamePaths, NamesResolveComponentByComponent) {
  const std::string top = dir.path.string();
  const Case cases[] = {
      {"pics/Hero.PNG", PathUse::Read, "pics/Hero.PNG", true},
      {"pics/hero.png", PathUse::Read, "pics/Hero.PNG", true},
      {"PICS/HERO.png", PathUse::Read, "pics/Hero.PNG", true},
      {"systeme/data.lua", PathUse::Read, "SYSTEME/Data.lua", true},
      {"./pics//hero.png", PathUse::Read, "./pics/Hero.PNG", true},
      {"pics/../systeme/DATA.LUA", PathUse::Read, "pics/../SYSTEME/Data.lua", true},
      {"~/game/PICS/hero.png", PathUse::Read, "~/game/pics/Hero.PNG", true},
      {"pics/none.png", PathUse::Read, "pics/none.png", false},
      {"nothing/hero.png", PathUse::Read, "nothing/hero.png", false},
      {"pics/hero.png/deeper", PathUse::Read, "pics/hero.png/deeper", false},
      // Exact spelling wins over every variant; otherwise the first variant in byte order.
      {"dup/Data.txt", PathUse::Read, "dup/Data.txt", true},
      {"dup/data.txt", PathUse::Read, "dup/DATA.txt", true},
      // Inside a path only folders count: Dir, not the file DIR that sorts first.
      {"dir/inside", PathUse::Read, "Dir/inside", true},
      {"dir", PathUse::Read, "DIR", true},
      // New files keep the spelling given, in the resolved folder; an existing variant is reused.
      {"systeme/New.sav", PathUse::Create, "SYSTEME/New.sav", true},
      {"systeme/data.lua", PathUse::Create, "SYSTEME/Data.lua", true},
      {"missing/New.sav", PathUse::Create, "missing/New.sav", false},
      {"New.sav", PathUse::Create, "New.sav", true},
      // The game's own folder by device, whatever it is called here.
      {"ms0:/PSP/GAME/Anything/pics/hero.png", PathUse::Read, "~/game/pics/Hero.PNG", true},
      {"MS0:/psp/game/x/systeme/data.lua", PathUse::Read, "~/game/SYSTEME/Data.lua", true},
      {"ms0:PSP/GAME/x/pics/Hero.PNG", PathUse::Read, "~/game/pics/Hero.PNG", true},
      {"/psp/game/MyGame/pics/hero.png", PathUse::Read, "~/game/pics/Hero.PNG", true},
      {"/PSP/Game/other/PICS", PathUse::Read, "~/game/pics", true},
      {"ms0:/PSP/GAME/x", PathUse::Read, "~/game", true},
      {"/psp/game/x/pics/New.png", PathUse::Create, "~/game/pics/New.png", true},
      // Fonts, and devices this machine does not have.
      {"flash0:/font/ltn0.pgf", PathUse::Read, "~/fonts/LTN0.PGF", true},
      {"flash0:/kd/module.prx", PathUse::Read, "flash0:/kd/module.prx", false},
      {"xyz0:/pics/hero.png", PathUse::Read, "xyz0:/pics/hero.png", false},
      {"xyz0:/new.txt", PathUse::Create, "xyz0:/new.txt", false},
      {"", PathUse::Read, "", false},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    if (name.rfind("~", 0) == 0) name = top + name.substr(1);
    SCOPED_TRACE(name);
    ResolvedPath got = resolve(name, c.use);
    std::string want = c.path;
    if (want.rfind("~", 0) == 0) want = top + want.substr(1);
    EXPECT_EQ(got.path, want);
    EXPECT_EQ(got.found, c.found);
  }
  EXPECT_FALSE(fs::exists("New.sav")) << "resolving creates no file";
}

TEST_F(GamePaths, DeviceNamesStopAtTheDeviceRoot) {
  const std::string top = dir.path.string();
  fs::create_directories(roots.cardFolder);
  dir.write("home/card/Save.dat", "x");
  dir.write("escape.txt", "x");
  dir.write("home/escape.txt", "x");
  const Case cases[] = {
      {"ms0:/../escape.txt", PathUse::Read, "~/home/card/escape.txt", false},
      {"ms0:/../escape.txt", PathUse::Create, "~/home/card/escape.txt", true},
      {"ms0:/../../../../escape.txt", PathUse::Read, "~/home/card/escape.txt", false},
      {"ms0:/a/b/../../../save.dat", PathUse::Read, "~/home/card/Save.dat", true},
      {"ms0:///./save.dat//", PathUse::Read, "~/home/card/Save.dat", true},
      {"ms0:/..", PathUse::Read, "~/home/card", true},
      // Out of the game's folder is onto the card, where the console keeps the games.
      {"ms0:/PSP/GAME/x/../../../escape.txt", PathUse::Read, "~/home/card/escape.txt", false},
      {"ms0:/PSP/GAME/x/../../../../../escape.txt", PathUse::Read, "~/home/card/escape.txt", false},
      {"/psp/game/x/../../../../etc/hostname", PathUse::Read, "~/home/card/etc/hostname", false},
      {"ms0:/PSP/GAME/x/../y/pics/hero.png", PathUse::Read, "~/game/pics/Hero.PNG", true},
      {"ms0:/psp/game/x/pics/../../../GAME/z/pics/./hero.png", PathUse::Read, "~/game/pics/Hero.PNG", true},
      {"/PSP/GAME/x/./pics//hero.png", PathUse::Read, "~/game/pics/Hero.PNG", true},
      {"ms0:/PSP/GAME/x/pics/..", PathUse::Read, "~/game", true},
      {"ms0:/PSP/GAME/x/..", PathUse::Read, "~/home/card/PSP/GAME", false},
      // Out of flash0:/font/ is onto the rest of flash0:, which this machine does not have.
      {"flash0:/font/../../../../etc/hostname", PathUse::Read, "flash0:/font/../../../../etc/hostname", false},
      {"flash0:/font/..", PathUse::Read, "flash0:/font/..", false},
      {"flash0:/kd/../font/ltn0.pgf", PathUse::Read, "~/fonts/LTN0.PGF", true},
      {"flash0://FONT/./../font//ltn0.pgf", PathUse::Read, "~/fonts/LTN0.PGF", true},
      // A backslash is part of a name here, as on the card: it separates nothing.
      {"ms0:\\..\\escape.txt", PathUse::Read, "~/home/card/\\..\\escape.txt", false},
      // Names without a device are this machine's own, and .. means what it means here.
      {"../escape.txt", PathUse::Read, "../escape.txt", true},
      {"~/game/../home/escape.txt", PathUse::Read, "~/game/../home/escape.txt", true},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    if (name.rfind("~", 0) == 0) name = top + name.substr(1);
    SCOPED_TRACE(name);
    ResolvedPath got = resolve(name, c.use);
    std::string want = c.path;
    if (want.rfind("~", 0) == 0) want = top + want.substr(1);
    EXPECT_EQ(got.path, want);
    EXPECT_EQ(got.found, c.found);
  }
}

// Kept folder listings against changes made behind their back. A folder's time is set an hour
// back before the listing is read, as a game's folder copied earlier has it: a listing of a
// folder changed a moment ago is not kept, which would let these pass with no listing kept at all.
class KeptListings : public GamePaths {
 protected:
  // A different time for every call, so that no listing kept by an earlier test (whose folder's
  // inode number may come back) is taken for one of these.
  timespec age(const std::string& folder) {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    static long tick = 0;
    timespec then = {now.tv_sec - 3600, ++tick % 1000000000};
    setTime(folder, then);
    return then;
  }
  void setTime(const std::string& folder, const timespec& when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0) << folder;
  }
  void expectResolves(const std::string& name, const char* path, bool found) {
    SCOPED_TRACE(name);
    ResolvedPath got = resolve(name);
    EXPECT_EQ(got.path, path);
    EXPECT_EQ(got.found, found);
  }
};

TEST_F(KeptListings, ChangesMadeBehindTheirBackAreSeen) {
  struct Change {
    const char* what;
    std::function<void()> make;
    const char* name;
    const char* path;
    bool found;
  };
  const Change changes[] = {
      {"a file made", [&] { dir.write("game/pics/Villain.png", "x"); }, "pics/VILLAIN.PNG", "pics/Villain.png", true},
      {"a file removed", [&] { fs::remove(dir.path / "game/pics/Villain.png"); }, "pics/villain.png",
       "pics/villain.png", false},
      {"a file renamed", [&] { fs::rename(dir.path / "game/pics/Hero.PNG", dir.path / "game/pics/Sidekick.Png"); },
       "pics/SIDEKICK.png", "pics/Sidekick.Png", true},
      {"the old name after a rename", [&] { fs::rename(dir.path / "game/pics/Sidekick.Png", dir.path / "game/pics/Hero.PNG"); },
       "pics/sidekick.png", "pics/sidekick.png", false},
      {"a folder made", [&] { fs::create_directory(dir.path / "game/pics/Tiles"); }, "pics/TILES", "pics/Tiles", true},
      {"a variant that sorts first", [&] { dir.write("game/pics/HERO.png", "x"); }, "pics/hero.png", "pics/HERO.png", true},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    age("pics");
    resolve("pics/hero.png");
    resolve(change.name);
    change.make();
    expectResolves(change.name, change.path, change.found);
  }
}

TEST_F(KeptListings, FolderTimesAreComparedToTheNanosecond) {
  const timespec then = age("pics");
  expectResolves("pics/hero.png", "pics/Hero.PNG", true);
  dir.write("game/pics/Villain.png", "x");
  setTime("pics", {then.tv_sec, then.tv_nsec + 1});
  expectResolves("pics/villain.png", "pics/Villain.png", true);

  // A change that leaves the time as it was is the one change a kept listing cannot see, unless
  // whoever made it says so.
  dir.write("game/pics/Sidekick.png", "x");
  setTime("pics", {then.tv_sec, then.tv_nsec + 1});
  expectResolves("pics/sidekick.png", "pics/sidekick.png", false);
  forgetFolderListings("pics/Sidekick.png");
  expectResolves("pics/sidekick.png", "pics/Sidekick.png", true);

  // A folder changed a moment ago, on a file system whose clock ticks coarsely: a change in the
  // same tick leaves the time as it was, so such a listing must not be kept.
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  setTime("pics", now);
  expectResolves("pics/hero.png", "pics/Hero.PNG", true);
  dir.write("game/pics/Minion.png", "x");
  setTime("pics", now);
  expectResolves("pics/minion.png", "pics/Minion.png", true);
}

TEST_F(KeptListings, TheRuntimesOwnChangesAreSeenWhateverTheFolderTime) {
  // As a file system that does not move a folder's time would leave it.
  const timespec then = age("pics");
  expectResolves("pics/new.png", "pics/new.png", false);
  ResolvedPath made = resolve("PICS/New.png", PathUse::Create);
  ASSERT_TRUE(made.found);
  dir.write("game/" + made.path, "x");
  setTime("pics", then);
  expectResolves("pics/NEW.PNG", "pics/New.png", true);

  const timespec later = age("pics");
  expectResolves("pics/sub", "pics/sub", false);
  ASSERT_TRUE(makeFolders("pics/Sub/Deeper"));
  setTime("pics", later);
  expectResolves("PICS/SUB/deeper", "pics/Sub/Deeper", true);

  // A removed variant is never chosen over one still there.
  const timespec dupTime = age("dup");
  expectResolves("dup/data.txt", "dup/DATA.txt", true);
  fs::remove(dir.path / "game/dup/DATA.txt");
  setTime("dup", dupTime);
  expectResolves("dup/data.txt", "dup/Data.txt", true);
}

TEST_F(KeptListings, AListingBelongsToItsFolderNotToItsName) {
  // The same relative name in another current directory is another folder.
  fs::create_directories(dir.path / "other/pics");
  dir.write("other/pics/Other.PNG", "x");
  // Unpacked from one archive, both folders have the same time.
  setTime((dir.path / "other/pics").string(), age("pics"));
  expectResolves("pics/hero.png", "pics/Hero.PNG", true);
  fs::current_path(dir.path / "other");
  expectResolves("pics/other.png", "pics/Other.PNG", true);
  expectResolves("pics/hero.png", "pics/hero.png", false);
}

TEST_F(KeptListings, ManyFoldersStayCorrectPastWhatIsKept) {
  // More folders than the listings kept, each looked up twice in turn, and one large folder.
  for (int i = 0; i < 100; ++i) {
    const std::string folder = "many/F" + std::to_string(i);
    fs::create_directories(folder);
    dir.write("game/" + folder + "/Item.DAT", "x");
    age(folder);
  }
  fs::create_directories("large");
  for (int i = 0; i < 3000; ++i) {
    const int fd = open(("large/Name" + std::to_string(i) + ".Dat").c_str(), O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  age("large");
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 100; ++i) {
      const std::string folder = "many/f" + std::to_string(i);
      ResolvedPath got = resolve(folder + "/item.dat");
      ASSERT_TRUE(got.found) << folder;
      EXPECT_EQ(got.path, "many/F" + std::to_string(i) + "/Item.DAT");
    }
    expectResolves("large/NAME2999.DAT", "large/Name2999.Dat", true);
    expectResolves("large/name3000.dat", "large/name3000.dat", false);
  }
}

TEST_F(GamePaths, SeveralVariantsAreNotedOnceEach) {
  ResolvedPath got = resolve("DUP/data.txt");
  EXPECT_EQ(got.path, "dup/DATA.txt");
  ASSERT_EQ(got.notes.size(), 1u);
  EXPECT_EQ(got.notes[0], "\"data.txt\" in \"dup\" matches \"DATA.txt\", \"Data.txt\", \"data.TXT\" without "
                          "regard to letter case; using \"DATA.txt\"");
  EXPECT_TRUE(resolve("dup/Data.txt").notes.empty()) << "an exact match has nothing to note";
  EXPECT_TRUE(resolve("pics/hero.png").notes.empty()) << "one variant has nothing to note";
}

TEST_F(GamePaths, CardFolderIsMadeByTheFirstWrite) {
  const std::string card = roots.cardFolder;
  ResolvedPath read = resolve("ms0:/save.dat");
  EXPECT_FALSE(read.found);
  EXPECT_FALSE(fs::exists(card)) << "reading makes nothing";

  ResolvedPath write = resolve("ms0:/save.dat", PathUse::Create);
  EXPECT_TRUE(write.found);
  EXPECT_EQ(write.path, card + "/save.dat");
  EXPECT_TRUE(fs::is_directory(card));

  fs::create_directories(card + "/PSP/SAVEDATA");
  EXPECT_EQ(resolve("ms0:/psp/savedata", PathUse::Read).path, card + "/PSP/SAVEDATA");
  EXPECT_EQ(resolve("ms0:/PSP/GAME", PathUse::Read).path, card + "/PSP/GAME") << "two components name no game";
}

TEST_F(GamePaths, UnsetRootsAndOverlongNamesFailAsMissing) {
  roots = GamePathRoots{};
  for (const char* name : {"ms0:/save.dat", "ms0:/PSP/GAME/x/pics/hero.png", "flash0:/font/ltn0.pgf"}) {
    SCOPED_TRACE(name);
    ResolvedPath got = resolve(name, PathUse::Create);
    EXPECT_FALSE(got.found);
    EXPECT_EQ(got.path, name);
  }
  std::string overlong(kMaxGamePathLength + 1, 'a');
  ResolvedPath got = resolve(overlong);
  EXPECT_FALSE(got.found);
  EXPECT_EQ(got.path, overlong);

  // A short name whose game folder makes the result too long.
  roots.gameFolder = "/" + std::string(kMaxGamePathLength, 'g');
  got = resolve("ms0:/PSP/GAME/x/pics/hero.png");
  EXPECT_FALSE(got.found);
  EXPECT_EQ(got.path, "ms0:/PSP/GAME/x/pics/hero.png");
}

TEST_F(GamePaths, FoldersAreMadeAndListedInNameOrder) {
  EXPECT_TRUE(makeFolders((dir.path / "a/b/c").string()));
  EXPECT_TRUE(makeFolders((dir.path / "a/b/c").string())) << "an existing folder is fine";
  EXPECT_FALSE(makeFolders((dir.path / "game/DIR/sub").string())) << "a file in the way";

  dir.write("game/dup/big", std::string(1000, 'b'));
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(listFolder("dup", &entries));
  std::vector<std::string> names;
  for (const FolderEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DATA.txt", "Data.txt", "big", "data.TXT"}));
  EXPECT_EQ(entries[2].size, 1000);
  EXPECT_FALSE(entries[2].directory);

  ASSERT_TRUE(listFolder(".", &entries));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[1].name, "Dir");
  EXPECT_TRUE(entries[1].directory);
  EXPECT_EQ(entries[1].size, 0);
  EXPECT_FALSE(listFolder("absent", &entries));
  EXPECT_FALSE(listFolder("DIR", &entries)) << "a file is no folder";
}

// What the compatibility mode maps, as the resolver reads the names: the hint and IntraFont.load
// ask these instead of spelling the devices again.
TEST(DeviceNames, MappedAndFontNamesFollowTheResolver) {
  struct Case {
    const char* name;
    bool mapped, font;
  } cases[] = {
      {"ms0:/PSP/GAME/MYGAME/title.png", true, false},
      {"MS0:/save.dat", true, false},
      {"/psp/game/x/pics/a.png", true, false},
      {"flash0:/font/ltn0.pgf", true, true},
      {"Flash0:/FONT/ltn0.pgf", true, true},
      {"flash0:/kd/../font/ltn0.pgf", true, true},
      {"flash0:/kd/module.prx", false, false},
      {"flash0:/font/../../etc/hostname", false, false},
      {"c:/windows/font.ttf", false, false},
      {"/home/player/font/ltn0.pgf", false, false},
      {"font/ltn0.pgf", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isMappedDeviceName(c.name), c.mapped);
    EXPECT_EQ(isConsoleFontName(c.name), c.font);
  }
}

TEST(CardFolder, FollowsXdgDataHomeThenHome) {
  struct {
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {{"/x/data", "/home/u", "/x/data/morvane/card"},
               {"/x/data/", "/home/u", "/x/data/morvane/card"},
               {"relative", "/home/u", "/home/u/.local/share/morvane/card"},
               {"", "/home/u", "/home/u/.local/share/morvane/card"},
               {nullptr, "/home/u", "/home/u/.local/share/morvane/card"},
               {nullptr, nullptr, ""},
               {nullptr, "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(defaultCardFolder(c.xdg, c.home), c.folder);
  }
}

}  // namespace
