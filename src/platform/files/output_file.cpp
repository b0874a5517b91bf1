#include "platform/files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/files/temporary_files.h"

namespace guess {
namespace {

std::string Reason(int error) { return std::strerror(error); }

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kRandomLetters = 6;  // mkstemp's

// Where the kernel took a descriptor, as it names it.
std::string PathOfDescriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::vector<char> found(4096);
  const ssize_t length = readlink(link, found.data(), found.size() - 1);
  if (length <= 0 || found[0] != '/') return {};
  return std::string(found.data(), std::size_t(length));
}

bool SameFile(const std::string& path, dev_t device, ino_t inode) {
  struct stat now{};
  return lstat(path.c_str(), &now) == 0 && now.st_dev == device && now.st_ino == inode;
}

// Whether the file now at `path` is held by another run (a game's log, another replay's output).
bool HeldAtPath(const std::string& path, dev_t ownDevice, ino_t ownInode) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info{};
  bool held = false;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !(info.st_dev == ownDevice && info.st_ino == ownInode))
    held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

// A run's temporary file is locked while it is written; one that nobody holds was left by a run
// killed outright. Removed while locked, and only if the name still leads to it.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& target) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    if (!OutputFile::IsTemporaryName(entry->d_name, target)) continue;
    const std::string path = (folder / entry->d_name).string();
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat info{};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        SameFile(path, info.st_dev, info.st_ino))
      unlink(path.c_str());
    close(fd);
  }
  closedir(dir);
}

}  // namespace

bool OutputFile::IsTemporaryName(const std::string& name, const std::string& target) {
  const std::string prefix = "." + target + std::string(kTemporaryMark);
  if (name.size() != prefix.size() + kRandomLetters || !name.starts_with(prefix)) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  auto fail = [&](int cause) {
    if (error) *error = path + ": cannot open for writing (" + Reason(cause) + ")";
    Discard();
    return false;
  };
  // The kernel follows the links, by its own rules (a link in a shared sticky folder that another
  // user owns is refused where fs.protected_symlinks says so): the file it reaches is the one replaced.
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    struct stat link{};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // A link to a file not yet there: the kernel makes it where the link leads.
      fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
      madeTarget_ = fd >= 0;
    }
  }
  if (fd < 0 && errno != ENOENT) return fail(errno);
  std::filesystem::path target(path);
  mode_t mode = 0;
  if (fd >= 0) {
    struct stat existing{};
    if (fstat(fd, &existing) != 0) {
      const int cause = errno;
      close(fd);
      return fail(cause);
    }
    if (!S_ISREG(existing.st_mode)) {
      // A device or a pipe (/dev/null, /dev/stdout) is written as it is: renaming a file over it
      // would put a plain file in its place.
      target_ = path;
      file_ = fdopen(fd, "wb");
      if (!file_) {
        const int cause = errno;
        close(fd);
        return fail(cause);
      }
      return true;
    }
    targetFd_ = fd;
    targetDevice_ = existing.st_dev;
    targetInode_ = existing.st_ino;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (error) *error = path + ": in use by another game";
      Discard();
      return false;
    }
    const std::string reached = PathOfDescriptor(fd);
    if (reached.empty()) return fail(ENOENT);
    target = reached;
    target_ = reached;
    // The file keeps its mode and, where this user may give it, its owner; not set-id bits, which
    // a write clears.
    mode = existing.st_mode & 0777;
    if (madeTarget_) {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  target_ = target.string();
  const std::filesystem::path folder = target.parent_path();
  const std::string name = target.filename().string();
  RemoveStaleTemporaries(folder, name);
  std::string pattern = (folder / ("." + name + std::string(kTemporaryMark) + "XXXXXX")).string();
  int temporaryFd = -1;
  for (int attempt = 0; attempt < 8 && temporaryFd < 0; ++attempt) {
    std::vector<char> made(pattern.begin(), pattern.end());
    made.push_back('\0');
    temporaryFd = mkostemp(made.data(), O_CLOEXEC);
    if (temporaryFd < 0) return fail(errno);
    // Locked so that no later run takes it for a dead run's; removed by one in between: again.
    struct stat own{};
    if (flock(temporaryFd, LOCK_EX) != 0 || fstat(temporaryFd, &own) != 0 || !SameFile(made.data(), own.st_dev, own.st_ino)) {
      close(temporaryFd);
      temporaryFd = -1;
      continue;
    }
    temporary_ = made.data();
  }
  if (temporaryFd < 0) return fail(EEXIST);
  slot_ = RegisterTemporary(temporary_);
  fchmod(temporaryFd, mode);
  if (targetFd_ >= 0 && !madeTarget_) {
    struct stat existing{};
    if (fstat(targetFd_, &existing) == 0 && (existing.st_uid != geteuid() || existing.st_gid != getegid())) {
      [[maybe_unused]] const int kept = fchown(temporaryFd, existing.st_uid, existing.st_gid);
    }
  }
  file_ = fdopen(temporaryFd, "wb");
  if (!file_) {
    const int cause = errno;
    close(temporaryFd);
    return fail(cause);
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (!file_) {
    if (error) *error = path_ + ": not open";
    return false;
  }
  int cause = 0;
  if (std::ferror(file_)) cause = errno != 0 ? errno : EIO;
  if (std::fflush(file_) != 0 && cause == 0) cause = errno;
  if (std::fclose(file_) != 0 && cause == 0) cause = errno;
  file_ = nullptr;
  bool inUse = false;
  if (cause == 0 && !temporary_.empty()) {
    // A game that claimed the name while this was written keeps it.
    if (HeldAtPath(target_, targetDevice_, targetInode_)) {
      inUse = true;
    } else if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
      cause = errno;
    } else {
      UnregisterTemporary(slot_);
      slot_ = -1;
      temporary_.clear();
      madeTarget_ = false;
    }
  }
  if (cause != 0 || inUse) {
    if (error) *error = inUse ? path_ + ": in use by another game" : path_ + ": write failed (" + Reason(cause) + ")";
    Discard();
    return false;
  }
  Release();
  return true;
}

bool OutputFile::Close(std::string& error) {
  std::string why;
  if (error.empty() && !Commit(&why)) error = why;
  Discard();
  return error.empty();
}

void OutputFile::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    UnregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
  }
  // An empty file made through a link for this run goes again, unless something else is there now.
  if (madeTarget_ && targetFd_ >= 0 && SameFile(target_, targetDevice_, targetInode_)) unlink(target_.c_str());
  madeTarget_ = false;
  Release();
}

void OutputFile::Release() {
  if (targetFd_ >= 0) close(targetFd_);
  targetFd_ = -1;
}

}  // namespace guess
