#include "platform/files/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace guess {
namespace {

// Room is asked for ahead of the lines in steps of this much, so that a line costs one write.
constexpr long kAhead = 64 * 1024;

}  // namespace

void LineFile::Start(int fd) {
  fd_ = fd;
  started_ = true;
  if (fd_ < 0) {
    error_ = EBADF;
    return;
  }
  struct stat info{};
  regular_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  if (!regular_) return;
  reserving_ = true;
  if (!Reserve(kAhead) && reserving_) Reserve(kLastLineRoom);
}

bool LineFile::Reserve(long bytes) {
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, written_, bytes) == 0) {
    reservedEnd_ = std::max(reservedEnd_, written_ + bytes);
    return true;
  }
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) reserving_ = false;
  return false;
}

bool LineFile::WriteWhole(std::string_view text) {
  long done = 0;
  while (done < long(text.size())) {
    const ssize_t wrote = write(fd_, text.data() + done, text.size() - std::size_t(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (error_ == 0) error_ = wrote < 0 ? errno : ENOSPC;
      // A line cut short is taken off again, so the file ends with a whole line.
      if (regular_ && done > 0) {
        [[maybe_unused]] const int cut = ftruncate(fd_, written_);
        lseek(fd_, written_, SEEK_SET);
      }
      return false;
    }
    done += wrote;
  }
  written_ += done;
  return true;
}

bool LineFile::Write(std::string_view line) {
  if (fd_ < 0) return false;
  if (full_) {
    heldBack_.assign(line);
    return false;
  }
  const std::string whole = std::string(line) + '\n';
  const long size = long(whole.size());
  // Each line leaves the last line's room free; when no more room can be had, lines stop here.
  if (reserving_ && written_ + size + kLastLineRoom > reservedEnd_ && !Reserve(size + kAhead) &&
      reserving_ && written_ + size + kLastLineRoom > reservedEnd_ && !Reserve(size + kLastLineRoom)) {
    if (error_ == 0) error_ = ENOSPC;
    full_ = true;
    heldBack_.assign(line);
    return false;
  }
  if (WriteWhole(whole)) return true;
  if (error_ == ENOSPC || error_ == EDQUOT || error_ == EFBIG) {
    full_ = true;
    heldBack_.assign(line);
  }
  return false;
}

bool LineFile::Finish() {
  if (!started_) return true;
  started_ = false;
  if (fd_ < 0) return false;
  if (full_ && !heldBack_.empty()) WriteWhole(heldBack_ + '\n');
  // The room kept past the end is given back.
  if (regular_ && reservedEnd_ > written_) {
    [[maybe_unused]] const int trimmed = ftruncate(fd_, written_);
  }
  if (close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  return error_ == 0;
}

}  // namespace guess
