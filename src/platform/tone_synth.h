// The speaker's sound: a band-limited square wave (odd harmonics below 20 kHz) for every tone of a
// timeline, with short fades so tones start and stop without clicks. The window's audio callback
// and the replay tool's WAV file share this synthesis.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace guess {

inline constexpr int kSampleRate = 48000;

// Sample index at which fine tick `tick` begins (sample 0 at tick 0).
std::int64_t SampleAtTick(Tick tick);

struct ScheduledTone {
  Tick start = 0;
  Tick ticks = 0;
  int hz = 0;
};

// Keeps the tones that have been scheduled, in start order, and renders any stretch of samples.
class ToneSynth {
 public:
  // Adds sound from `start` on; silences (hz 0) only advance the time.
  void Add(Tick start, std::span<const Tone> tones);
  void AddTone(Tick start, Tick ticks, int hz);
  // Mixes samples [firstSample, firstSample + out.size()) into `out` (which it overwrites).
  void Render(std::int64_t firstSample, std::span<std::int16_t> out) const;
  // Forgets tones that end before `sample` (the real-time player calls this as it goes).
  void DropBefore(std::int64_t sample);
  // The sample just after the last scheduled sound.
  std::int64_t EndSample() const;
  const std::vector<ScheduledTone>& tones() const { return tones_; }

 private:
  // One period of the band-limited wave for each frequency in use, built when a tone first needs it,
  // so rendering is a table read per sample.
  struct Wavetable {
    std::vector<float> samples;  // a power-of-two count, peak already scaled to the output level
  };
  void RenderTone(const ScheduledTone& tone, std::int64_t firstSample, std::span<std::int16_t> out) const;

  std::vector<ScheduledTone> tones_;
  std::map<int, Wavetable> wavetables_;
};

}  // namespace guess
