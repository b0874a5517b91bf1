// The PC's type-ahead buffer: 15 keys; a press that finds it full is dropped (the caller rings).
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "platform/platform.h"

namespace guess {

class KeyboardBuffer {
 public:
  static constexpr std::size_t kCapacity = 15;

  // False when the buffer is full and the key was dropped.
  bool Push(KeyPress key) {
    if (count_ == kCapacity) return false;
    keys_[(first_ + count_) % kCapacity] = key;
    ++count_;
    return true;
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
};

}  // namespace guess
