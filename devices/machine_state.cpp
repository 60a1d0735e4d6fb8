// Battery, memory and disk figures for games that ask the console about them.
#include "devices/machine_state.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/game_paths.h"

namespace {

// The first line of a small text file without its line end; empty when it cannot be read.
// sysfs attributes are one short line; a longer one is cut, never overrun.
std::string firstLine(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return std::string();
  char line[128];
  // An empty file makes fgets return null, which gives the same empty string as a file that cannot
  // be opened.
  std::string text = std::fgets(line, sizeof line, file) ? line : "";
  std::fclose(file);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The whole text must be a number: "85" passes, "85%" and an empty text do not. A failed parse may
// still have written to value, so callers test the result first.
bool parseInteger(const std::string& text, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtoll(text.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

PowerState readPowerState(const std::string& powerSupplyFolder) {
  PowerState state;
  std::vector<FolderEntry> supplies;
  if (!listFolder(powerSupplyFolder, &supplies)) return state;
  // Kept apart because a supply that is listed but offline means running on battery, while no
  // listed supply leaves the question to the battery's status.
  bool sawExternalSupply = false, externalOnline = false;
  std::string batteryStatus;
  for (const FolderEntry& supply : supplies) {
    const std::string folder = powerSupplyFolder + "/" + supply.name;
    const std::string type = firstLine(folder + "/type");
    long long value = 0;
    if (type == "Battery") {
      // Some machines list a battery slot with nothing in it.
      if (parseInteger(firstLine(folder + "/present"), &value) && value == 0) continue;
      // The first battery that is present wins. A slot without a readable "present" file counts as
      // present.
      if (state.hasBattery) continue;
      state.hasBattery = true;
      // An unreadable capacity leaves the default of 100.
      if (parseInteger(firstLine(folder + "/capacity"), &value)) {
        state.batteryPercent = static_cast<int32_t>(value < 0 ? 0 : value > 100 ? 100 : value);
      }
      batteryStatus = firstLine(folder + "/status");
      state.charging = batteryStatus == "Charging";
    } else if (type == "Mains" || type.rfind("USB", 0) == 0) {
      // The prefix test above also takes longer types such as "USB_C". One online supply is
      // enough; a later offline one does not undo it.
      sawExternalSupply = true;
      if (parseInteger(firstLine(folder + "/online"), &value) && value != 0) externalOnline = true;
    }
  }
  if (sawExternalSupply) {
    state.powerOnline = externalOnline;
  } else if (state.hasBattery) {
    // "Discharging", or a status that cannot be read, counts as off mains power.
    state.powerOnline = batteryStatus == "Charging" || batteryStatus == "Full" || batteryStatus == "Not charging";
  }
  return state;
}

int64_t readAvailableMemory(const char* meminfoPath) {
  FILE* file = std::fopen(meminfoPath, "r");
  if (!file) return -1;
  char line[256];
  int64_t bytes = -1;
  // A line over 255 characters arrives in pieces, and only a piece that begins a line may match
  // the label.
  bool lineStart = true;
  while (std::fgets(line, sizeof line, file)) {
    const bool wanted = lineStart && std::strncmp(line, "MemAvailable:", 13) == 0;
    lineStart = std::strchr(line, '\n') != nullptr;
    if (!wanted) continue;
    char* end = nullptr;
    long long kilobytes = std::strtoll(line + 13, &end, 10);
    // Kilobytes to bytes: 2048 becomes 2097152. The upper bound keeps the shift from overflowing;
    // a label with no number after it leaves -1.
    if (end != line + 13 && kilobytes >= 0 && kilobytes < (INT64_MAX >> 10)) bytes = static_cast<int64_t>(kilobytes) << 10;
    break;
  }
  std::fclose(file);
  return bytes;
}

int64_t freeSpaceAt(const std::string& path) {
  std::string place = path.empty() ? "." : path;
  for (;;) {
    struct statvfs info;
    if (statvfs(place.c_str(), &info) == 0) {
      return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
    }
    if (place == "/" || place == ".") return -1;
    size_t slash = place.find_last_of('/');
    // Goes up one folder at a time: "/a/b" is followed by "/a", then "/", and "saves/x" by
    // "saves", then ".". The case of slash 0 is separate because substr would give an empty path
    // there.
    place = slash == std::string::npos ? "." : slash == 0 ? "/" : place.substr(0, slash);
  }
}
