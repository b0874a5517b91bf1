// The audio stream against a simulated device: one that plays at its own pace (90% to 101% of real
// time), calls back late by a random few milliseconds and keeps two blocks buffered. Each tone's
// first sample is followed to the moment the device plays it.
#include "platform/sound/stream_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

namespace guess {
namespace {

constexpr int kBuffered = 2;

struct Added {
  double at;  // the real second the game adds it
  Tick start;
  Tick ticks;
  bool key = false;  // it answers a key pressed at its tick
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
// to `jitterMs`; its sample j plays at j / (pace * 48000) s. From `stallAt` on, it has stood still
// for 50 ms (run dry, and started again). With `overwriteMargin` >= 0 the device can replace what it
// holds but has not played from that many samples after what it plays as a tone is added.
Played Simulate(std::int64_t blockSamples, double pace, double jitterMs, const std::vector<Added>& adds, double seconds,
                double stallAt = -1, std::int64_t overwriteMargin = -1) {
  StreamFollower follower(blockSamples);
  ToneSynth synth;
  std::mt19937 random(1);
  std::uniform_real_distribution<double> late(0, jitterMs / 1000);
  struct Rendered {
    std::int64_t position, count, first, step;  // the device's first sample, its samples; the synthesis'
    double stood;
  };
  std::vector<Rendered> blocks;
  const double deviceRate = pace * kSampleRate;
  std::size_t nextAdd = 0;
  double previous = 0;
  double stood = 0;
  for (std::int64_t k = 0;; ++k) {
    // The first blocks fill the device at once.
    double moment = k <= kBuffered ? 0.001 * double(k) : double(k - kBuffered) * double(blockSamples) / deviceRate + late(random);
    if (stallAt >= 0 && moment + stood >= stallAt) stood = 0.05;
    moment = std::max(moment + stood, previous);
    previous = moment;
    if (moment > seconds) break;
    for (; nextAdd < adds.size() && adds[nextAdd].at <= moment; ++nextAdd) {
      const Added& add = adds[nextAdd];
      if (add.key) follower.KeyAt(SampleAtTick(add.start));
      follower.SoundAdded(SampleAtTick(add.start), synth);
      synth.AddTone(add.start, add.ticks, 900);
      // Added at its own moment, between the callbacks: blocks 0 to k-1 were handed over by then.
      const std::int64_t written = k * blockSamples;
      const auto played = std::int64_t((add.at - stood) * deviceRate);
      const std::int64_t queued = written - std::max(played, std::int64_t{0}) - overwriteMargin;
      const std::int64_t sound = SampleAtTick(add.start);
      if (overwriteMargin >= 0 && k > 0 && sound <= std::llround(add.at * kSampleRate) && queued > 0) {
        if (const std::int64_t taken = follower.StartAt(sound, queued, synth); taken > 0)
          blocks.push_back({written - taken, taken, sound, taken, stood});
      }
    }
    const StreamFollower::Block block = follower.Next(std::llround(moment * kSampleRate), blockSamples, synth);
    if (!block.fill)
      blocks.push_back({k * blockSamples + block.silence, blockSamples - block.silence, block.first, block.step, stood});
    synth.DropBefore(follower.KeepFrom());
  }
  Played run;
  for (const Added& add : adds) {
    Heard heard{SampleAtTick(add.start)};
    for (const Rendered& block : blocks) {
      if (heard.sample < block.first || heard.sample >= block.first + block.step) continue;
      // The device's sample i of a block is the synthesis' first + i * step / count.
      const std::int64_t i = ((heard.sample - block.first) * block.count + block.step - 1) / block.step;
      heard.latency = double(block.position + i) / deviceRate + block.stood - double(heard.sample) / kSampleRate;
      break;
    }
    run.heard.push_back(heard);
  }
  run.counts = follower.counts();
  run.aheadAtEnd = follower.ahead();
  return run;
}

// A tune as the game schedules one: all its notes at once, each a tone and a short silence.
void AddTune(std::vector<Added>& adds, double at, double from, int notes, double toneSeconds, double gapSeconds,
             bool key = false) {
  double start = from;
  for (int i = 0; i < notes; ++i) {
    adds.push_back({at, TickAt(start), TickAt(start + toneSeconds) - TickAt(start), key && i == 0});
    start += toneSeconds + gapSeconds;
  }
}

TEST(StreamFollower, TunesKeepTheirRhythmAtAnyDevicePace) {
  for (const auto& [block, pace, jitter] : {std::tuple{480, 0.90, 0.0}, std::tuple{480, 0.90, 4.0}, std::tuple{480, 0.95, 4.0},
                                           std::tuple{480, 1.00, 0.0}, std::tuple{480, 1.00, 4.0}, std::tuple{480, 1.01, 4.0},
                                           std::tuple{240, 0.90, 4.0}, std::tuple{240, 1.01, 4.0}}) {
    {
      SCOPED_TRACE(::testing::Message() << block << "-sample blocks, device pace " << pace << ", wake-ups up to " << jitter
                                      << " ms late");
      // The stream runs silent for a while first, as it does before the game's first sound.
      std::vector<Added> adds;
      AddTune(adds, 2.0, 2.0, 60, 0.09, 0.012);  // scheduled for now, as after a timed pause
      AddTune(adds, 9.0, 9.5, 60, 0.15, 0.030);  // scheduled ahead of time, after a silence
      const Played run = Simulate(block, pace, jitter, adds, 22.0);
      // No key to answer: the one for now waits for the lead as the other does, on its tick.
      EXPECT_NEAR(run.heard[0].latency, run.heard[60].latency, 0.005);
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

TEST(StreamFollower, ADeviceThatRanDryIsCountedAndCaughtUpWith) {
  std::vector<Added> adds;
  AddTune(adds, 2.0, 2.0, 100, 0.09, 0.012);
  const Played run = Simulate(240, 1.0, 1.0, adds, 14.0, 5.0);
  EXPECT_EQ(run.counts.underruns, 1u);
  // The note after it comes late; the stream catches up, half a block's samples more a block
  // (counted as skips), and the notes from half a second on are back on their ticks.
  const double first = run.heard[0].latency;
  EXPECT_GT(run.heard[30].latency, first + 0.02);
  EXPECT_GT(run.counts.skips, 0u);
  for (std::size_t i = 35; i < run.heard.size(); ++i) EXPECT_NEAR(run.heard[i].latency, first, 0.005) << "note " << i;
}

TEST(StreamFollower, ASoundAnsweringAKeyAfterSilenceStartsInTheNextBlockAndNoOtherDoes) {
  constexpr std::int64_t kBlockSamples = 480;
  const double block = double(kBlockSamples) / kSampleRate;
  for (const bool key : {true, false}) {
    for (const double pace : {0.90, 1.00, 1.01}) {
      // A bell added at its own tick, at several moments within a block's time, well apart.
      std::vector<Added> adds;
      for (int i = 0; i < 8; ++i) {
        const double at = 2.0 + i * 0.8 + block * i / 8;
        adds.push_back({at, TickAt(at), kBellTicks, key});
      }
      const Played run = Simulate(kBlockSamples, pace, 2.0, adds, 10.0);
      for (const Heard& heard : run.heard) {
        SCOPED_TRACE(::testing::Message() << (key ? "a key's bell" : "a bell of its own") << ", pace " << pace
                                          << ", bell at sample " << heard.sample);
        ASSERT_GE(heard.latency, 0) << "never rendered from its first sample";
        if (key) {
          // The device's buffer and the wait for the next callback; the lead (three blocks) not at all.
          EXPECT_LE(heard.latency, (kBuffered + 1) * block / pace + 0.003);
        } else {
          // The lead and the device's buffer, as every tone of a tune.
          EXPECT_NEAR(heard.latency, (3 + kBuffered) * block / pace, block / 2 + 0.003);
        }
      }
      EXPECT_EQ(run.counts.starts, key ? 8u : 0u);
    }
  }
}

TEST(StreamFollower, ATuneAnsweringAKeyIsBackOnTheLeadAfterItsFirstRest) {
  // Blocks shorter than the rests, and longer (one may then step over the first rest whole).
  for (const auto& [blockSamples, backBy] : {std::pair{480, 1}, std::pair{640, 2}}) {
    for (const double pace : {0.90, 1.00, 1.01}) {
      SCOPED_TRACE(::testing::Message() << blockSamples << "-sample blocks, pace " << pace);
      // The game's answer to a line: scheduled for now, 12 ms rests; and a tune of its own later.
      std::vector<Added> adds;
      AddTune(adds, 2.0, 2.0, 20, 0.09, 0.012, true);
      AddTune(adds, 6.0, 6.5, 20, 0.09, 0.012);
      const Played run = Simulate(blockSamples, pace, 2.0, adds, 10.0);
      const double onLead = run.heard[20].latency;
      ASSERT_GT(onLead, 0);
      EXPECT_LT(run.heard[0].latency, onLead - 0.015) << "not started at once";
      for (std::size_t i = 1; i < 20; ++i) {
        ASSERT_GE(run.heard[i].latency, 0) << "note " << i << " was cut";
        EXPECT_LE(run.heard[i].latency, onLead + 0.005) << "note " << i << " later than the lead";
        if (i >= std::size_t(backBy)) {
          EXPECT_NEAR(run.heard[i].latency, onLead, 0.005) << "note " << i;
        }
      }
      EXPECT_EQ(run.aheadAtEnd, 0);
    }
  }
}

TEST(StreamFollower, ASoundDueNowIsWrittenOverTheQueuedSilence) {
  // A device that keeps a deep queue (two 5 ms refills) and can replace what it holds.
  constexpr std::int64_t kRefill = 240;
  constexpr std::int64_t kMargin = 48;
  for (const double pace : {0.90, 1.00, 1.01}) {
    std::vector<Added> adds;
    for (int i = 0; i < 8; ++i) {
      // The bell, and a tone right after it in the same stretch, both for the tick begun.
      const Tick tick = TickAt(2.0 + i * 0.8 + 0.005 * i / 8);
      const double at = double(SampleAtTick(tick)) / kSampleRate + 0.0003;
      adds.push_back({at, tick, kBellTicks, true});
      adds.push_back({at, tick + kBellTicks, 20, true});
    }
    const Played run = Simulate(kRefill, pace, 2.0, adds, 10.0, -1, kMargin);
    for (std::size_t i = 0; i < run.heard.size(); i += 2) {
      SCOPED_TRACE(::testing::Message() << "pace " << pace << ", bell at sample " << run.heard[i].sample);
      ASSERT_GE(run.heard[i].latency, 0) << "never rendered from its first sample";
      // Not behind the queue: the margin, and the tick already begun when it was added.
      EXPECT_LE(run.heard[i].latency, double(kMargin) / kSampleRate / pace + 0.002);
      // What follows keeps the stretch's rhythm.
      ASSERT_GE(run.heard[i + 1].latency, 0);
      EXPECT_NEAR(run.heard[i + 1].latency, run.heard[i].latency, 0.002);
    }
  }
}

TEST(StreamFollower, OnlySilenceIsWrittenOver) {
  StreamFollower follower(240);
  ToneSynth synth;
  for (std::int64_t clock = 0; clock < 24000; clock += 240) follower.Next(clock, 240, synth);
  const std::int64_t next = follower.next();
  follower.KeyAt(next - 300);
  // A tone still sounding in what is queued, or just before the sound: nothing is replaced.
  synth.AddTone(TickAt(double(next - 200) / kSampleRate), 10, 900);
  EXPECT_EQ(follower.StartAt(next + 2000, 480, synth), 0);
  // Played already: not for overwriting.
  EXPECT_EQ(follower.StartAt(next - 100, 480, synth), 0);
  // Once that has played, over silence: the stream moves ahead by what it replaces.
  for (std::int64_t clock = 24000; clock < 48000; clock += 240) follower.Next(clock, 240, synth);
  const std::int64_t now = follower.next();
  // A sound that answers no key waits for the lead.
  EXPECT_EQ(follower.StartAt(now + 1000, 480, synth), 0);
  follower.KeyAt(now + 1000 - StreamFollower::kAnswerSpan);
  EXPECT_EQ(follower.StartAt(now + 1000, 480, synth), 0);
  follower.KeyAt(now + 900);
  EXPECT_EQ(follower.StartAt(now + 1000, 480, synth), 480);
  EXPECT_EQ(follower.next(), now + 1480);
  EXPECT_EQ(follower.ahead(), 1480);
}

TEST(StreamFollower, BellsBackToBackAreNotCutAndTheLeadComesBack) {
  // The cascade: each bell rung when the last one ends, the game a little late to ring it.
  std::vector<Added> adds;
  Tick start = TickAt(2.0);
  for (int i = 0; i < 8; ++i) {
    adds.push_back({double(SampleAtTick(start)) / kSampleRate + 0.0003, start, kBellTicks, i == 0});
    start += kBellTicks;
  }
  constexpr std::int64_t kBlockSamples = 480;
  const Played run = Simulate(kBlockSamples, 1.0, 2.0, adds, 7.0);
  const double block = double(kBlockSamples) / kSampleRate;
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
