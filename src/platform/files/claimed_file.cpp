#include "platform/files/claimed_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace guess {
namespace {

std::function<void()>& BeforeLock() {
  static std::function<void()> hook;
  return hook;
}

// A file removed by the run that held it just before this one locked it: try the path again.
constexpr int kAttempts = 8;

}  // namespace

void ClaimedFile::SetBeforeLockForTests(std::function<void()> hook) { BeforeLock() = std::move(hook); }

ClaimedFile::Claim ClaimedFile::Open(const std::string& path, std::string* error) {
  Abandon();
  path_ = path;
  begun_ = false;
  auto fail = [&](Claim claim, const std::string& why) {
    if (error) *error = why;
    // Not locked: whatever is at the path now belongs to the run that locked it, if any.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    created_ = false;
    return claim;
  };
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Made only if missing, so that a file another run is writing is never emptied by the attempt.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST) fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0 && errno == ENOENT && attempt + 1 < kAttempts) continue;  // removed in between
    if (fd_ < 0) return fail(Claim::CannotOpen, path + ": cannot open for writing (" + std::strerror(errno) + ")");
    struct stat info{};
    if (fstat(fd_, &info) != 0) return fail(Claim::CannotOpen, path + ": cannot open for writing (" + std::strerror(errno) + ")");
    device_ = info.st_dev;
    inode_ = info.st_ino;
    // Devices and pipes (/dev/null, /dev/stdout) are shared by nature.
    if (!S_ISREG(info.st_mode)) return Claim::Ok;
    if (const std::function<void()> hook = BeforeLock()) hook();
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return fail(Claim::InUse, path + ": in use by another game");
      return fail(Claim::CannotOpen, path + ": cannot lock (" + std::strerror(errno) + ")");
    }
    // Locked; but the run that held it before may have removed it, or put another file there.
    struct stat now{};
    if (stat(path.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) return Claim::Ok;
    close(fd_);
    fd_ = -1;
    created_ = false;
  }
  return fail(Claim::CannotOpen, path + ": cannot open for writing (the file keeps being replaced)");
}

int ClaimedFile::BeginDescriptor() {
  if (fd_ < 0) return -1;
  struct stat info{};
  if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
    [[maybe_unused]] const int truncated = ftruncate(fd_, 0);
  }
  const int fd = fd_;
  fd_ = -1;
  created_ = false;
  begun_ = true;
  return fd;
}

std::FILE* ClaimedFile::Begin() {
  const int fd = BeginDescriptor();
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "wb");
  if (!stream) close(fd);
  return stream;
}

void ClaimedFile::Abandon() {
  if (fd_ < 0) return;
  // Removed while still locked, and only if the path still leads to this file, so no other run's
  // file is ever removed.
  struct stat now{};
  if (created_ && stat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  created_ = false;
}

bool ClaimedFile::StillInPlace(std::string* error) const {
  if (!begun_) return true;
  struct stat now{};
  if (stat(path_.c_str(), &now) != 0) {
    if (error) *error = path_ + ": removed while the game wrote it";
    return false;
  }
  if (now.st_dev != device_ || now.st_ino != inode_) {
    if (error) *error = path_ + ": replaced by another file while the game wrote it";
    return false;
  }
  return true;
}

bool HeldByAnotherRun(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info{};
  const bool held = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

}  // namespace guess
