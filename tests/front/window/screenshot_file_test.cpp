// Where screenshots go when the game's folder cannot be written.
#include <gtest/gtest.h>

#include <string>

#include "front/window/screenshot_file.h"

// Checks how the folder is chosen from two strings: an absolute pictures folder wins, then an
// absolute home with Pictures added, and with neither the result is empty.
TEST(FallbackScreenshotFolder, PicturesFolderThenHomeOnlyAbsolutePaths) {
  struct Case {
    const char* name;
    const char* picturesDir;
    const char* home;
    std::string folder;
  } cases[] = {
      {"the pictures folder named", "/data/pics", "/home/ann", "/data/pics/Morvane"},
      {"trailing slashes dropped", "/data/pics//", "/home/ann", "/data/pics/Morvane"},
      {"not named: in home", nullptr, "/home/ann", "/home/ann/Pictures/Morvane"},
      {"named empty: in home", "", "/home/ann/", "/home/ann/Pictures/Morvane"},
      {"a relative name is not a place", "Pictures", "/home/ann", "/home/ann/Pictures/Morvane"},
      {"the root as home", nullptr, "/", "/Pictures/Morvane"},
      {"no home", nullptr, nullptr, ""},
      {"a relative home", nullptr, "ann", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Slashes at the end are dropped before the rest is added, so "/" as home gives
    // "/Pictures/Morvane" with a single slash in front.
    EXPECT_EQ(fallbackScreenshotFolder(c.picturesDir, c.home), c.folder);
  }
}
