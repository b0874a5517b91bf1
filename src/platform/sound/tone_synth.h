// The speaker's sound: a band-limited square wave (odd harmonics below 20 kHz) for every tone of a
// timeline, with short fades so tones start and stop without clicks. The window's audio callback
// and the replay tool's WAV file share this synthesis.
#pragma once

#include <array>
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
// Rendering a stretch looks only at the tones that can reach it, so a run's whole sound costs time
// in proportion to its tones and samples, however many tones there are.
class ToneSynth {
 public:
  // Adds sound from `start` on; silences (hz 0) only advance the time.
  void Add(Tick start, std::span<const Tone> tones);
  void AddTone(Tick start, Tick ticks, int hz);
  // Mixes samples [firstSample, firstSample + out.size()) into `out` (which it overwrites).
  void Render(std::int64_t firstSample, std::span<std::int16_t> out) const;
  // Forgets tones that end before `sample` (the real-time player calls this as it goes).
  void DropBefore(std::int64_t sample);
  // The sound stops at `end`: tones that would start then or later are dropped, and one still
  // sounding is cut there, fading out as any tone does at its end.
  void EndAt(Tick end);
  // The sample just after the last scheduled sound.
  std::int64_t EndSample() const;
  // The first sample at or after `sample` that a tone sounds in (the samples before it render as
  // silence); EndSample() or later when none does.
  std::int64_t NextSoundFrom(std::int64_t sample) const;
  const std::vector<ScheduledTone>& tones() const { return tones_; }

 private:
  // One period of the band-limited wave for each frequency in use, built when a tone first needs it,
  // so rendering is a table read per sample.
  struct Wavetable {
    std::vector<float> samples;  // a power-of-two count, peak already scaled to the output level
    // For a frequency whose phases repeat soon: the samples of one whole repeat, in order from
    // phase 0, for the stretch between the fades; a tone then just adds them up.
    std::vector<std::int16_t> steady;
  };
  // A tone as samples. Voices are kept by the bit length of their sample count, each group in
  // start order: a group's voices that can reach a stretch begin less than its longest length
  // before it, so a binary search finds them.
  struct Voice {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    int hz = 0;
    const Wavetable* table = nullptr;
  };
  static constexpr int kVoiceGroups = 64;
  void Index(const ScheduledTone& tone);
  void Reindex();
  // The first voice of a group (voices_[bits]) that may still sound at `sample`.
  static std::vector<Voice>::const_iterator FirstReaching(const std::vector<Voice>& group, std::size_t bits,
                                                          std::int64_t sample);
  static void RenderVoice(const Voice& voice, std::int64_t firstSample, std::span<std::int16_t> out);

  std::vector<ScheduledTone> tones_;
  std::array<std::vector<Voice>, kVoiceGroups> voices_;
  std::map<int, Wavetable> wavetables_;
};

}  // namespace guess
