// The core of a backend on a real clock (the window, the page): the game's clock moves only inside
// WaitUntil, as the headless machine's does, to a deadline or to the tick at which a key goes into
// the emulated PC. Keys taken from the device wait (ArrivingKeys) until the game next looks at the
// keyboard, and each goes in at a tick chosen so that the headless machine, pressing the recorded
// keys at their ticks, plays the very same game. A stop from outside ends the game at its next wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/backend_core.h"
#include "platform/realtime/arriving_keys.h"

namespace guess {

class RealtimeCore : public BackendCore {
 public:
  // A moment on the backend's clock that never comes.
  static constexpr std::int64_t kNeverNanos = std::numeric_limits<std::int64_t>::max();

  Tick Now() override { return gameTick_.load(); }
  bool WaitUntil(Tick deadline, bool wakeOnPress) override;

  // From the thread that reads the keys: a key taken at `nanos` on the backend's clock. False when
  // it found no room and was dropped.
  bool Arrive(KeyPress key, std::int64_t nanos);
  // Ends the run from outside, from any thread: the game stops at its next wait, which throws
  // PlatformExit{status, message}. The first stop wins; false for a later one.
  bool Stop(int status, const std::string& message);
  bool stopping() const { return stopping_.load(); }

  // The moment fine tick `tick` begins on the backend's clock; kNeverNanos for kNever and for
  // ticks a century away.
  static std::int64_t NanosOf(Tick tick);

 protected:
  explicit RealtimeCore(std::int64_t clockHundredths = 0) : BackendCore(clockHundredths) {}

  // Hooks (platform/platform.h). The backend's clock: nanoseconds since tick 0, never going
  // back.
  virtual std::int64_t RealNanos() = 0;
  // Inside a wait, with mutex() held: shows what is due; gives when to be called again, if ever.
  virtual std::optional<std::int64_t> WhileWaiting(std::int64_t) { return std::nullopt; }
  // Sleeps with `lock` (on mutex()) until the moment `nanos` (kNeverNanos: none), a key arrives
  // or a stop comes; it may return early. The default waits on a condition variable.
  virtual void SleepUntil(std::unique_lock<std::mutex>& lock, std::int64_t nanos);

  void LookAtKeys(Look) override;
  // Guards the arriving keys and the stop; a backend may guard its own hand-over with it too.
  std::mutex& mutex() { return mutex_; }
  // Wakes the game's wait.
  void WakeGame() { changed_.notify_all(); }

 private:
  void LookLocked();
  void Deliver(KeyPress key, Tick tick);

  std::mutex mutex_;
  std::condition_variable changed_;
  ArrivingKeys arrivals_;
  std::optional<PlatformExit> stop_;
  std::atomic<bool> stopping_{false};
  std::atomic<Tick> gameTick_{0};
};

}  // namespace guess
