// The emulated PC's clock against the backend's: it stands still while the window is minimised or
// hidden, and goes on from where it stood. Kept in nanoseconds since tick 0 on both sides, read by
// the game's thread, the window's and the audio callback.
#pragma once

#include <cstdint>
#include <mutex>

namespace guess {

class HeldClock {
 public:
  // From the moment `real` (nanoseconds on the backend's clock) until Resume. A second Hold keeps
  // the first one's moment.
  void Hold(std::int64_t real) {
    std::lock_guard lock(mutex_);
    if (since_ < 0) since_ = real;
  }
  void Resume(std::int64_t real) {
    std::lock_guard lock(mutex_);
    if (since_ < 0) return;
    if (real > since_) stood_ += real - since_;
    since_ = -1;
  }
  bool held() const {
    std::lock_guard lock(mutex_);
    return since_ >= 0;
  }
  // How long the clock has stood still up to `real`.
  std::int64_t Stood(std::int64_t real) const {
    std::lock_guard lock(mutex_);
    return stood_ + (since_ >= 0 && real > since_ ? real - since_ : 0);
  }
  // The emulated PC's moment at `real`: it never goes back, and keeps still while held.
  std::int64_t Game(std::int64_t real) const { return real - Stood(real); }

 private:
  mutable std::mutex mutex_;
  std::int64_t stood_ = 0;
  std::int64_t since_ = -1;  // the hold's start, if held
};

}  // namespace guess
