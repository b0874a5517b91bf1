#include "platform/files/claimed_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace guess {

ClaimedFile::Claim ClaimedFile::Open(const std::string& path, std::string* error) {
  path_ = path;
  auto fail = [&](Claim claim, const std::string& why) {
    if (error) *error = why;
    Abandon();
    return claim;
  };
  // Made only if missing, so that a file another run is writing is never emptied by the attempt.
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  created_ = fd_ >= 0;
  if (fd_ < 0 && errno == EEXIST) fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) return fail(Claim::CannotOpen, path + ": cannot open for writing (" + std::strerror(errno) + ")");
  struct stat info{};
  const bool regular = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  // Devices and pipes (/dev/null, /dev/stdout) are shared by nature.
  if (regular && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail(Claim::InUse, path + ": in use by another game");
    return fail(Claim::CannotOpen, path + ": cannot lock (" + std::strerror(errno) + ")");
  }
  return Claim::Ok;
}

std::FILE* ClaimedFile::Begin() {
  if (fd_ < 0) return nullptr;
  struct stat info{};
  if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
    [[maybe_unused]] const int truncated = ftruncate(fd_, 0);
  }
  std::FILE* stream = fdopen(fd_, "wb");
  if (!stream) close(fd_);
  fd_ = -1;
  created_ = false;
  return stream;
}

void ClaimedFile::Abandon() {
  if (fd_ < 0) return;
  // Removed while still locked, so no other run can have claimed it in between.
  if (created_) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  created_ = false;
}

}  // namespace guess
