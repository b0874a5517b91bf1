// Each block covers as many of the synthesis' samples as keep it on the game clock (a few more or
// fewer than the device asks for, the device's samples taken evenly from them). The device's pace is
// measured, its samples against the clock's over about a second of callbacks (from 88% to 112%),
// so a block takes the samples of its own length on the clock; what offset is left, from how far
// the stream ran ahead of the clock over the last few callbacks (so that one early or late callback
// does not count), goes within a few blocks, at most half a block's worth a block after a stall of
// the device. A stream far out of step is moved at once across a silence long enough that no tune
// is cut.
//
// The lead keeps room for a tone scheduled for now while sound plays, and keeps every tone the same
// time after its tick. A sound that answers a key after a silence is wanted sooner than that: the
// stream moves forward to it, up to the clock itself, and the lags are taken against that offset
// (ahead_). The first rest between its notes that a block begins in is then made as much longer as
// the offset (the block starts with silence of its own), so only the notes before it come early.
#include "platform/sound/stream_follower.h"

#include <algorithm>
#include <cmath>

namespace guess {
namespace {

constexpr double kFollowGain = 1.0 / 16;
// Callbacks before the pace is measured, rather than taken from the last opening or as 100%.
constexpr std::uint64_t kPaceMinimum = 16;
constexpr std::int64_t kJumpSamples = kSampleRate / 100;

}  // namespace

StreamFollower::StreamFollower(std::int64_t blockSamples) : block_(blockSamples), lead_(3 * blockSamples) {}

void StreamFollower::Restart() {
  callbacks_ = 0;
  callbacksPaced_ = 0;
  paced_ = 0;
  anchored_ = false;
}

StreamFollower::Block StreamFollower::Next(std::int64_t clock, std::int64_t count, const ToneSynth& synth) {
  const std::int64_t n = count;
  const std::int64_t due = clock - lead_;
  // A device just opened takes its first blocks faster than it plays them, more or fewer from one
  // opening to the next: those get silence, and the stream starts on the clock at the first block
  // asked for at the device's pace, so it is in step from its first sound on.
  const bool filling = !anchored_ && (callbacks_ == 0 || clock - lastClock_ < n / 2);
  const std::int64_t interval = clock - lastClock_;
  lastClock_ = clock;
  ++callbacks_;
  if (filling) return {0, n, true};
  const bool anchoredBefore = anchored_;
  if (!anchored_) {
    anchored_ = true;
    next_ = due;
    ahead_ = 0;
  }
  lags_[paced_ % lags_.size()] = next_ - ahead_ - due;
  ++paced_;
  const std::size_t seen = std::size_t(std::min<std::uint64_t>(paced_, lags_.size()));
  std::int64_t lagSum = 0;
  for (std::size_t i = 0; i < seen; ++i) lagSum += lags_[i];
  std::int64_t lag = lagSum / std::int64_t(seen);
  if (lag > kJumpSamples || lag < -kJumpSamples) {
    const std::int64_t moved = next_ - lag;
    if (synth.NextSoundFrom(std::min(next_, moved)) >= std::max(next_, moved) + n + kQuietBeforeSound) {
      next_ = moved;
      for (std::int64_t& past : lags_) past -= lag;
      lag = 0;
      ++counts_.skips;
    }
  }
  // A callback more than three blocks after the last: more than a device keeps buffered, so it ran
  // dry and a gap was heard.
  if (anchoredBefore && double(interval) > 3.0 * double(n) / rate_) {
    ++counts_.underruns;
    callbacksPaced_ = 0;  // the pace is measured anew from here, without the time the device stood
  }
  // The device's pace: the samples it took over the last second or so against the clock's.
  history_[callbacksPaced_ % history_.size()] = {clock, delivered_};
  ++callbacksPaced_;
  if (callbacksPaced_ > kPaceMinimum) {
    const auto& [oldClock, oldDelivered] =
        history_[callbacksPaced_ > history_.size() ? callbacksPaced_ % history_.size() : 0];
    if (clock > oldClock) rate_ = std::clamp(double(delivered_ - oldDelivered) / double(clock - oldClock), 0.88, 1.12);
  }
  delivered_ += n;
  const double share = double(n) / double(block_);  // the device may ask for other block sizes
  const double correction = std::clamp(double(lag) * kFollowGain, -double(block_ / 2) * share, double(block_ / 2) * share);
  if (std::abs(correction) >= double(block_ / 2) * share) ++counts_.skips;
  const std::int64_t step = std::max<std::int64_t>(1, std::lround(double(n) / rate_ - correction));
  const std::int64_t sound = synth.NextSoundFrom(next_ - ahead_);
  // Well inside a silence the stream goes back to its lead, so that a tone scheduled for now in the
  // next stretch is not cut; the silence it plays again is silence still.
  if (ahead_ > 0 && sound >= next_ + step + kQuietBeforeSound) {
    next_ -= ahead_;
    ahead_ = 0;
  }
  // In a rest of a stretch that started at once (nothing sounds at next_), the block begins with
  // silence of its own, as much of the offset as it holds: the rest is that much longer, and what
  // follows on the lead.
  std::int64_t silence = 0;
  std::int64_t taken = step;
  if (ahead_ > 0 && synth.NextSoundFrom(next_) > next_) {
    const std::int64_t inserted = std::min(ahead_, step - 1);
    silence = inserted * n / step;
    taken = step - inserted;
    ahead_ -= inserted;
    if (const std::int64_t upcoming = synth.NextSoundFrom(next_); upcoming != gapSound_) {
      gapSound_ = upcoming;
      ++counts_.gaps;
    }
  }
  // A sound that answers a key, due within this block, after a silence: the block starts at it, or
  // at the clock when it is due within the block, never later than the clock, so it sounds on its
  // own sample of the clock or as soon after as the device plays.
  if (silence == 0 && sound > next_ && sound < clock + step && Answers(sound) && synth.NextSoundFrom(sound - kQuietBeforeSound) >= sound) {
    const std::int64_t to = std::max(next_, std::min(sound, clock));
    if (to > next_) {
      ahead_ += to - next_;
      next_ = to;
      ++counts_.starts;
    }
  }
  const Block block{next_, taken, false, silence};
  next_ += taken;
  return block;
}

std::int64_t StreamFollower::StartAt(std::int64_t first, std::int64_t queued, const ToneSynth& synth) {
  if (!anchored_ || queued <= 0 || first < next_ || !Answers(first)) return 0;
  // Only silence may be replaced: none in what is queued, none for a while before the sound.
  if (synth.NextSoundFrom(std::min(next_ - queued, first - kQuietBeforeSound)) < first) return 0;
  ahead_ += first + queued - next_;
  next_ = first + queued;
  ++counts_.starts;
  return queued;
}

void StreamFollower::SoundAdded(std::int64_t first, const ToneSynth& synth) {
  if (!anchored_ || first >= next_ || ahead_ <= 0) return;
  if (synth.NextSoundFrom(first) < next_) return;  // sound was played there: it must not repeat
  const std::int64_t back = std::min(next_ - first, ahead_);
  next_ -= back;
  ahead_ -= back;
  ++counts_.backs;
}

}  // namespace guess
