// The signals that stop a program run from a terminal or a session (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE), taken off the process on a thread of their own: a real-time backend ends its
// run in its own time, with its records complete, instead of dying inside whatever was running.
// They never pass through a window's event queue, so nothing that floods it can hold them up.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <signal.h>

#include "platform/exit_status.h"

namespace guess {

class StopSignals {
 public:
  // Blocks the signals in the calling thread, and so in every thread started from it afterwards:
  // construct it on the main thread before any other thread starts.
  StopSignals();
  // Stops watching; a signal that came is kept blocked, the rest get their usual handling again.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Calls `stop` with the signal's number on the watching thread, once, for the first signal; at
  // once if one came before. An empty function takes the handler away; once that returns, the old
  // handler is not running. A second signal gives the program a moment (kSecondSignalGraceMs) to end
  // by itself, then ends it there, with the first signal's status either way.
  void SetHandler(std::function<void(int)> stop);
  // The first signal that came, 0 if none.
  int received() const;
  // A signal the program met on a thread of its own: a write to a pipe with no reader (EPIPE)
  // raises SIGPIPE on the writing thread, where the watcher never sees it. Sends it to the process
  // instead, once, so it stops the run as `kill -PIPE` does. Safe to call with any lock held.
  void Raise(int signal);

  static constexpr int kSecondSignalGraceMs = 1000;

  // "SIGTERM" and the like.
  static std::string Name(int signal);
  // The usual exit status of a program ended by `signal`.
  static int ExitStatus(int signal) { return exit_status::BySignal(signal); }

 private:
  void Watch();
  bool EndsWithin(int milliseconds);

  sigset_t set_{};
  sigset_t previous_{};
  int signalFd_ = -1;
  int stopFd_ = -1;  // an eventfd that ends the watch
  mutable std::mutex mutex_;
  std::function<void(int)> stop_;
  int received_ = 0;
  bool called_ = false;
  std::atomic<bool> raised_{false};
  std::thread watcher_;
};

}  // namespace guess
