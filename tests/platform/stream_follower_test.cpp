// The audio stream against a simulated device: one that plays at its own pace (90% to 101% of real
// time), calls back late by a random few milliseconds and keeps two blocks buffered. Each tone's
// first sample is followed to the moment the device plays it.
#include "platform/sound/stream_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace guess {
namespace {

constexpr std::int64_t kBlock = 480;
constexpr int kBuffered = 2;

struct Added {
  double at;  // the real second the game adds it
  Tick start;
  Tick ticks;
};

struct Heard {
  std::int64_t sample;  // the tone's first sample on the clock
  double latency = -1;  // seconds from its sample on the clock to the device playing it; -1: never rendered
};

struct Played {
  std::vector<Heard> heard;
  StreamFollower::Counts counts;
  std::int64_t aheadAtEnd = 0;
};

Tick TickAt(double seconds) { return Tick(std::llround(seconds * 1193182.0 / 2048.0)); }

// The device asks for block k when it has `kBuffered` blocks left to play, plus a late wake-up of up
// to `jitterMs`; its sample j plays at j / (pace * 48000) s.
Played Simulate(double pace, double jitterMs, const std::vector<Added>& adds, double seconds, unsigned seed = 1) {
  StreamFollower follower(kBlock);
  ToneSynth synth;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> late(0, jitterMs / 1000);
  struct Rendered {
    std::int64_t k, first, step;
  };
  std::vector<Rendered> blocks;
  const double deviceRate = pace * kSampleRate;
  std::size_t nextAdd = 0;
  double previous = 0;
  for (std::int64_t k = 0;; ++k) {
    // The first blocks fill the device at once.
    double moment = k <= kBuffered ? 0.001 * double(k) : double(k - kBuffered) * double(kBlock) / deviceRate + late(random);
    moment = std::max(moment, previous);
    previous = moment;
    if (moment > seconds) break;
    for (; nextAdd < adds.size() && adds[nextAdd].at <= moment; ++nextAdd) {
      const Added& add = adds[nextAdd];
      follower.SoundAdded(SampleAtTick(add.start), synth);
      synth.AddTone(add.start, add.ticks, 900);
    }
    const StreamFollower::Block block = follower.Next(std::llround(moment * kSampleRate), kBlock, synth);
    if (!block.fill) blocks.push_back({k, block.first, block.step});
    synth.DropBefore(follower.KeepFrom());
  }
  Played run;
  for (const Added& add : adds) {
    Heard heard{SampleAtTick(add.start)};
    for (const Rendered& block : blocks) {
      if (heard.sample < block.first || heard.sample >= block.first + block.step) continue;
      // The device's sample i of a block is the synthesis' first + i * step / count.
      const std::int64_t i = ((heard.sample - block.first) * kBlock + block.step - 1) / block.step;
      heard.latency = double(block.k * kBlock + i) / deviceRate - double(heard.sample) / kSampleRate;
      break;
    }
    run.heard.push_back(heard);
  }
  run.counts = follower.counts();
  run.aheadAtEnd = follower.ahead();
  return run;
}

// A tune as the game schedules one: all its notes at once, each a tone and a short silence.
void AddTune(std::vector<Added>& adds, double at, double from, int notes, double toneSeconds, double gapSeconds) {
  double start = from;
  for (int i = 0; i < notes; ++i) {
    adds.push_back({at, TickAt(start), TickAt(start + toneSeconds) - TickAt(start)});
    start += toneSeconds + gapSeconds;
  }
}

TEST(StreamFollower, TunesKeepTheirRhythmAtAnyDevicePace) {
  for (const double pace : {0.90, 0.95, 1.00, 1.01}) {
    for (const double jitter : {0.0, 4.0}) {
      SCOPED_TRACE(testing::Message() << "device pace " << pace << ", wake-ups up to " << jitter << " ms late");
      // The stream runs silent for a while first, as it does before the game's first sound.
      std::vector<Added> adds;
      AddTune(adds, 2.0, 2.0, 60, 0.09, 0.012);  // started at once: scheduled for now
      AddTune(adds, 9.0, 9.5, 60, 0.15, 0.030);  // scheduled ahead of time, after a silence
      const Played run = Simulate(pace, jitter, adds, 22.0);
      for (std::size_t tune = 0; tune < 2; ++tune) {
        const double first = run.heard[tune * 60].latency;
        ASSERT_GT(first, 0) << "tune " << tune << " never started";
        for (std::size_t i = tune * 60; i < tune * 60 + 60; ++i) {
          ASSERT_GE(run.heard[i].latency, 0) << "note " << i << " was cut";
          EXPECT_NEAR(run.heard[i].latency, first, 0.005) << "note " << i;
        }
      }
      EXPECT_EQ(run.counts.underruns, 0u);
    }
  }
}

TEST(StreamFollower, ASoundAfterSilenceStartsInTheNextBlock) {
  const double block = double(kBlock) / kSampleRate;
  for (const double pace : {0.90, 1.00, 1.01}) {
    // A bell added at its own tick, at several moments within a block's time, well apart.
    std::vector<Added> adds;
    for (int i = 0; i < 8; ++i) {
      const double at = 2.0 + i * 0.8 + block * i / 8;
      adds.push_back({at, TickAt(at), kBellTicks});
    }
    const Played run = Simulate(pace, 2.0, adds, 10.0);
    for (const Heard& heard : run.heard) {
      SCOPED_TRACE(testing::Message() << "pace " << pace << ", bell at sample " << heard.sample);
      ASSERT_GE(heard.latency, 0) << "never rendered from its first sample";
      // The device's buffer and the wait for the next callback; the lead (three blocks) not at all.
      EXPECT_LE(heard.latency, (kBuffered + 1) * block / pace + 0.003);
    }
  }
}

TEST(StreamFollower, BellsBackToBackAreNotCutAndTheLeadComesBack) {
  // The cascade: each bell rung when the last one ends, the game a little late to ring it.
  std::vector<Added> adds;
  Tick start = TickAt(2.0);
  for (int i = 0; i < 8; ++i) {
    adds.push_back({double(SampleAtTick(start)) / kSampleRate + 0.0003, start, kBellTicks});
    start += kBellTicks;
  }
  const Played run = Simulate(1.0, 2.0, adds, 7.0);
  const double block = double(kBlock) / kSampleRate;
  for (std::size_t i = 0; i < run.heard.size(); ++i) {
    ASSERT_GE(run.heard[i].latency, 0) << "bell " << i << " was cut";
    if (i > 0) {
      EXPECT_NEAR(run.heard[i].latency, run.heard[i - 1].latency, block + 0.001) << "bell " << i;
    }
  }
  // Back to the lead over the silence after them.
  EXPECT_EQ(run.aheadAtEnd, 0);
}

}  // namespace
}  // namespace guess
