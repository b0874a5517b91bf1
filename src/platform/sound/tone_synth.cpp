// The speaker's square wave, band-limited so it does not alias at 48 kHz: one precomputed period per
// frequency, read with linear interpolation and an exact integer phase, with a short linear fade at
// each end of a tone. Cheap enough per sample for a real-time audio callback.
#include "platform/sound/tone_synth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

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
constexpr int kMaxSteadySamples = 8000;

// std::lround without the library call: the wave's values are far inside the range of an int.
int RoundHalfAway(double value) {
  int whole = int(value);  // towards zero
  const double rest = value - double(whole);
  if (rest >= 0.5) ++whole;
  if (rest <= -0.5) --whole;
  return whole;
}

// The band-limited wave at `phase` (in 1/48000ths of a period), read with linear interpolation.
double WaveAt(const std::vector<float>& table, std::int64_t phase) {
  const double position = double(phase) * (double(table.size()) / double(kSampleRate));
  const std::size_t i = std::size_t(position);
  const double fraction = position - double(i);
  const std::size_t mask = table.size() - 1;
  return double(table[i]) + double(table[(i + 1) & mask] - table[i]) * fraction;
}

std::int16_t SaturatingAdd(std::int16_t sample, int value) {
  const int sum = int(sample) + value;
  return std::int16_t(std::min(std::max(sum, -32768), 32767));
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
  const ScheduledTone& added = *tones_.insert(after, ScheduledTone{start, ticks, hz});

  if (hz < kHighestHarmonicHz && !wavetables_.contains(hz)) {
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
    Wavetable table{std::move(wave), {}};
    // The phase comes back to 0 after 48000 / gcd(hz, 48000) samples (1760 Hz: every 300). A
    // frequency that takes most of a second would make more samples than its tones ever play.
    const int repeat = kSampleRate / std::gcd(hz, kSampleRate);
    if (repeat <= kMaxSteadySamples) {
      table.steady.resize(std::size_t(repeat));
      std::int64_t phase = 0;
      for (std::int16_t& sample : table.steady) {
        sample = std::int16_t(RoundHalfAway(WaveAt(table.samples, phase)));
        phase = (phase + hz) % kSampleRate;
      }
    }
    wavetables_.emplace(hz, std::move(table));
  }
  Index(added);
}

void ToneSynth::Index(const ScheduledTone& tone) {
  const auto table = wavetables_.find(tone.hz);
  if (table == wavetables_.end()) return;  // above the band: silent
  const Voice voice{SampleAtTick(tone.start), SampleAtTick(tone.start + tone.ticks), tone.hz, &table->second};
  if (voice.end <= voice.begin) return;
  auto& group = voices_[std::size_t(std::bit_width(std::uint64_t(voice.end - voice.begin)))];
  auto after = std::upper_bound(group.begin(), group.end(), voice.begin,
                                [](std::int64_t value, const Voice& other) { return value < other.begin; });
  group.insert(after, voice);
}

void ToneSynth::Reindex() {
  for (auto& group : voices_) group.clear();
  for (const ScheduledTone& tone : tones_) Index(tone);
}

std::int64_t ToneSynth::NextSoundFrom(std::int64_t sample) const {
  std::int64_t next = std::numeric_limits<std::int64_t>::max();
  for (std::size_t bits = 1; bits < voices_.size(); ++bits) {
    const auto& group = voices_[bits];
    auto voice = FirstReaching(group, bits, sample);
    for (; voice != group.end() && voice->begin <= sample; ++voice)
      if (voice->end > sample) return sample;
    if (voice != group.end()) next = std::min(next, voice->begin);
  }
  return next;
}

void ToneSynth::Render(std::int64_t firstSample, std::span<std::int16_t> out) const {
  std::fill(out.begin(), out.end(), std::int16_t{0});
  const std::int64_t endSample = firstSample + std::int64_t(out.size());
  for (std::size_t bits = 1; bits < voices_.size(); ++bits) {
    const auto& group = voices_[bits];
    for (auto voice = FirstReaching(group, bits, firstSample); voice != group.end() && voice->begin < endSample; ++voice)
      RenderVoice(*voice, firstSample, out);
  }
}

std::vector<ToneSynth::Voice>::const_iterator ToneSynth::FirstReaching(const std::vector<Voice>& group, std::size_t bits,
                                                                       std::int64_t sample) {
  // A voice of this group is shorter than 2^bits samples: one that begins that long before has ended.
  const std::int64_t longest = bits >= 63 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t(1) << bits) - 1;
  const std::int64_t earliest =
      sample < std::numeric_limits<std::int64_t>::min() + longest ? std::numeric_limits<std::int64_t>::min() : sample - longest;
  return std::upper_bound(group.begin(), group.end(), earliest,
                          [](std::int64_t value, const Voice& other) { return value < other.begin; });
}

void ToneSynth::RenderVoice(const Voice& voice, std::int64_t firstSample, std::span<std::int16_t> out) {
  const Wavetable& table = *voice.table;
  const std::int64_t begin = voice.begin;
  const std::int64_t end = voice.end;
  const std::int64_t from = std::max(begin, firstSample);
  const std::int64_t to = std::min(end, firstSample + std::int64_t(out.size()));
  if (from >= to) return;

  const std::int64_t length = end - begin;
  const std::int64_t fade = std::clamp<std::int64_t>(length / 2, 1, kFadeSamples);
  const double fadeStep = 1.0 / double(fade + 1);
  // The phase in 1/48000ths of a period, exact, so a long tone never drifts.
  std::int64_t phase = ((from - begin) % kSampleRate) * voice.hz % kSampleRate;
  std::int16_t* samples = out.data();
  auto add = [&](std::int64_t n, int value) {
    std::int16_t& sample = samples[n - firstSample];
    sample = SaturatingAdd(sample, value);
  };
  auto faded = [&](std::int64_t n) {
    const std::int64_t k = n - begin;
    const double level = std::min({1.0, double(k + 1) * fadeStep, double(length - k) * fadeStep});
    add(n, RoundHalfAway(WaveAt(table.samples, phase) * level));
    phase += voice.hz;
    if (phase >= kSampleRate) phase -= kSampleRate;
  };
  // Only the first and last `fade` samples are faded; between them the tone is at full level.
  const std::int64_t bodyFrom = std::clamp(begin + fade, from, to);
  const std::int64_t bodyTo = std::clamp(end - fade, bodyFrom, to);
  std::int64_t n = from;
  for (; n < bodyFrom; ++n) faded(n);
  if (table.steady.empty()) {
    for (; n < bodyTo; ++n) {
      add(n, RoundHalfAway(WaveAt(table.samples, phase)));
      phase += voice.hz;
      if (phase >= kSampleRate) phase -= kSampleRate;
    }
  } else {
    // Where the tone stands in its repeat; then whole runs of the repeat, added as they are.
    const auto repeat = std::int64_t(table.steady.size());
    std::int64_t k = (n - begin) % repeat;
    while (n < bodyTo) {
      const std::int64_t run = std::min(bodyTo - n, repeat - k);
      const std::int16_t* steady = table.steady.data() + k;
      std::int16_t* into = samples + (n - firstSample);
      for (std::int64_t i = 0; i < run; ++i) into[i] = SaturatingAdd(into[i], steady[i]);
      n += run;
      k = 0;
    }
    phase = ((n - begin) % kSampleRate) * voice.hz % kSampleRate;
  }
  for (; n < to; ++n) faded(n);
}

void ToneSynth::DropBefore(std::int64_t sample) {
  auto ended = [sample](const ScheduledTone& tone) { return SampleAtTick(tone.start + tone.ticks) <= sample; };
  if (std::erase_if(tones_, ended) == 0) return;
  for (auto& group : voices_) std::erase_if(group, [sample](const Voice& voice) { return voice.end <= sample; });
}

void ToneSynth::EndAt(Tick end) {
  auto later = std::lower_bound(tones_.begin(), tones_.end(), end,
                                [](const ScheduledTone& tone, Tick value) { return tone.start < value; });
  tones_.erase(later, tones_.end());
  for (ScheduledTone& tone : tones_) tone.ticks = std::min(tone.ticks, end - tone.start);
  Reindex();
}

std::int64_t ToneSynth::EndSample() const {
  std::int64_t end = 0;
  for (const ScheduledTone& tone : tones_) end = std::max(end, SampleAtTick(tone.start + tone.ticks));
  return end;
}

}  // namespace guess
