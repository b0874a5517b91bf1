// The video's clock against the fine ticks: frame k stands for the moment k / 60 s, and each frame
// carries exactly 800 samples of the 48 kHz sound.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/sound/tone_synth.h"

namespace guess::video {

inline constexpr std::int64_t kFramesPerSecond = 60;
inline constexpr std::int64_t kSamplesPerFrame = kSampleRate / kFramesPerSecond;
static_assert(kSamplesPerFrame * kFramesPerSecond == kSampleRate);
// A key frame every ten seconds keeps seeking quick and the file small.
inline constexpr int kKeyFrameInterval = 10 * int(kFramesPerSecond);

// The first frame whose moment is at or after the start of `tick` (tick >= 0).
constexpr std::int64_t FirstFrameFrom(Tick tick) {
  // ceil(tick * 2048 * 60 / 1193182), split so that no tick a run can reach overflows.
  constexpr std::int64_t kNumerator = kPitCountsPerFineTick * kFramesPerSecond;
  const std::int64_t whole = tick / kPitFrequency;
  const std::int64_t rest = tick % kPitFrequency;
  return whole * kNumerator + (rest * kNumerator + kPitFrequency - 1) / kPitFrequency;
}

// The moment of frame k in nanoseconds, rounded down.
constexpr std::int64_t FrameNanos(std::int64_t frame) {
  return frame / kFramesPerSecond * 1'000'000'000 + frame % kFramesPerSecond * 1'000'000'000 / kFramesPerSecond;
}

}  // namespace guess::video
