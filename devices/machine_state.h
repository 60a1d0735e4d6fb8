// What the console's System functions report about the machine, read from Linux's own files.
#pragma once
#include <cstdint>
#include <string>

struct PowerState {
  bool hasBattery = false;
  int32_t batteryPercent = 100;  // 0 to 100; 100 without a battery
  bool powerOnline = true;       // on mains (or USB) power; true without a battery
  bool charging = false;         // the battery says it is charging
};

// From a power_supply folder (/sys/class/power_supply): the first battery in name order and
// whether a mains or USB supply is online. Nothing readable there: no battery, on mains power.
PowerState readPowerState(const std::string& powerSupplyFolder);

// MemAvailable of a meminfo file (/proc/meminfo) in bytes; -1 when the file or the line is missing.
int64_t readAvailableMemory(const char* meminfoPath);

// Bytes an unprivileged user may still write on the file system that holds the path, or its
// nearest existing folder above when the path does not exist yet; -1 when none can be asked.
int64_t freeSpaceAt(const std::string& path);
