#include "platform/core/realtime_core.h"

#include <algorithm>

#include "platform/realtime/realtime.h"

namespace guess {

std::int64_t RealtimeCore::NanosOf(Tick tick) {
  // Far deadlines (the 99999-second pause) stay far without overflowing a clock's range.
  constexpr Tick kFar = SecondsToFineTicks(100.0 * 365 * 24 * 3600);
  return tick >= kFar ? kNeverNanos : NanosAtTick(tick);
}

bool RealtimeCore::Arrive(KeyPress key, std::int64_t nanos) {
  {
    std::lock_guard lock(mutex_);
    if (!arrivals_.Arrive(key, TicksAtNanos(nanos))) return false;
  }
  changed_.notify_all();
  return true;
}

bool RealtimeCore::Stop(int status, const std::string& message) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return false;
    stop_ = PlatformExit{status, message};
  }
  stopping_ = true;
  changed_.notify_all();
  return true;
}

void RealtimeCore::LookAtKeys(Look) {
  std::lock_guard lock(mutex_);
  LookLocked();
}

void RealtimeCore::LookLocked() {
  const Tick now = gameTick_.load();
  arrivals_.Look(now, [&](KeyPress key) { Deliver(key, now); });
}

void RealtimeCore::Deliver(KeyPress key, Tick tick) {
  if (tick > gameTick_.load()) gameTick_ = tick;
  Press(key, tick);
}

void RealtimeCore::SleepUntil(std::unique_lock<std::mutex>& lock, std::int64_t nanos) {
  if (nanos == kNeverNanos) {
    changed_.wait(lock);
    return;
  }
  // Asked on the backend's clock: the sleep is as long as the gap to it.
  const std::int64_t gap = nanos - RealNanos();
  if (gap > 0) changed_.wait_for(lock, std::chrono::nanoseconds(gap));
}

bool RealtimeCore::WaitUntil(Tick deadline, bool wakeOnPress) {
  std::unique_lock lock(mutex_);
  LookLocked();
  arrivals_.WaitBegins(gameTick_.load());
  for (;;) {
    const std::int64_t nanos = RealNanos();
    const Tick nowTick = TicksAtNanos(nanos);
    if (stop_) {
      gameTick_ = std::clamp(nowTick, gameTick_.load(), std::max(deadline, gameTick_.load()));
      throw *stop_;
    }
    const std::optional<std::int64_t> retry = WhileWaiting(nanos);
    std::int64_t wake = NanosOf(deadline);
    if (const std::optional<Tick> at = arrivals_.NextTick(); at && *at <= deadline) {
      if (*at > nowTick) {
        wake = NanosOf(*at);  // the key came within the tick of the last look
      } else {
        Deliver(arrivals_.Take(*at, wakeOnPress), *at);
        if (wakeOnPress) return true;
        continue;  // keys do not end this wait: they go in at their ticks and it goes on
      }
    }
    if (deadline != kNever && nowTick >= deadline) {
      gameTick_ = std::max(gameTick_.load(), deadline);
      arrivals_.DeadlineReached(deadline);
      return false;
    }
    if (retry) wake = std::min(wake, *retry);
    SleepUntil(lock, wake);
  }
}

}  // namespace guess
