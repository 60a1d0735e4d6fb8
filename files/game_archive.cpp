// Zip archives of games through libzip. Nothing in an archive is trusted: every name, type, size
// and ratio is checked before a byte is written, the bytes written are counted against the
// claimed size as they come, and the install walks its folders one component at a time without
// following links, so neither a name nor a link already on disk can move a write elsewhere.
// Built without libzip, every archive fails to open and says why.
#include "files/game_archive.h"

const char kArchiveManifestName[] = ".morvane-archive";

#if MORVANE_HAVE_LIBZIP

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

const char kManifestHeader[] = "morvane archive 1";
// A manifest of kMaxArchiveEntries names at the longest, with room to spare.
constexpr size_t kMaxManifestBytes = size_t{16} << 20;
// The most of a name that a message shows.
constexpr size_t kShownNameBytes = 200;

// An open descriptor, closed when it goes: the install opens many and leaves on any failure.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int opened) : fd(opened) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd >= 0) close(fd);
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// A name as a message shows it: a control character would break the line, and a name can be long.
std::string shown(std::string_view name) {
  std::string text(name.substr(0, kShownNameBytes));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  if (name.size() > kShownNameBytes) text += "...";
  return text;
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool fail(GameArchive* archive, std::string reason) {
  archive->error = std::move(reason);
  return false;
}

bool failEntry(GameArchive* archive, std::string_view name, const char* what) {
  return fail(archive, "entry '" + shown(name) + "' " + what);
}

bool failSystem(GameArchive* archive, const char* doing, const std::string& path) {
  return fail(archive, std::string("cannot ") + doing + " " + shown(path) + ": " + std::strerror(errno));
}

// The components of an entry's name, '.' and empty ones dropped, or why the name is refused. A
// backslash counts as '/', as archives made on Windows use it.
const char* splitEntryName(std::string_view raw, std::vector<std::string>* parts) {
  parts->clear();
  if (raw.size() > kMaxArchiveNameBytes) return "has a name longer than 1024 bytes";
  for (char c : raw) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "has a control character in its name";
  }
  if (!raw.empty() && (raw[0] == '/' || raw[0] == '\\')) return "has an absolute name";
  for (size_t start = 0; start <= raw.size();) {
    size_t end = raw.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = raw.size();
    const std::string_view part = raw.substr(start, end - start);
    start = end + 1;
    if (part == "..") return "climbs out of its folder with '..'";
    if (parts->empty() && part.size() >= 2 && std::isalpha(static_cast<unsigned char>(part[0])) && part[1] == ':') {
      return "names a drive";
    }
    if (part.size() > kMaxArchiveComponentBytes) return "has a name component longer than 255 bytes";
    if (!part.empty() && part != ".") parts->emplace_back(part);
  }
  return nullptr;
}

std::string joinParts(const std::vector<std::string>& parts, size_t count) {
  std::string name;
  for (size_t i = 0; i < count; ++i) name += (i ? "/" : "") + parts[i];
  return name;
}

std::vector<std::string> splitInstalledName(const std::string& name) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Why an entry's type is refused, from the file type that Unix-made archives keep in the high half
// of the external attributes; null for a file or folder. *folder is set for a folder.
const char* entryType(zip_t* zip, uint64_t index, bool* folder) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) return nullptr;
  if (system != ZIP_OPSYS_UNIX && system != ZIP_OPSYS_OS_X) return nullptr;
  const unsigned type = (attributes >> 16) & S_IFMT;
  if (type == S_IFLNK) return "is a symbolic link";
  if (type == S_IFDIR) *folder = true;
  if (type != 0 && type != S_IFREG && type != S_IFDIR) return "is a special file, neither a file nor a folder";
  return nullptr;
}

struct ListedEntry {
  std::vector<std::string> parts;
  ArchiveEntry entry;
};

// Why one entry is refused; null when it may be installed. Fills *listed.
const char* checkEntry(zip_t* zip, uint64_t index, const zip_stat_t& stat, ListedEntry* listed) {
  const std::string_view raw = stat.name;
  if (const char* why = splitEntryName(raw, &listed->parts)) return why;
  bool folder = !raw.empty() && (raw.back() == '/' || raw.back() == '\\');
  if (const char* why = entryType(zip, index, &folder)) return why;
  if (stat.encryption_method != ZIP_EM_NONE) return "is encrypted";
  if (stat.size > 0 && !zip_compression_method_supported(stat.comp_method, 0)) {
    return "is compressed with a method this build cannot read";
  }
  if (folder && stat.size > 0) return "is a folder that holds data";
  if (stat.size > kMaxArchiveEntryBytes) return "is larger than 256 MiB";
  if (stat.size > kRatioCheckedBytes && (stat.comp_size == 0 || stat.size / stat.comp_size >= kMaxArchiveRatio)) {
    return "is compressed more than 1000 to 1";
  }
  listed->entry.index = index;
  listed->entry.size = stat.size;
  listed->entry.crc = stat.crc;
  listed->entry.folder = folder;
  return nullptr;
}

// One name for each file and folder once letter case is ignored, and no name both a file and a
// folder: the card ignores letter case, so either would make one of the two unreachable, or a
// write of one land in the other.
bool checkNamesApart(GameArchive* archive, const std::vector<ListedEntry>& listed) {
  struct Seen {
    std::string exact;
    bool folder;
  };
  std::unordered_map<std::string, Seen> seen;
  for (const ListedEntry& item : listed) {
    for (size_t count = 1; count <= item.parts.size(); ++count) {
      const std::string name = joinParts(item.parts, count);
      const bool folder = count < item.parts.size() || item.entry.folder;
      const auto [at, added] = seen.try_emplace(lowerCase(name), Seen{name, folder});
      if (added) continue;
      if (at->second.exact != name) {
        return fail(archive, "entries '" + shown(at->second.exact) + "' and '" + shown(name) +
                                 "' differ only in letter case");
      }
      if (at->second.folder != folder) return failEntry(archive, name, "is both a file and a folder");
      if (!folder) return failEntry(archive, name, "is in the archive twice");
    }
  }
  return true;
}

bool listEntries(GameArchive* archive) {
  zip_t* zip = archive->handle;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count < 0) return fail(archive, "cannot list its entries");
  if (count > kMaxArchiveEntries) return fail(archive, "more than 10000 entries");
  std::vector<ListedEntry> listed;
  std::unordered_set<std::string> rawNames;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const uint64_t index = static_cast<uint64_t>(i);
    zip_stat_t stat;
    zip_stat_init(&stat);
    constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                     ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat_index(zip, index, 0, &stat) != 0 || (stat.valid & kNeeded) != kNeeded || !stat.name) {
      return fail(archive, "cannot read entry " + std::to_string(index + 1) + ": " + zip_strerror(zip));
    }
    if (!rawNames.emplace(stat.name).second) return fail(archive, "two entries have the same name");
    ListedEntry item;
    if (const char* why = checkEntry(zip, index, stat, &item)) return failEntry(archive, stat.name, why);
    total += item.entry.size;  // each at most kMaxArchiveEntryBytes, so no overflow
    if (total > kMaxArchiveBytes) return fail(archive, "its entries hold more than 512 MiB in all");
    // A folder of only '.' components is the archive's own top; __MACOSX holds a Mac's file details.
    if (item.parts.empty() || item.parts[0] == "__MACOSX") continue;
    listed.push_back(std::move(item));
  }
  // A game zipped as its folder: everything inside one folder, and no file beside it.
  bool oneFolder = !listed.empty();
  for (const ListedEntry& item : listed) {
    if (item.parts[0] != listed[0].parts[0] || (item.parts.size() == 1 && !item.entry.folder)) oneFolder = false;
  }
  if (oneFolder) {
    for (ListedEntry& item : listed) item.parts.erase(item.parts.begin());
  }
  std::vector<ListedEntry> kept;
  for (ListedEntry& item : listed) {
    // The installed folder's record is the install's own.
    if (item.parts.empty() || lowerCase(item.parts[0]) == kArchiveManifestName) continue;
    kept.push_back(std::move(item));
  }
  if (!checkNamesApart(archive, kept)) return false;
  for (ListedEntry& item : kept) {
    item.entry.name = joinParts(item.parts, item.parts.size());
    archive->entries.push_back(std::move(item.entry));
  }
  return true;
}

bool failOpen(GameArchive* archive, zip_error_t* error) {
  return fail(archive, std::string("not a zip archive that can be read: ") + zip_error_strerror(error));
}

// A refused archive is closed at once: nothing can be installed from it.
bool listEntriesOrClose(GameArchive* archive) {
  if (listEntries(archive)) return true;
  zip_discard(archive->handle);
  archive->handle = nullptr;
  archive->entries.clear();
  return false;
}

// --- installing ---------------------------------------------------------------------------------

struct InstalledRecord {
  uint64_t size = 0;
  uint32_t crc = 0;
  bool operator==(const InstalledRecord&) const = default;
};

using Manifest = std::map<std::string, InstalledRecord>;

// Opens the folder that the first count parts name below root, making each missing one when make
// is set; never through a symbolic link. -1 with errno set when it cannot.
int openFolderPath(int root, const std::vector<std::string>& parts, size_t count, bool make) {
  Descriptor folder(openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (size_t i = 0; i < count && folder.fd >= 0; ++i) {
    const char* name = parts[i].c_str();
    int next = openat(folder.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && make) {
      if (mkdirat(folder.fd, name, 0755) != 0 && errno != EEXIST) return -1;
      next = openat(folder.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    folder = Descriptor(next);
  }
  return std::exchange(folder.fd, -1);
}

// Reads a whole file opened without following a link, at most limit bytes; false when it cannot
// be read, is no regular file or is longer.
bool readSmallFile(int folder, const char* name, size_t limit, std::string* text) {
  Descriptor file(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  if (file.fd < 0 || fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  text->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (text->size() + static_cast<size_t>(got) > limit) return false;
    text->append(buffer, static_cast<size_t>(got));
  }
}

bool parseUnsigned(std::string_view text, int base, uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  std::string digits(text);
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(digits.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || !std::isxdigit(static_cast<unsigned char>(digits[0]))) return false;
  *value = parsed;
  return true;
}

// The records of the last install: "SIZE CRC NAME" lines under the header. A damaged line is
// skipped: its file is then not known as installed, and is kept.
Manifest readManifest(int folder) {
  Manifest manifest;
  std::string text;
  if (!readSmallFile(folder, kArchiveManifestName, kMaxManifestBytes, &text)) return manifest;
  std::string_view rest = text;
  bool header = true;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (header) {
      if (line != kManifestHeader) return manifest;
      header = false;
      continue;
    }
    const size_t space = line.find(' ');
    const size_t second = space == std::string_view::npos ? space : line.find(' ', space + 1);
    uint64_t size = 0, crc = 0;
    if (second == std::string_view::npos || !parseUnsigned(line.substr(0, space), 10, &size) ||
        !parseUnsigned(line.substr(space + 1, second - space - 1), 16, &crc) || crc > UINT32_MAX ||
        second + 1 >= line.size()) {
      continue;
    }
    manifest[std::string(line.substr(second + 1))] = InstalledRecord{size, static_cast<uint32_t>(crc)};
  }
  return manifest;
}

bool writeAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

enum class OnDisk { Missing, Present, Blocked };

// Whether the entry's file is there: Blocked when something else stands in its way (a link, a
// folder, a file where one of its folders should be). Opens its folder into *folder when it is.
OnDisk findInstalled(int root, const std::string& name, Descriptor* folder, struct stat* info) {
  const std::vector<std::string> parts = splitInstalledName(name);
  *folder = Descriptor(openFolderPath(root, parts, parts.size() - 1, false));
  if (folder->fd < 0) return errno == ENOENT ? OnDisk::Missing : OnDisk::Blocked;
  if (fstatat(folder->fd, parts.back().c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? OnDisk::Missing : OnDisk::Blocked;
  }
  return S_ISREG(info->st_mode) ? OnDisk::Present : OnDisk::Blocked;
}

// Whether the file still holds what the record says was installed.
bool stillInstalled(int folder, const std::string& leaf, const struct stat& info, const InstalledRecord& record) {
  if (static_cast<uint64_t>(info.st_size) != record.size) return false;
  Descriptor file(openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.fd < 0) return false;
  uLong crc = crc32(0, nullptr, 0);
  uint64_t total = 0;
  unsigned char buffer[65536];
  for (;;) {
    const ssize_t got = read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
    if (total > record.size) return false;
    crc = crc32(crc, buffer, static_cast<uInt>(got));
  }
  return total == record.size && static_cast<uint32_t>(crc) == record.crc;
}

// Copies one entry into a new file of the staging folder, reading at most one byte past its claimed
// size, and checks that it held exactly that many bytes with the claimed CRC.
bool extractEntry(GameArchive* archive, const ArchiveEntry& entry, int stage, const std::string& staged,
                  const std::string& shownPath) {
  Descriptor out(openat(stage, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.fd < 0) return failSystem(archive, "write", shownPath);
  zip_file_t* in = zip_fopen_index(archive->handle, entry.index, 0);
  if (!in) return failEntry(archive, entry.name, (std::string("cannot be read: ") + zip_strerror(archive->handle)).c_str());
  uLong crc = crc32(0, nullptr, 0);
  uint64_t got = 0;
  std::vector<char> chunk(65536);
  char* const buffer = chunk.data();
  bool ok = true;
  while (ok) {
    const uint64_t want = std::min<uint64_t>(chunk.size(), entry.size - got + 1);
    const zip_int64_t read = zip_fread(in, buffer, want);
    if (read < 0) {
      ok = failEntry(archive, entry.name, (std::string("cannot be read: ") + zip_file_strerror(in)).c_str());
    } else if (read == 0) {
      break;
    } else if ((got += static_cast<uint64_t>(read)) > entry.size) {
      ok = failEntry(archive, entry.name, "holds more than the archive says");
    } else if (!writeAll(out.fd, buffer, static_cast<size_t>(read))) {
      ok = failSystem(archive, "write", shownPath);
    } else {
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(read));
    }
  }
  zip_fclose(in);
  if (!ok) return false;
  if (got < entry.size) return failEntry(archive, entry.name, "holds less than the archive says");
  if (static_cast<uint32_t>(crc) != entry.crc) return failEntry(archive, entry.name, "is damaged: its CRC does not match");
  const int fd = std::exchange(out.fd, -1);
  if (close(fd) != 0) return failSystem(archive, "write", shownPath);
  return true;
}

std::string manifestText(const Manifest& manifest) {
  std::string text = std::string(kManifestHeader) + "\n";
  char numbers[64];
  for (const auto& [name, record] : manifest) {
    std::snprintf(numbers, sizeof numbers, "%llu %08x ", static_cast<unsigned long long>(record.size),
                  static_cast<unsigned>(record.crc));
    text += numbers + name + "\n";
  }
  return text;
}

// The staging folder beside the target, and what is in it: removed with whatever is left in it.
struct Stage {
  Descriptor parent;
  std::string name;
  Descriptor folder;
  std::vector<std::string> files;
  ~Stage() {
    if (folder.fd < 0) return;
    for (const std::string& file : files) unlinkat(folder.fd, file.c_str(), 0);
    unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR);
  }
};

bool makeStage(GameArchive* archive, const std::string& parentPath, const std::string& base, Stage* stage) {
  std::string pattern = parentPath + "/." + base + ".installing-XXXXXX";
  if (!mkdtemp(pattern.data())) return failSystem(archive, "write into", parentPath);
  stage->name = pattern.substr(parentPath.size() + 1);
  stage->folder = Descriptor(openat(stage->parent.fd, stage->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (stage->folder.fd < 0) {
    unlinkat(stage->parent.fd, stage->name.c_str(), AT_REMOVEDIR);
    return failSystem(archive, "write into", parentPath);
  }
  return true;
}

struct Planned {
  const ArchiveEntry* entry;
  std::string staged;
};

}  // namespace

bool gameArchivesSupported() { return true; }

// Without libzip's check that each local header repeats its central one: that check refuses
// valid archives whose entries give their sizes after the data (general-purpose bit 3) but keep
// some of them in the local header too, as libarchive (cmake -E tar) does, and zip64 archives
// whose central header needs an older version than the local one, as Info-ZIP's zip -fz writes.
// Nothing here reads a local header's names or sizes: names, sizes, CRCs and methods all come
// from the central directory, libzip reads no more compressed bytes than it claims, and each entry
// is counted against its claimed size and CRC as it is extracted. The one refusal that check also
// made, two entries of one name, is listEntries' own.
constexpr int kOpenFlags = ZIP_RDONLY;

bool openGameArchive(const char* path, GameArchive* archive) {
  closeGameArchive(archive);
  struct stat info;
  if (stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
    return fail(archive, "not a zip archive that can be read: the file is empty");
  }
  int code = 0;
  archive->handle = zip_open(path, kOpenFlags, &code);
  if (!archive->handle) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    failOpen(archive, &error);
    zip_error_fini(&error);
    return false;
  }
  return listEntriesOrClose(archive);
}

bool openGameArchiveBytes(const uint8_t* bytes, size_t size, GameArchive* archive) {
  closeGameArchive(archive);
  // libzip takes no bytes for an archive with no entries.
  if (size == 0) return fail(archive, "not a zip archive that can be read: the file is empty");
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
  if (source) {
    archive->handle = zip_open_from_source(source, kOpenFlags, &error);
    if (!archive->handle) zip_source_free(source);
  }
  if (!archive->handle) {
    failOpen(archive, &error);
    zip_error_fini(&error);
    return false;
  }
  zip_error_fini(&error);
  return listEntriesOrClose(archive);
}

void closeGameArchive(GameArchive* archive) {
  if (archive->handle) zip_discard(archive->handle);
  archive->handle = nullptr;
  archive->entries.clear();
}

bool installGameArchive(GameArchive* archive, const std::string& folder, ArchiveInstall* report) {
  *report = ArchiveInstall();
  if (!archive->handle) return fail(archive, "no archive is open");
  const size_t slash = folder.find_last_of('/');
  const std::string parentPath = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const std::string base = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return fail(archive, "cannot install into " + shown(folder));
  Stage stage;
  stage.parent = Descriptor(open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (stage.parent.fd < 0) return failSystem(archive, "open", parentPath);
  Descriptor target(openat(stage.parent.fd, base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (target.fd < 0 && errno != ENOENT) return failSystem(archive, "install into", folder);
  report->created = target.fd < 0;

  // What to write: nothing is written yet.
  const Manifest installed = report->created ? Manifest() : readManifest(target.fd);
  Manifest records;
  std::vector<Planned> planned;
  for (const ArchiveEntry& entry : archive->entries) {
    if (entry.folder) continue;
    const InstalledRecord now{entry.size, entry.crc};
    const auto before = installed.find(entry.name);
    bool write = report->created;
    if (!report->created) {
      Descriptor at;
      struct stat info;
      const OnDisk state = findInstalled(target.fd, entry.name, &at, &info);
      const std::string leaf = splitInstalledName(entry.name).back();
      write = state == OnDisk::Missing ||
              (state == OnDisk::Present && before != installed.end() && before->second != now &&
               stillInstalled(at.fd, leaf, info, before->second));
      // The game changed the file, or something of its own stands where it would go.
      if (!write && (before == installed.end() || before->second != now)) ++report->kept;
    }
    if (write) {
      planned.push_back({&entry, std::to_string(planned.size())});
      records[entry.name] = now;
    } else if (before != installed.end()) {
      records[entry.name] = before->second;
    }
  }
  // Folders that are missing; one that something else stands in the way of is left to it.
  std::vector<const ArchiveEntry*> folders;
  for (const ArchiveEntry& entry : archive->entries) {
    if (!entry.folder) continue;
    const std::vector<std::string> parts = splitInstalledName(entry.name);
    Descriptor there(report->created ? -1 : openFolderPath(target.fd, parts, parts.size(), false));
    if (report->created || (there.fd < 0 && errno == ENOENT)) folders.push_back(&entry);
  }
  if (!report->created && planned.empty() && folders.empty() && records == installed) return true;

  // Every file into the staging folder, each checked; a failure leaves the game's folder as it was.
  if (!makeStage(archive, parentPath, base, &stage)) return false;
  for (const Planned& plan : planned) {
    stage.files.push_back(plan.staged);
    if (!extractEntry(archive, *plan.entry, stage.folder.fd, plan.staged, folder + "/" + plan.entry->name)) return false;
  }
  stage.files.push_back("manifest");
  const std::string text = manifestText(records);
  {
    Descriptor out(openat(stage.folder.fd, "manifest", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.fd < 0 || !writeAll(out.fd, text.data(), text.size())) {
      return failSystem(archive, "write", folder + "/" + kArchiveManifestName);
    }
  }

  // Then into place, one rename each.
  if (report->created) {
    if (mkdirat(stage.parent.fd, base.c_str(), 0755) != 0 && errno != EEXIST) return failSystem(archive, "make", folder);
    target = Descriptor(openat(stage.parent.fd, base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (target.fd < 0) return failSystem(archive, "install into", folder);
  }
  for (const ArchiveEntry* entry : folders) {
    const std::vector<std::string> parts = splitInstalledName(entry->name);
    Descriptor made(openFolderPath(target.fd, parts, parts.size(), true));
    if (made.fd < 0) return failSystem(archive, "make", folder + "/" + entry->name);
  }
  for (const Planned& plan : planned) {
    const std::vector<std::string> parts = splitInstalledName(plan.entry->name);
    Descriptor at(openFolderPath(target.fd, parts, parts.size() - 1, true));
    if (at.fd < 0 || renameat(stage.folder.fd, plan.staged.c_str(), at.fd, parts.back().c_str()) != 0) {
      return failSystem(archive, "write", folder + "/" + plan.entry->name);
    }
    ++report->written;
  }
  if (renameat(stage.folder.fd, "manifest", target.fd, kArchiveManifestName) != 0) {
    return failSystem(archive, "write", folder + "/" + kArchiveManifestName);
  }
  return true;
}

#else

namespace {
const char kNoLibzip[] = "this build cannot read zip archives: it was built without libzip";
}  // namespace

bool gameArchivesSupported() { return false; }

bool openGameArchive(const char*, GameArchive* archive) {
  archive->error = kNoLibzip;
  return false;
}

bool openGameArchiveBytes(const uint8_t*, size_t, GameArchive* archive) {
  archive->error = kNoLibzip;
  return false;
}

void closeGameArchive(GameArchive* archive) { archive->entries.clear(); }

bool installGameArchive(GameArchive* archive, const std::string&, ArchiveInstall* report) {
  *report = ArchiveInstall();
  archive->error = kNoLibzip;
  return false;
}

#endif
