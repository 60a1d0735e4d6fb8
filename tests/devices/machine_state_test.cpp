// The machine figures that System reports, read from files laid out as Linux lays them out.
#include "devices/machine_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Builds small folders and files in a temporary directory and hands their paths to the readers, so
// the results do not depend on the machine running the test. Missing or unreadable input has a
// fixed answer: no battery at 100 percent for power, -1 for memory. The real system is asked only
// where a positive number is all that can be expected.
TEST(MachineState, PowerSuppliesAsSysfsListsThem) {
  struct Supply {
    const char* name;
    const char* type;
    // A row holds one attribute, so a battery with both capacity and status takes two rows of the
    // same name.
    const char* attribute;
    const char* value;
  };
  struct Case {
    const char* what;
    std::vector<Supply> supplies;
    // In the order hasBattery, batteryPercent, powerOnline, charging. The percentage stays within
    // 100 (a capacity of 140 gives 100) and is 100 when the capacity is absent or not a number.
    PowerState want;
  } cases[] = {
      {"no supplies: a desktop", {}, {false, 100, true}},
      {"battery on mains",
       {{"AC", "Mains", "online", "1"}, {"BAT0", "Battery", "capacity", "57"}},
       {true, 57, true}},
      {"battery alone, discharging",
       {{"BAT0", "Battery", "capacity", "12"}, {"BAT0", "Battery", "status", "Discharging"}},
       {true, 12, false}},
      {"battery alone, charging",
       {{"BAT0", "Battery", "capacity", "12"}, {"BAT0", "Battery", "status", "Charging"}},
       {true, 12, true, true}},
      {"battery on mains, full",
       {{"AC", "Mains", "online", "1"}, {"BAT0", "Battery", "status", "Full"}},
       {true, 100, true, false}},
      {"mains unplugged", {{"ADP1", "Mains", "online", "0"}, {"BAT1", "Battery", "capacity", "140"}}, {true, 100, false}},
      {"empty battery slot", {{"BAT0", "Battery", "present", "0"}}, {false, 100, true}},
      {"first battery in name order",
       {{"BAT1", "Battery", "capacity", "80"}, {"BAT0", "Battery", "capacity", "30"}},
       {true, 30, false}},
      {"unreadable capacity", {{"BAT0", "Battery", "capacity", "lots"}}, {true, 100, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, or the supplies of the case before would be listed too.
    TempDir dir;
    for (const Supply& s : c.supplies) {
      // Does not fail when the folder exists, which the second row of a battery relies on.
      fs::create_directories(dir.path / s.name);
      dir.write(std::string(s.name) + "/type", std::string(s.type) + "\n");
      dir.write(std::string(s.name) + "/" + s.attribute, std::string(s.value) + "\n");
    }
    PowerState got = readPowerState(dir.path.string());
    EXPECT_EQ(got.hasBattery, c.want.hasBattery);
    EXPECT_EQ(got.batteryPercent, c.want.batteryPercent);
    EXPECT_EQ(got.powerOnline, c.want.powerOnline);
    EXPECT_EQ(got.charging, c.want.charging);
  }
  // A folder that does not exist reads like one without supplies.
  PowerState none = readPowerState("/nonexistent/power_supply");
  EXPECT_FALSE(none.hasBattery);
  EXPECT_EQ(none.batteryPercent, 100);
}

TEST(MachineState, AvailableMemoryAndFreeSpace) {
  TempDir dir;
  // fgets reads 255 bytes at a time: the second piece of this line starts with the field name.
  std::string longLine = "Junk:" + std::string(250, ' ') + "MemAvailable: 5 kB\n";
  // The junk before the field name is 5 + 250 = 255 characters, exactly one piece. A reader that
  // took the second piece for a new line would return 5 * 1024 = 5120 instead of -1.
  struct {
    const char* what;
    std::string text;
    int64_t bytes;
  } cases[] = {
      {"usual", "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    2048 kB\n", 2048 * 1024},
      {"missing line", "MemTotal: 16000000 kB\n", -1},
      {"inside an overlong line", longLine, -1},
      {"no number", "MemAvailable: kB\n", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readAvailableMemory(dir.write("meminfo", c.text).c_str()), c.bytes);
  }
  EXPECT_EQ(readAvailableMemory(dir.file("absent").c_str()), -1);
  EXPECT_GT(readAvailableMemory("/proc/meminfo"), 0);

  // Other programs may write to the disk meanwhile, so no exact figure is compared.
  const int64_t here = freeSpaceAt(dir.path.string());
  EXPECT_GT(here, 0);
  // A path not made yet counts on the file system of its nearest existing folder.
  EXPECT_GT(freeSpaceAt((dir.path / "not/made/yet").string()), 0);
}

}  // namespace
