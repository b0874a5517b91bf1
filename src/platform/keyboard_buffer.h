// The PC's type-ahead buffer: 15 keys; a press that finds it full is dropped with the bell. Both
// backends press keys through it, so they agree key for key on which drops ring.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "platform/platform.h"

namespace guess {

class KeyboardBuffer {
 public:
  static constexpr std::size_t kCapacity = 15;

  // Buffers a key pressed at `now`; modifiers alone leave nothing to read. A key that finds the
  // buffer full is dropped, and gives the tick at which the bell (kBellTicks of kBellHz) is to ring
  // for it, unless a bell is still ringing then: the speaker is one voice.
  std::optional<Tick> Press(KeyPress key, Tick now) {
    if (key.IsModifier()) return std::nullopt;
    if (count_ < kCapacity) {
      keys_[(first_ + count_) % kCapacity] = key;
      ++count_;
      return std::nullopt;
    }
    if (now < bellEnd_) return std::nullopt;
    bellEnd_ = now + kBellTicks;
    return now;
  }
  // A bell the program rings (Beep): from `earliest`, or once a bell still ringing then has ended.
  // Gives the tick it starts at.
  Tick ScheduleBell(Tick earliest, Tick ticks) {
    const Tick start = std::max(earliest, bellEnd_);
    bellEnd_ = start + ticks;
    return start;
  }

  std::optional<KeyPress> Pop() {
    if (count_ == 0) return std::nullopt;
    KeyPress key = keys_[first_];
    first_ = (first_ + 1) % kCapacity;
    --count_;
    return key;
  }
  void Clear() { first_ = count_ = 0; }
  std::size_t size() const { return count_; }

 private:
  std::array<KeyPress, kCapacity> keys_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  Tick bellEnd_ = 0;
};

}  // namespace guess
