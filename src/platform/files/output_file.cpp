#include "platform/files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace guess {
namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  std::error_code ignored;
  std::filesystem::path target(path);
  if (std::filesystem::is_symlink(target, ignored)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ignored);
    if (!ignored) target = resolved;
  }
  target_ = target.string();
  if (struct stat existing{}; stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    // Renaming over a directory would fail only once the whole file had been written.
    if (S_ISDIR(existing.st_mode)) {
      if (error) *error = path + ": cannot open for writing (" + Reason(EISDIR) + ")";
      return false;
    }
    // A device or a pipe (/dev/null, /dev/stdout) is written as it is: renaming a file over it
    // would put a plain file in its place.
    file_ = std::fopen(target_.c_str(), "wb");
    if (!file_) {
      if (error) *error = path + ": cannot open for writing (" + Reason(errno) + ")";
      return false;
    }
    return true;
  }
  const std::filesystem::path folder = target.parent_path();
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    if (error) *error = path + ": cannot open for writing (" + Reason(errno) + ")";
    return false;
  }
  // mkstemp makes the file private; give it the mode any new file would get.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  temporary_ = name.data();
  file_ = fdopen(fd, "wb");
  if (!file_) {
    const int cause = errno;
    close(fd);
    unlink(temporary_.c_str());
    temporary_.clear();
    if (error) *error = path + ": cannot open for writing (" + Reason(cause) + ")";
    return false;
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
  if (cause == 0 && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) cause = errno;
  if (cause != 0) {
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    if (error) *error = path_ + ": write failed (" + Reason(cause) + ")";
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace guess
