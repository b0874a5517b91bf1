// Input files read in blocks and handed on a line at a time, so that no more than a line (and
// what the reader keeps of it) is ever held, and a limit is found as soon as it is passed.
#include "app/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace guess::app {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string BytesText(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

void ReadInputLines(const std::string& path, std::string_view what, InputLimits limits,
                    const std::function<void(std::string_view line, bool cut)>& line) {
  auto cannotRead = [&](int cause) {
    return InputError(path + ": cannot read " + std::string(what) + " (" + std::strerror(cause) + ")", cause);
  };
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw cannotRead(errno);
  struct stat found{};
  if (::fstat(file.get(), &found) != 0) throw cannotRead(errno);
  if (S_ISDIR(found.st_mode)) throw cannotRead(EISDIR);
  auto tooLarge = [&] {
    return InputError(path + ": larger than " + BytesText(limits.maxFile) + ", the most for " + std::string(what), 0);
  };
  // A file that says it is too large is refused before a line of it is read; one that grows, or a
  // device, when it passes the limit.
  if (S_ISREG(found.st_mode) && std::size_t(found.st_size) > limits.maxFile) throw tooLarge();

  std::string pending;  // the line being read
  std::size_t total = 0;
  std::size_t number = 1;
  char block[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw cannotRead(errno);
    if (got == 0) break;
    total += std::size_t(got);
    if (total > limits.maxFile) throw tooLarge();
    std::string_view rest(block, std::size_t(got));
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view part = rest.substr(0, end);
      if (pending.size() + part.size() > limits.maxLine) {
        throw InputError(path + ": line " + std::to_string(number) + " is longer than " + BytesText(limits.maxLine) +
                             ", the most for a line of " + std::string(what),
                         0);
      }
      if (end == std::string_view::npos) {
        pending.append(part);
        break;
      }
      if (pending.empty()) {
        line(part, false);
      } else {
        pending.append(part);
        line(pending, false);
        pending.clear();
      }
      ++number;
      rest.remove_prefix(end + 1);
    }
  }
  if (!pending.empty()) line(pending, true);
}

std::string ReadInput(const std::string& path, std::string_view what, InputLimits limits) {
  std::string text;
  ReadInputLines(path, what, limits, [&text](std::string_view line, bool cut) {
    text.append(line);
    if (!cut) text += '\n';
  });
  return text;
}

}  // namespace guess::app
