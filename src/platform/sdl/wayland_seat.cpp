/*
 * Finds out whether the compositor lists a wl_seat by speaking just enough of the Wayland protocol
 * over a plain socket. One send asks for the registry and a sync; the reply is gathered in a byte
 * buffer and cut into messages until the sync's callback fires. A failed connection, a malformed
 * size or a timeout gives no answer rather than false.
 */
#include "platform/sdl/wayland_seat.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace guess::sdl {
namespace {

// The wire protocol in the host's byte order: a message is its object, (size << 16 | opcode),
// then its arguments in 32-bit words; a string is its length with the NUL, then padded bytes.
constexpr std::uint32_t kDisplay = 1, kRegistry = 2, kCallback = 3;
constexpr std::uint32_t kGetRegistry = 1, kSync = 0;  // wl_display requests
constexpr std::uint32_t kGlobal = 0, kDone = 0;       // wl_registry and wl_callback events

// Owns the descriptor, so each early return below closes the connection; copying is barred because
// two owners would close it twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<bool> WaylandOffersSeat() {
  // WAYLAND_SOCKET hands over a connection that is already open, and asking over it would use it
  // up.
  if (std::getenv("WAYLAND_SOCKET")) return std::nullopt;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) name = "wayland-0";
  std::string path = name;
  if (path.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0 || connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return std::nullopt;

  // Each request is 12 bytes: an 8-byte header, then the id for the new object (2 or 3), which the
  // replies carry.
  const std::uint32_t requests[] = {kDisplay, 12u << 16 | kGetRegistry, kRegistry, kDisplay, 12u << 16 | kSync, kCallback};
  if (send(socket.fd(), requests, sizeof requests, MSG_NOSIGNAL) != ssize_t(sizeof requests)) return std::nullopt;

  // The globals come before the sync's done; a compositor that does not answer in a second is
  // left to SDL.
  std::vector<std::uint8_t> received;
  bool seat = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    while (received.size() >= 8) {
      std::uint32_t header[2];
      std::memcpy(header, received.data(), sizeof header);
      const std::size_t size = header[1] >> 16;
      const std::uint32_t opcode = header[1] & 0xFFFF;
      // Zero would erase nothing below and loop forever.
      if (size < 8 || size % 4 != 0) return std::nullopt;
      if (received.size() < size) break;
      if (header[0] == kCallback && opcode == kDone) return seat;
      if (header[0] == kRegistry && opcode == kGlobal && size >= 16) {
        std::uint32_t length;
        // A global carries a number at byte 8, the name's length at 12 and its text at 16;
        // "wl_seat" has length 8, so 7 characters are compared.
        std::memcpy(&length, received.data() + 12, sizeof length);
        if (length > 0 && 16 + length <= size)
          seat = seat || std::string_view(reinterpret_cast<const char*>(received.data() + 16), length - 1) == "wl_seat";
      }
      received.erase(received.begin(), received.begin() + std::ptrdiff_t(size));
    }
    // One deadline covers the whole exchange, so a slow trickle of bytes cannot extend it; less
    // than a millisecond left rounds to zero and gives up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{socket.fd(), POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0) return std::nullopt;
    std::uint8_t buffer[4096];
    const ssize_t got = recv(socket.fd(), buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    received.insert(received.end(), buffer, buffer + got);
  }
}

}  // namespace guess::sdl
