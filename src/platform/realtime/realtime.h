// What every real-time backend (the window, the browser) shares: the fine-tick clock set against
// a monotonic nanosecond count, audio sample counts from the same clock, the local time of day,
// and the filter from typed text to the characters the PC's keyboard could deliver.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/sound/tone_synth.h"

namespace guess {

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Fine ticks that have fully passed `nanos` after start-up (never rounds up, so Now() is monotonic).
constexpr Tick TicksAtNanos(std::int64_t nanos) {
  const std::int64_t seconds = nanos / kNanosPerSecond;
  const std::int64_t rest = nanos % kNanosPerSecond;
  const std::int64_t pitCounts = seconds * kPitFrequency + rest * kPitFrequency / kNanosPerSecond;
  return pitCounts / kPitCountsPerFineTick;
}

// The first nanosecond at which fine tick `tick` has begun: TicksAtNanos(NanosAtTick(t)) == t.
constexpr std::int64_t NanosAtTick(Tick tick) {
  const std::int64_t pitCounts = tick * kPitCountsPerFineTick;
  const std::int64_t seconds = pitCounts / kPitFrequency;
  const std::int64_t rest = pitCounts % kPitFrequency;
  return seconds * kNanosPerSecond + (rest * kNanosPerSecond + kPitFrequency - 1) / kPitFrequency;
}

// Audio samples that have fully passed `nanos` after start-up.
constexpr std::int64_t SamplesAtNanos(std::int64_t nanos) {
  return nanos / kNanosPerSecond * kSampleRate + nanos % kNanosPerSecond * kSampleRate / kNanosPerSecond;
}

// Hundredths of a second since local midnight, from the wall clock.
std::int64_t LocalTimeOfDayHundredths();

// The characters of typed UTF-8 text that the PC keyboard could deliver: printable Latin-1.
// Other characters and broken sequences are left out.
std::vector<unsigned char> PrintableLatin1(std::string_view utf8);

}  // namespace guess
