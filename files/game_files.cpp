// File actions on the names games give, kept inside the folders a device name stands for.
#include "files/game_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The canonical form of an existing folder, or empty with errno set.
std::string canonicalFolder(const std::string& folder) {
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return std::string();
  std::string result = real;
  std::free(real);
  return result;
}

bool inside(const std::string& folder, const std::string& root) {
  if (root.empty() || folder.size() < root.size() || folder.compare(0, root.size(), root) != 0) return false;
  return folder.size() == root.size() || root.back() == '/' || folder[root.size()] == '/';
}

// 0 when the name is no device name, or when the entry it resolved to lies in the game's folder or
// the card folder (the folder holding it is compared, symbolic links followed, so the last part
// itself may be missing or be a link, which the actions touch rather than follow).
int checkReach(const GamePathRoots& roots, GameFileName name) {
  if (!isDeviceName(name.given)) return 0;
  const std::string path = name.path;
  const size_t slash = path.find_last_of('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  // The folders themselves are not theirs to remove or replace.
  if (last.empty() || last == "." || last == "..") return kOutsideGameFolders;
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string real = canonicalFolder(folder);
  if (real.empty()) return errno != 0 ? errno : ENOENT;
  for (const std::string* root : {&roots.gameFolder, &roots.cardFolder}) {
    if (root->empty()) continue;
    if (inside(real, canonicalFolder(*root))) return 0;
  }
  return kOutsideGameFolders;
}

int checkReach(const GamePathRoots& roots, GameFileName a, GameFileName b) {
  const int reason = checkReach(roots, a);
  return reason != 0 ? reason : checkReach(roots, b);
}

bool writeAll(int file, const char* bytes, ssize_t count) {
  while (count > 0) {
    const ssize_t written = write(file, bytes, static_cast<size_t>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

// The copy itself, names already checked.
int copyContents(const char* from, const char* to, bool targetByDevice) {
  const int source = open(from, O_RDONLY | O_CLOEXEC);
  if (source < 0) return errno;
  struct stat sourceInfo, targetInfo;
  const int statReason = fstat(source, &sourceInfo) != 0 ? errno : S_ISDIR(sourceInfo.st_mode) ? EISDIR : 0;
  if (statReason != 0) {
    close(source);
    return statReason;
  }
  // Opening the target truncates it: were it the source, the file would be lost.
  if (stat(to, &targetInfo) == 0 && targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) {
    close(source);
    return kSameFile;
  }
  // A link in the game's folder must not carry a device name's write outside it.
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (targetByDevice ? O_NOFOLLOW : 0);
  const int target = open(to, flags, 0666);
  if (target < 0) {
    const int reason = errno;
    close(source);
    return reason;
  }
  char buffer[16384];
  int reason = 0;
  for (;;) {
    const ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || (got > 0 && !writeAll(target, buffer, got))) {
      reason = errno != 0 ? errno : EIO;
      break;
    }
    if (got == 0) break;
  }
  close(source);
  if (close(target) != 0 && reason == 0) reason = errno;
  if (reason != 0) unlink(to);
  return reason;
}

}  // namespace

int removeGameFile(const GamePathRoots& roots, GameFileName file) {
  const int reason = checkReach(roots, file);
  if (reason != 0) return reason;
  const int result = unlink(file.path) == 0 ? 0 : errno;
  forgetFolderListings(file.path);
  return result;
}

int removeGameFolder(const GamePathRoots& roots, GameFileName folder) {
  const int reason = checkReach(roots, folder);
  if (reason != 0) return reason;
  const int result = rmdir(folder.path) == 0 ? 0 : errno;
  forgetFolderListings(folder.path);
  return result;
}

int renameGameFile(const GamePathRoots& roots, GameFileName from, GameFileName to) {
  const int reason = checkReach(roots, from, to);
  if (reason != 0) return reason;
  // Not every file system moves a folder's time on a rename: the kept listings would go stale.
  forgetFolderListings(from.path);
  forgetFolderListings(to.path);
  if (rename(from.path, to.path) == 0) return 0;
  // The card folder and the game's folder may lie on different file systems.
  if (errno != EXDEV) return errno;
  const int copied = copyContents(from.path, to.path, isDeviceName(to.given));
  if (copied != 0) return copied;
  return unlink(from.path) == 0 ? 0 : errno;
}

int copyGameFile(const GamePathRoots& roots, GameFileName from, GameFileName to) {
  const int reason = checkReach(roots, from, to);
  if (reason != 0) return reason;
  forgetFolderListings(to.path);
  return copyContents(from.path, to.path, isDeviceName(to.given));
}

const char* describeGameFileFailure(int reason) {
  switch (reason) {
    case kOutsideGameFolders: return "outside the game's folder and the card folder";
    case kSameFile: return "the same file";
    default: return std::strerror(reason);
  }
}
