#include "platform/files/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace guess {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // as the kernel follows

// The absolute path without "." or empty parts, its last part no symbolic link.
fs::path Resolved(const std::string& path) {
  std::error_code ignored;
  fs::path absolute = fs::absolute(path, ignored);
  fs::path cleaned = absolute.root_path();
  for (const fs::path& part : absolute.relative_path())
    if (!part.empty() && part != ".") cleaned /= part;
  for (int links = 0; links < kMaxLinks && fs::is_symlink(cleaned, ignored); ++links) {
    const fs::path target = fs::read_symlink(cleaned, ignored);
    if (ignored) break;
    cleaned = target.is_absolute() ? target : cleaned.parent_path() / target;
  }
  return cleaned;
}

std::string Key(const fs::path& path) {
  struct stat found{};
  if (::stat(path.c_str(), &found) == 0) {
    return "device " + std::to_string(found.st_dev) + " inode " + std::to_string(found.st_ino);
  }
  const fs::path parent = path.parent_path();
  if (parent.empty() || parent == path) return path.string();
  // Below a folder not yet made, ".." can only go back up the path as written.
  if (path.filename() == "..") return Key(parent.parent_path());
  return Key(parent) + "/" + path.filename().string();
}

}  // namespace

std::string FileIdentity(const std::string& path) { return Key(Resolved(path)); }

std::string FolderIdentity(const std::string& path) { return Key(Resolved(path).parent_path()); }

std::string ResolvedName(const std::string& path) { return Resolved(path).filename().string(); }

bool IsDeviceOrPipe(const std::string& path) {
  struct stat found{};
  return ::stat(path.c_str(), &found) == 0 && !S_ISREG(found.st_mode) && !S_ISDIR(found.st_mode);
}

}  // namespace guess
