// The headless machine: a tick counter for a clock, a key script for a keyboard, and recorders
// for the speaker (ToneSynth, for the WAV) and for what the game does (the JSON Lines event log).
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/exit_status.h"

namespace guess {

namespace {

// A recording brings its own time of day, so playback starts at the clock the recorded run had,
// whatever the option says.
std::int64_t ClockOf(const HeadlessPlatform::Options& options) {
  return options.recording ? options.recording->clockHundredths : options.clockHundredths;
}

}  // namespace

// The base class is initialised before options_, so ClockOf still reads `options` before the move
// empties it.
HeadlessPlatform::HeadlessPlatform(Options options) : BackendCore(ClockOf(options)), options_(std::move(options)) {
  if (options_.recording) options_.clockHundredths = options_.recording->clockHundredths;
  // Brings any clock value into one day. The remainder keeps the sign in C++, so -1 stays -1 here
  // and the next line turns it into kHundredthsPerDay - 1.
  options_.clockHundredths %= kHundredthsPerDay;
  if (options_.clockHundredths < 0) options_.clockHundredths += kHundredthsPerDay;
  options_.maxTicks = std::max<Tick>(options_.maxTicks, 0);
}

// Turns each way out of the program into a RunEnd: a plain return keeps Cause::Program and an
// empty message, while exceptions derived from std::exception become results instead of reaching
// the caller.
HeadlessPlatform::RunEnd HeadlessPlatform::Run(const std::function<int(Platform&)>& program) {
  RunEnd end;
  try {
    end.status = program(*this);
  } catch (const PlatformExit& exit) {
    // stopCause_ was set just before the machine threw, since the exception itself carries only a
    // status and a message.
    end = {exit.status, exit.message, stopCause_};
  } catch (const std::exception& failure) {
    end = {exit_status::kStoppingError, std::string("the run failed: ") + failure.what(), RunEnd::Cause::Failure};
  }
  // An exit already noted has ended the run, so a second one is not added.
  if (!ended()) Note(GameEvent{.kind = GameEvent::Kind::Exit, .number = end.status});
  return end;
}

// Looking does not use up a key: the index stays on it, so repeated calls give the same tick until
// PressNextScriptKey moves on. Waits and markers met on the way are consumed here.
std::optional<Tick> HeadlessPlatform::NextScriptKey() {
  if (options_.recording) {
    const auto& presses = options_.recording->presses;
    if (nextPress_ < presses.size()) return presses[nextPress_].tick;
    return std::nullopt;
  }
  const auto& script = options_.script;
  while (block_ == Block::None && nextItem_ < script.size()) {
    const ScriptItem& item = script[nextItem_];
    switch (item.kind) {
      case ScriptItem::Kind::Key:
        return nextKeyTick_;
      case ScriptItem::Kind::Wait:
        // Saturates: waits enough to pass the counter's end are a key never pressed (past maxTicks).
        nextKeyTick_ += std::min(std::max<Tick>(item.waitTicks, 0), std::numeric_limits<Tick>::max() - nextKeyTick_);
        break;
      case ScriptItem::Kind::UntilPause:
        block_ = Block::Pause;
        break;
      case ScriptItem::Kind::UntilInput:
        block_ = Block::Input;
        break;
    }
    // Reached for waits and markers only. A marker is therefore already passed while block_ holds
    // the script, which leftover() allows for.
    ++nextItem_;
  }
  return std::nullopt;
}

// Call only after NextScriptKey has given a tick: that call leaves the index on a key, and nothing
// here checks for the end or for another kind of item.
void HeadlessPlatform::PressNextScriptKey() {
  if (options_.recording) {
    Press(options_.recording->presses[nextPress_++].key);
    return;
  }
  const Tick at = nextKeyTick_;
  const KeyPress key = options_.script[nextItem_].key;
  ++nextItem_;
  // Counts from the tick the key was due, not from now_. Three plain keys at the start are due at
  // 0, 1 and 2, so a first wait at tick 10 finds all three typed ahead.
  nextKeyTick_ = at + 1;
  Press(key);
}

void HeadlessPlatform::PressDueKeys() {
  for (auto at = NextScriptKey(); at && *at <= now_; at = NextScriptKey()) PressNextScriptKey();
}

// The frame sink runs before now_ changes, because the picture still belongs to the span being
// left. An earlier tick never moves the clock back.
void HeadlessPlatform::AdvanceTo(Tick tick) {
  if (frameSink_ && tick > now_) frameSink_(now_, tick);
  now_ = std::max(now_, tick);
  FlushEventsUntil(now_);
}

// The cause must be stored before the throw, as Run reads it in its handler.
void HeadlessPlatform::StopAt(Tick tick, RunEnd::Cause cause, int status, std::string message) {
  AdvanceTo(tick);
  stopCause_ = cause;
  throw PlatformExit{status, std::move(message)};
}

void HeadlessPlatform::StopPastMaxTicks() {
  StopAt(options_.maxTicks, RunEnd::Cause::PastMaxTicks, exit_status::kStuck, "the run goes on past its time limit");
}

// Releases one marker per call, so "{pause}{pause}" takes two pauses to get through. With
// "a{pause}b" and a pause at tick 40, a is pressed as due, the marker is reached and released, and
// b is due at 41.
void HeadlessPlatform::Unblock(Block reason) {
  PressDueKeys();  // this also lets the script reach a marker that follows those keys
  if (block_ != reason) return;
  block_ = Block::None;
  nextKeyTick_ = now_ + 1;
}

// Jumps from key to key up to the deadline. Gives true when a press ended the wait and false when
// the deadline was reached.
bool HeadlessPlatform::WaitUntil(Tick deadline, bool wakeOnPress) {
  // Keys due by now were pressed before this wait began: they are typed ahead, not a wake-up.
  PressDueKeys();
  for (;;) {
    const std::optional<Tick> key = NextScriptKey();
    // A key due exactly at the deadline is still pressed, and wins over the timeout.
    if (key && *key <= deadline) {
      if (*key > options_.maxTicks) StopPastMaxTicks();
      AdvanceTo(*key);
      PressNextScriptKey();
      if (wakeOnPress) return true;
      continue;
    }
    // No key is left before the deadline at this point. With a recorded end at tick 500, a wait to
    // 500 finishes normally and a wait to 501 stops at 500.
    if (const auto& recording = options_.recording; recording && recording->end && deadline > recording->end->tick) {
      // The recorded program ended here (closed or stopped): so does its playback.
      const RecordedEnd end = *recording->end;
      StopAt(end.tick, RunEnd::Cause::RecordedEnd, end.status,
             "the recorded game ends here, at tick " + std::to_string(end.tick) + ", with status " + std::to_string(end.status));
    }
    // Tested before maxTicks, so a wait without end is reported as a missing key and not as a run
    // that took too long. The clock stays where it is.
    if (deadline == kNever) {
      stopCause_ = RunEnd::Cause::NoKeyWillCome;
      if (!options_.recording) throw PlatformExit{exit_status::kStuck, "the game waits for a key the script never gives"};
      const Recording& recording = *options_.recording;
      const Tick last = recording.presses.empty() ? 0 : recording.presses.back().tick;
      throw PlatformExit{exit_status::kStuck, "the recording ended (its last key at tick " + std::to_string(last) + ", line " +
                                std::to_string(recording.lastKeyLine) + ") and the game waits for a key at tick " +
                                std::to_string(now_) + (recording.end ? "" : "; the recording has no end line, so it was cut off")};
    }
    if (deadline > options_.maxTicks) StopPastMaxTicks();
    AdvanceTo(deadline);
    return false;
  }
}

// For "a{pause}bc" held at its marker, nextItem_ is 2, so first is 1 and count is 3: the marker, b
// and c.
HeadlessPlatform::Leftover HeadlessPlatform::leftover() const {
  if (options_.recording) {
    const std::size_t presses = options_.recording->presses.size();
    return {presses - nextPress_, nextPress_};
  }
  // A marker still holding the keys after it has not been used either.
  const std::size_t first = block_ == Block::None ? nextItem_ : nextItem_ - 1;
  return {options_.script.size() - first, first};
}

// Every look presses the keys due by now; a pause or a line read also releases the marker of its
// own kind.
void HeadlessPlatform::LookAtKeys(Look why) {
  switch (why) {
    case Look::Key: PressDueKeys(); break;
    case Look::Pause: Unblock(Block::Pause); break;
    case Look::Input: Unblock(Block::Input); break;
  }
}

void HeadlessPlatform::Sound(Tick start, std::span<const Tone> tones) {
  ForEachTone(start, tones, [this](Tick at, const Tone& tone) {
    // Rests make no sound, so they are not passed on.
    if (tone.hz <= 0) return;
    if (synthesised_) {
      synth_.AddTone(at, tone.ticks, tone.hz);
    } else {
      unsynthesised_.push_back({at, tone.ticks, tone.hz});
    }
  });
}

const ToneSynth& HeadlessPlatform::synth() {
  if (!synthesised_) {
    synthesised_ = true;
    for (const ScheduledTone& tone : unsynthesised_) synth_.AddTone(tone.start, tone.ticks, tone.hz);
    unsynthesised_ = {};
    // Ended() cuts only a synth already set up. When the first call comes after the run's end, the
    // cut is made here, once the stored tones are in.
    if (ended()) synth_.EndAt(now_);
  }
  return synth_;
}

void HeadlessPlatform::Ended(Tick tick) {
  // The run ends here: what would have sounded later never did.
  if (synthesised_) synth_.EndAt(tick);
}

}  // namespace guess
