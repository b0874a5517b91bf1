// The speaker synthesis: where a tone's samples fall, its pitch and level, its click-free edges,
// and rendering that does not depend on how the stretch is cut into blocks.
#include "platform/sound/tone_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace guess {
namespace {

constexpr double kPeak = 0.3 * 32767.0;

std::vector<std::int16_t> RenderRange(const ToneSynth& synth, std::int64_t first, std::int64_t end) {
  std::vector<std::int16_t> samples(std::size_t(end - first));
  synth.Render(first, samples);
  return samples;
}

TEST(SampleAtTick, RoundsToTheNearestSample) {
  struct Case {
    Tick tick;
    std::int64_t sample;
  };
  // 48000 * 2048 / 1193182 = 82.3886... samples a fine tick.
  for (Case c : {Case{0, 0}, Case{1, 82}, Case{2, 165}, Case{3, 247}, Case{32, 2636}, Case{1193182, 98304000},
                 Case{SecondsToFineTicks(200000), 9599999943}}) {
    EXPECT_EQ(SampleAtTick(c.tick), c.sample) << "tick " << c.tick;
  }
  // A tick as far off as kNever must not overflow into a negative sample.
  EXPECT_GT(SampleAtTick(kNever), SampleAtTick(SecondsToFineTicks(1e9)));
}

TEST(ToneSynth, ToneSoundsExactlyOverItsSamples) {
  ToneSynth synth;
  synth.AddTone(100, 50, 1000);
  const std::int64_t begin = SampleAtTick(100);
  const std::int64_t end = SampleAtTick(150);
  const std::int64_t first = begin - 500;
  const auto samples = RenderRange(synth, first, end + 500);
  auto at = [&](std::int64_t n) { return samples[std::size_t(n - first)]; };

  for (std::int64_t n = first; n < begin; ++n) ASSERT_EQ(at(n), 0) << "before the tone, sample " << n;
  for (std::int64_t n = end; n < end + 500; ++n) ASSERT_EQ(at(n), 0) << "after the tone, sample " << n;
  // The wave starts at phase 0 (a zero), so sound begins on the very next sample.
  EXPECT_NE(at(begin + 1), 0);
  EXPECT_NE(at(begin + 2), 0);
  bool soundsAtTheEnd = false;
  for (std::int64_t n = end - 4; n < end; ++n) soundsAtTheEnd |= at(n) != 0;
  EXPECT_TRUE(soundsAtTheEnd);
  EXPECT_EQ(synth.EndSample(), end);
}

TEST(ToneSynth, PitchAndLevelOfASteadyTone) {
  for (int hz : {440, 900, 1047, 1760, 1976}) {
    ToneSynth synth;
    const Tick oneSecond = SecondsToFineTicks(1.0) + 1;
    synth.AddTone(0, oneSecond, hz);
    const auto samples = RenderRange(synth, 0, kSampleRate);
    int risingCrossings = 0;
    int peak = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
      if (samples[i - 1] < 0 && samples[i] >= 0) ++risingCrossings;
      peak = std::max(peak, std::abs(int(samples[i])));
    }
    EXPECT_NEAR(risingCrossings, hz, 1) << hz << " Hz";
    EXPECT_NEAR(peak, kPeak, 0.05 * kPeak) << hz << " Hz";
  }
}

TEST(ToneSynth, EdgesFadeInsteadOfClicking) {
  // A long tone, a one-tick tone (82 samples, so the fades are shorter) and a low tone.
  struct Case {
    Tick ticks;
    int hz;
  };
  for (Case c : {Case{100, 1976}, Case{1, 1760}, Case{100, 131}}) {
    ToneSynth synth;
    synth.AddTone(10, c.ticks, c.hz);
    const std::int64_t begin = SampleAtTick(10);
    const std::int64_t end = SampleAtTick(10 + c.ticks);
    const auto samples = RenderRange(synth, begin, end);
    const std::int64_t fade = std::min<std::int64_t>(48, (end - begin) / 2);
    // Within the fades every sample stays under a straight ramp from 0 to full level.
    for (std::int64_t k = 0; k < fade; ++k) {
      const double ramp = kPeak * double(k + 1) / double(fade) + 1.0;
      ASSERT_LE(std::abs(int(samples[std::size_t(k)])), ramp) << c.hz << " Hz, sample " << k << " of the start";
      ASSERT_LE(std::abs(int(samples[samples.size() - 1 - std::size_t(k)])), ramp)
          << c.hz << " Hz, sample " << k << " before the end";
    }
  }
}

TEST(ToneSynth, BlocksRenderTheSameAsOneStretch) {
  // The audio callback renders small blocks; the phase must carry across them.
  ToneSynth synth;
  synth.AddTone(3, 200, 1319);
  synth.AddTone(150, 100, 900);
  const std::int64_t end = synth.EndSample() + 10;
  const auto whole = RenderRange(synth, 0, end);
  std::vector<std::int16_t> pieced;
  for (std::int64_t first = 0; first < end; first += 997) {
    const auto block = RenderRange(synth, first, std::min(end, first + 997));
    pieced.insert(pieced.end(), block.begin(), block.end());
  }
  EXPECT_EQ(whole, pieced);
}

TEST(ToneSynth, OverlappingTonesAddAndClampWithoutWrapping) {
  ToneSynth low;
  low.AddTone(0, 100, 1047);
  ToneSynth high;
  high.AddTone(40, 100, 1568);
  ToneSynth both;
  both.AddTone(40, 100, 1568);
  both.AddTone(0, 100, 1047);  // added out of order on purpose
  const std::int64_t end = both.EndSample();
  const auto a = RenderRange(low, 0, end);
  const auto b = RenderRange(high, 0, end);
  const auto sum = RenderRange(both, 0, end);
  for (std::size_t i = 0; i < sum.size(); ++i) ASSERT_EQ(sum[i], a[i] + b[i]) << "sample " << i;

  // Five tones in unison reach 150% of full scale: the sum clamps and never flips sign.
  ToneSynth loud;
  for (int i = 0; i < 5; ++i) loud.AddTone(0, 100, 1000);
  ToneSynth one;
  one.AddTone(0, 100, 1000);
  const auto quiet = RenderRange(one, 0, loud.EndSample());
  const auto clamped = RenderRange(loud, 0, loud.EndSample());
  bool reachedTop = false;
  for (std::size_t i = 0; i < clamped.size(); ++i) {
    ASSERT_TRUE(quiet[i] == 0 || (quiet[i] > 0) == (clamped[i] > 0)) << "sample " << i << " wrapped";
    ASSERT_GE(std::abs(int(clamped[i])), std::abs(int(quiet[i])));
    reachedTop |= clamped[i] == 32767;
  }
  EXPECT_TRUE(reachedTop);
}

TEST(ToneSynth, SchedulesTonesPastSilencesAndDropsOldOnes) {
  ToneSynth synth;
  const std::vector<Tone> tune = {{1760, 61}, {0, 8}, {1175, 61}, {0, 8}};
  synth.Add(1000, tune);
  synth.AddTone(500, 291, 900);
  // Start order, silences only advancing the time.
  ASSERT_EQ(synth.tones().size(), 3u);
  EXPECT_EQ(synth.tones()[0].start, 500);
  EXPECT_EQ(synth.tones()[1].start, 1000);
  EXPECT_EQ(synth.tones()[2].start, 1069);
  EXPECT_EQ(synth.tones()[2].hz, 1175);
  EXPECT_EQ(synth.EndSample(), SampleAtTick(1130));

  synth.DropBefore(SampleAtTick(1061));  // the first two have ended, the last has not begun
  ASSERT_EQ(synth.tones().size(), 1u);
  EXPECT_EQ(synth.tones()[0].hz, 1175);
}

TEST(ToneSynth, EndingCutsTheToneSoundingAndDropsTheLaterOnes) {
  ToneSynth synth;
  synth.AddTone(0, 100, 1047);
  synth.AddTone(80, 100, 1568);
  synth.AddTone(200, 50, 900);
  synth.AddTone(120, 5, 900);
  synth.EndAt(120);
  // As if the tones had been that long: the cut one fades out at the end like any other.
  ToneSynth expected;
  expected.AddTone(0, 100, 1047);
  expected.AddTone(80, 40, 1568);
  ASSERT_EQ(synth.tones().size(), 2u);
  EXPECT_EQ(synth.EndSample(), SampleAtTick(120));
  EXPECT_EQ(RenderRange(synth, 0, SampleAtTick(260)), RenderRange(expected, 0, SampleAtTick(260)));
}

TEST(ToneSynth, ManyTonesRenderAsEachAlone) {
  // Tones of many lengths one after another under one long tone: every stretch finds each tone
  // that reaches into it, however long ago it began.
  ToneSynth synth;
  std::vector<ToneSynth> alone(1);
  synth.AddTone(5, 20000, 440);
  alone[0].AddTone(5, 20000, 440);
  const Tick lengths[] = {1, 3, 291, 2, 7, 1200, 60};
  Tick start = 0;
  for (int i = 0; i < 60; ++i) {
    const Tick ticks = lengths[i % 7];
    synth.AddTone(start, ticks, 900 + 10 * i);
    alone.emplace_back().AddTone(start, ticks, 900 + 10 * i);
    start += ticks + 1;
  }
  const std::int64_t end = synth.EndSample();
  std::vector<int> sum(std::size_t(end), 0);
  for (const ToneSynth& one : alone) {
    const auto samples = RenderRange(one, 0, end);
    for (std::size_t i = 0; i < samples.size(); ++i) sum[i] += samples[i];
  }
  for (std::int64_t first = 0; first < end; first += 4999) {
    const auto block = RenderRange(synth, first, std::min(end, first + 4999));
    for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], sum[std::size_t(first) + i]) << "sample " << first + std::int64_t(i);
  }
}

TEST(ToneSynth, InaudibleAndEmptyTonesRenderSilence) {
  ToneSynth synth;
  synth.AddTone(0, 100, 25000);  // no harmonic below 20 kHz
  synth.AddTone(0, 0, 1000);
  synth.AddTone(0, 100, 0);
  const auto samples = RenderRange(synth, 0, SampleAtTick(100));
  EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; }));
  EXPECT_EQ(ToneSynth().EndSample(), 0);
}

}  // namespace
}  // namespace guess
