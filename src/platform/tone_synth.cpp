// The speaker's square wave, band-limited so it does not alias at 48 kHz: one precomputed period per
// frequency, read with linear interpolation and an exact integer phase, with a short linear fade at
// each end of a tone. Cheap enough per sample for a real-time audio callback.
#include "platform/tone_synth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace guess {
namespace {

constexpr std::int64_t kSamplesPerFineTickNumerator = std::int64_t(kSampleRate) * kPitCountsPerFineTick;
constexpr int kHighestHarmonicHz = 20000;
constexpr double kPeakLevel = 0.3 * 32767.0;
constexpr std::int64_t kFadeSamples = kSampleRate / 1000;  // 1 ms
// Table sizes: enough points for the highest harmonic to interpolate well, within a bound that keeps
// building a table for a very low (inaudible) frequency quick.
constexpr std::size_t kMinTableSize = 1024;
constexpr std::size_t kMaxTableSize = 65536;
constexpr std::size_t kPointsPerHarmonicCycle = 32;

std::int16_t SaturatingAdd(std::int16_t sample, long value) {
  long sum = long(sample) + value;
  return std::int16_t(std::clamp(sum, long(std::numeric_limits<std::int16_t>::min()),
                                 long(std::numeric_limits<std::int16_t>::max())));
}

}  // namespace

std::int64_t SampleAtTick(Tick tick) {
  if (tick < 0) return -SampleAtTick(-tick);
  // Split the tick so the product cannot overflow; rounds half up.
  const std::int64_t whole = tick / kPitFrequency;
  const std::int64_t rest = tick % kPitFrequency;
  if (whole > std::numeric_limits<std::int64_t>::max() / kSamplesPerFineTickNumerator - 1) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return whole * kSamplesPerFineTickNumerator + (rest * kSamplesPerFineTickNumerator + kPitFrequency / 2) / kPitFrequency;
}

void ToneSynth::Add(Tick start, std::span<const Tone> tones) {
  ForEachTone(start, tones, [this](Tick at, const Tone& tone) {
    if (tone.hz > 0) AddTone(at, tone.ticks, tone.hz);
  });
}

void ToneSynth::AddTone(Tick start, Tick ticks, int hz) {
  if (ticks <= 0 || hz <= 0 || start < 0) return;
  ticks = std::min(ticks, std::numeric_limits<Tick>::max() - start);
  auto after = std::upper_bound(tones_.begin(), tones_.end(), start,
                                [](Tick value, const ScheduledTone& tone) { return value < tone.start; });
  tones_.insert(after, ScheduledTone{start, ticks, hz});

  if (hz >= kHighestHarmonicHz || wavetables_.contains(hz)) return;  // above the band: silent
  int highest = kHighestHarmonicHz / hz;
  if (highest * hz == kHighestHarmonicHz) --highest;  // strictly below 20 kHz
  if (highest % 2 == 0) --highest;
  std::size_t size = kMinTableSize;
  while (size < kMaxTableSize && size < kPointsPerHarmonicCycle * std::size_t(highest)) size *= 2;
  const std::size_t mask = size - 1;
  highest = std::min(highest, int(size / kPointsPerHarmonicCycle) | 1);

  std::vector<float> sine(size);
  for (std::size_t i = 0; i < size; ++i) sine[i] = float(std::sin(2.0 * std::numbers::pi * double(i) / double(size)));
  std::vector<float> wave(size, 0.0f);
  for (int k = 1; k <= highest; k += 2) {
    const float weight = 1.0f / float(k);
    for (std::size_t i = 0; i < size; ++i) wave[i] += weight * sine[(std::size_t(k) * i) & mask];
  }
  // The Gibbs overshoot makes the peak depend on the harmonic count; scale the true peak instead.
  float peak = 0.0f;
  for (float value : wave) peak = std::max(peak, std::fabs(value));
  const float gain = peak > 0.0f ? float(kPeakLevel) / peak : 0.0f;
  for (float& value : wave) value *= gain;
  wavetables_.emplace(hz, Wavetable{std::move(wave)});
}

void ToneSynth::Render(std::int64_t firstSample, std::span<std::int16_t> out) const {
  std::fill(out.begin(), out.end(), std::int16_t{0});
  const std::int64_t endSample = firstSample + std::int64_t(out.size());
  for (const ScheduledTone& tone : tones_) {
    if (SampleAtTick(tone.start) >= endSample) break;  // start order: the rest begin later still
    RenderTone(tone, firstSample, out);
  }
}

void ToneSynth::RenderTone(const ScheduledTone& tone, std::int64_t firstSample, std::span<std::int16_t> out) const {
  auto found = wavetables_.find(tone.hz);
  if (found == wavetables_.end()) return;
  const std::vector<float>& table = found->second.samples;
  const std::int64_t begin = SampleAtTick(tone.start);
  const std::int64_t end = SampleAtTick(tone.start + tone.ticks);
  const std::int64_t from = std::max(begin, firstSample);
  const std::int64_t to = std::min(end, firstSample + std::int64_t(out.size()));
  if (from >= to) return;

  const std::int64_t length = end - begin;
  const std::int64_t fade = std::clamp<std::int64_t>(length / 2, 1, kFadeSamples);
  const double fadeStep = 1.0 / double(fade + 1);
  // The phase in 1/48000ths of a period, exact, so a long tone never drifts.
  std::int64_t phase = ((from - begin) % kSampleRate) * tone.hz % kSampleRate;
  const double toIndex = double(table.size()) / double(kSampleRate);
  const std::size_t mask = table.size() - 1;
  for (std::int64_t n = from; n < to; ++n) {
    const double position = double(phase) * toIndex;
    const std::size_t i = std::size_t(position);
    const double fraction = position - double(i);
    double value = double(table[i]) + double(table[(i + 1) & mask] - table[i]) * fraction;
    const std::int64_t k = n - begin;
    if (k < fade || length - k <= fade) {
      value *= std::min({1.0, double(k + 1) * fadeStep, double(length - k) * fadeStep});
    }
    std::int16_t& sample = out[std::size_t(n - firstSample)];
    sample = SaturatingAdd(sample, std::lround(value));
    phase += tone.hz;
    if (phase >= kSampleRate) phase -= kSampleRate;
  }
}

void ToneSynth::DropBefore(std::int64_t sample) {
  std::erase_if(tones_, [sample](const ScheduledTone& tone) { return SampleAtTick(tone.start + tone.ticks) <= sample; });
}

std::int64_t ToneSynth::EndSample() const {
  std::int64_t end = 0;
  for (const ScheduledTone& tone : tones_) end = std::max(end, SampleAtTick(tone.start + tone.ticks));
  return end;
}

}  // namespace guess
