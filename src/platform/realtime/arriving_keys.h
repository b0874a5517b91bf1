// Keys a real-time backend took from its keyboard, waiting for the game to look at the keyboard,
// and the rule that gives each the tick at which it goes into the emulated PC. The headless machine
// presses a recorded key at its tick: at a look (a wait's start, TakeKey, ClearKeys, a pause or a
// line read noted) every key due by then goes in; inside a wait its clock moves to the next key's
// tick, and a wait that keys end returns there, the keys after it at that tick going in at the
// next look. So a key goes in at a look at the game's tick, unless a look at that same tick passed
// it by; then inside the next wait, at the later of the tick after that look and the tick it came
// at. Pressed at those ticks, the recorded keys make the headless machine play the same game.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>

#include "platform/keyboard_buffer.h"
#include "platform/platform.h"

namespace guess {

class ArrivingKeys {
 public:
  // Every key a keyboard buffer could still take, and one more that finds it full and rings; a
  // flood's further keys would only be dropped, silently, at the same look.
  static constexpr std::size_t kCapacity = KeyboardBuffer::kCapacity + 2;

  // A key taken from the keyboard at real tick `tick`. False when it finds no room and is dropped.
  bool Arrive(KeyPress key, Tick tick) {
    const bool room = waiting_.size() + 1 < kCapacity || (waiting_.size() < kCapacity && !key.IsModifier());
    if (room) waiting_.push_back({key, tick});
    return room;
  }
  bool empty() const { return waiting_.empty(); }

  // A look at the keyboard at the game's tick `now`: calls goIn(key) for each key that goes in now.
  template <typename GoIn>
  void Look(Tick now, GoIn goIn) {
    if (now <= pressedThrough_) return;
    while (!waiting_.empty()) {
      const KeyPress key = waiting_.front().key;
      waiting_.pop_front();
      goIn(key);
    }
    pressedThrough_ = now;
  }

  // A wait begins at the game's tick `now`, after its look.
  void WaitBegins(Tick now) { earliest_ = std::max(now, pressedThrough_) + 1; }
  // Inside the wait: the tick at which the oldest waiting key goes in (it may lie ahead of the
  // real clock by a tick, when the key came within the tick of the last look).
  std::optional<Tick> NextTick() const {
    if (waiting_.empty()) return std::nullopt;
    return std::max(earliest_, waiting_.front().tick);
  }
  // The oldest key goes in at `tick` (NextTick()). `endsTheWait`: the wait returns here.
  KeyPress Take(Tick tick, bool endsTheWait) {
    const KeyPress key = waiting_.front().key;
    waiting_.pop_front();
    pressedThrough_ = endsTheWait ? tick - 1 : tick;
    earliest_ = tick;
    return key;
  }
  // The wait reached its deadline: every key due by then has gone in.
  void DeadlineReached(Tick deadline) { pressedThrough_ = std::max(pressedThrough_, deadline); }

 private:
  struct Waiting {
    KeyPress key;
    Tick tick;
  };
  std::deque<Waiting> waiting_;
  Tick pressedThrough_ = -1;  // every key due by this tick has gone in
  Tick earliest_ = 0;         // for the next key inside the current wait
};

}  // namespace guess
