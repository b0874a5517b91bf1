// How a real-time audio stream keeps the synthesis on the game clock: for each block a device asks
// for, which of the synthesis' samples it gets. The device keeps a pace of its own (a little
// faster or slower than the clock, its callbacks early or late); the stream runs a fixed lead
// behind the clock, so that a tone scheduled for now has not been rendered yet, and follows the
// device block by block. A sound that answers a key after a silence does not wait for the lead: it
// starts in the next block, and the stream keeps that offset until the first silence between its
// notes is made that much longer; every other sound plays at the lead, on its tick. Pure arithmetic on sample
// counts, so a simulated device drives it exactly as a real one does.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "platform/sound/tone_synth.h"

namespace guess {

class StreamFollower {
 public:
  // Silence this long before a sound makes it the start of a stretch (a tune's notes, all scheduled
  // at once, are closer together), which may start at once.
  static constexpr std::int64_t kQuietBeforeSound = kSampleRate / 10;
  // A sound that begins this soon after a key (or with it) answers it, and may start at once.
  static constexpr std::int64_t kAnswerSpan = kSampleRate / 20;

  // `blockSamples`: what the device is asked for a callback; the lead is three of them.
  explicit StreamFollower(std::int64_t blockSamples);

  struct Block {
    std::int64_t first = 0;  // the synthesis sample of the block's first sample
    std::int64_t step = 0;  // synthesis samples the block's samples are taken from, evenly
    bool fill = false;  // silence while a device just opened fills up: nothing of the stream
    // The block's first samples are silence, the rest (count less these) taken from the synthesis:
    // a rest of a stretch that started at once made longer, to take its offset back.
    std::int64_t silence = 0;
  };
  // A callback at clock sample `clock` asking for `count` samples, with the tones as they are now.
  Block Next(std::int64_t clock, std::int64_t count, const ToneSynth& synth);
  // Before tones whose first sound is at `first` are added to `synth`: a sound that comes where
  // the stream has already played silence takes the stream back to it, as far as the stream runs
  // ahead of its lead, so it is not cut.
  void SoundAdded(std::int64_t first, const ToneSynth& synth);
  // A key came at clock sample `sample` (-1: none that a sound added now answers).
  void KeyAt(std::int64_t sample) { keyAt_ = sample; }
  bool Answers(std::int64_t sound) const { return keyAt_ >= 0 && sound >= keyAt_ && sound < keyAt_ + kAnswerSpan; }
  // A sound that answers a key, due by now at `first`, after a silence, on a device that can replace the `queued`
  // samples it holds but has not played: how many of them take the synthesis from `first` on (0:
  // none, the stream goes on as it was). The stream runs that much further ahead from then on.
  std::int64_t StartAt(std::int64_t first, std::int64_t queued, const ToneSynth& synth);
  // The device was opened again: the stream starts on the clock anew, keeping the pace it learnt.
  void Restart();

  std::int64_t lead() const { return lead_; }
  std::int64_t block() const { return block_; }
  // Where the next block starts; tones that ended well before it may be forgotten.
  std::int64_t next() const { return next_; }
  std::int64_t KeepFrom() const { return next_ - kQuietBeforeSound - 2 * lead_; }
  // How far the stream runs ahead of its lead (a stretch that started at once), in samples.
  std::int64_t ahead() const { return ahead_; }

  struct Counts {
    std::uint64_t underruns = 0;  // callbacks more than three blocks after the last: the device ran dry
    std::uint64_t skips = 0;  // moves across silence, and blocks that took half a block more or fewer to catch up
    std::uint64_t starts = 0;  // sounds after a silence started at once
    std::uint64_t backs = 0;  // sounds that took the stream back over silence it had played
    std::uint64_t gaps = 0;  // rests made longer to take a stretch that started at once back to its lead
  };
  const Counts& counts() const { return counts_; }

 private:
  const std::int64_t block_;
  const std::int64_t lead_;
  std::int64_t next_ = 0;
  std::int64_t ahead_ = 0;
  std::uint64_t callbacks_ = 0;  // since the device was opened
  std::uint64_t paced_ = 0;  // of them, those since the stream started
  std::int64_t lastClock_ = 0;
  bool anchored_ = false;
  std::int64_t keyAt_ = -1;
  // The sound after the last rest made longer (counted once a rest).
  std::int64_t gapSound_ = -1;
  // How far the stream ran ahead of where the clock puts it, at recent callbacks.
  std::array<std::int64_t, 8> lags_{};
  // The device's pace: its samples a clock sample, measured over the last 200 callbacks (a second of
  // 5 ms blocks).
  double rate_ = 1;
  std::array<std::pair<std::int64_t, std::int64_t>, 200> history_{};  // clock, samples delivered before
  std::uint64_t callbacksPaced_ = 0;
  std::int64_t delivered_ = 0;
  Counts counts_;
};

}  // namespace guess
