// The time of day as the emulated PC's clock gives it: read once at start-up, then counted on with
// the fine-tick clock. Every backend derives it the same way, so a run replayed from its start time
// and its keys reads the very same times (and draws the same random numbers).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace guess {

// Hundredths of a second since midnight at `tick`, for a clock that read `startHundredths` at
// tick 0 (taken modulo a day). Hundredths are floored.
constexpr std::int64_t TimeOfDayAtTick(std::int64_t startHundredths, Tick tick) {
  // floor(tick * 204800 / 1193182) in two steps, so a long run cannot overflow.
  constexpr std::int64_t kHundredthsPerFineTickNum = 100 * kPitCountsPerFineTick;
  const std::int64_t whole = tick / kPitFrequency;
  const std::int64_t rest = tick % kPitFrequency;
  const std::int64_t elapsed = whole * kHundredthsPerFineTickNum + rest * kHundredthsPerFineTickNum / kPitFrequency;
  std::int64_t start = startHundredths % kHundredthsPerDay;
  if (start < 0) start += kHundredthsPerDay;
  return (start + elapsed % kHundredthsPerDay) % kHundredthsPerDay;
}

}  // namespace guess
