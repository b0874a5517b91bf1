#include "platform/realtime/stop_signals.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace guess {
namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

}  // namespace

StopSignals::StopSignals() {
  sigemptyset(&set_);
  for (int signal : kStopSignals) sigaddset(&set_, signal);
  pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  signalFd_ = signalfd(-1, &set_, SFD_CLOEXEC);
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (signalFd_ < 0 || stopFd_ < 0) {
    const std::string reason = std::strerror(errno);
    if (signalFd_ >= 0) close(signalFd_);
    if (stopFd_ >= 0) close(stopFd_);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    throw std::runtime_error("cannot watch for signals (" + reason + ")");
  }
  watcher_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
  watcher_.join();
  close(signalFd_);
  close(stopFd_);
  // A signal that came stays blocked: the program is ending on account of it already.
  int received = 0;
  {
    std::lock_guard lock(mutex_);
    received = received_;
  }
  sigset_t restore = previous_;
  if (received != 0) sigaddset(&restore, received);
  pthread_sigmask(SIG_SETMASK, &restore, nullptr);
}

void StopSignals::SetHandler(std::function<void(int)> stop) {
  // The handler is called with the lock held, so once this returns an old one is never running.
  std::lock_guard lock(mutex_);
  stop_ = std::move(stop);
  if (received_ == 0 || called_ || !stop_) return;
  called_ = true;
  stop_(received_);
}

int StopSignals::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void StopSignals::Watch() {
  std::array<pollfd, 2> fds{pollfd{signalFd_, POLLIN, 0}, pollfd{stopFd_, POLLIN, 0}};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    signalfd_siginfo info{};
    if (read(signalFd_, &info, sizeof info) != ssize_t(sizeof info)) continue;
    int first = 0;
    {
      std::lock_guard lock(mutex_);
      first = received_;
      if (first == 0) {
        received_ = int(info.ssi_signo);
        if (!stop_) continue;
        called_ = true;
        stop_(received_);
        continue;
      }
    }
    // A second signal while the run is still ending: whoever sent it will not wait long. The run
    // has a moment to finish its records; the status stays the first signal's, as its log says.
    if (!EndsWithin(kSecondSignalGraceMs)) std::_Exit(ExitStatus(first));
    return;
  }
}

bool StopSignals::EndsWithin(int milliseconds) {
  pollfd stop{stopFd_, POLLIN, 0};
  for (;;) {
    const int ready = poll(&stop, 1, milliseconds);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

void StopSignals::Raise(int signal) {
  // The one the write raised on this thread is taken off it, so it is not left hanging there.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  const timespec now{};
  sigtimedwait(&only, nullptr, &now);
  if (raised_.exchange(true)) return;
  kill(getpid(), signal);
}

std::string StopSignals::Name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGPIPE: return "SIGPIPE";
    default: return "signal " + std::to_string(signal);
  }
}

}  // namespace guess
