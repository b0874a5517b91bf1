// The headless machine: a tick counter for a clock, a key script for a keyboard, and recorders
// for the speaker (ToneSynth, for the WAV) and for what the game does (the JSON Lines event log).
#include "platform/headless/headless_platform.h"

#include <algorithm>

#include "platform/time_of_day.h"

namespace guess {

HeadlessPlatform::HeadlessPlatform(Options options) : options_(std::move(options)) {
  options_.clockHundredths %= kHundredthsPerDay;
  if (options_.clockHundredths < 0) options_.clockHundredths += kHundredthsPerDay;
  options_.maxTicks = std::max<Tick>(options_.maxTicks, 0);
}

std::int64_t HeadlessPlatform::TimeOfDayHundredths() { return TimeOfDayAtTick(options_.clockHundredths, now_); }

std::optional<Tick> HeadlessPlatform::NextScriptKey() {
  const auto& script = options_.script;
  while (block_ == Block::None && nextItem_ < script.size()) {
    const ScriptItem& item = script[nextItem_];
    switch (item.kind) {
      case ScriptItem::Kind::Key:
        return nextKeyTick_;
      case ScriptItem::Kind::Wait:
        nextKeyTick_ += std::max<Tick>(item.waitTicks, 0);
        break;
      case ScriptItem::Kind::UntilPause:
        block_ = Block::Pause;
        break;
      case ScriptItem::Kind::UntilInput:
        block_ = Block::Input;
        break;
    }
    ++nextItem_;
  }
  return std::nullopt;
}

void HeadlessPlatform::PressNextScriptKey() {
  const Tick at = nextKeyTick_;
  const KeyPress key = options_.script[nextItem_].key;
  ++nextItem_;
  nextKeyTick_ = at + 1;
  Press(key);
}

void HeadlessPlatform::PressDueKeys() {
  for (auto at = NextScriptKey(); at && *at <= now_; at = NextScriptKey()) PressNextScriptKey();
}

void HeadlessPlatform::AdvanceTo(Tick tick) {
  if (frameSink_ && tick > now_) frameSink_(now_, tick);
  now_ = std::max(now_, tick);
  log_.FlushUntil(now_);
}

void HeadlessPlatform::Unblock(Block reason) {
  PressDueKeys();  // this also lets the script reach a marker that follows those keys
  if (block_ != reason) return;
  block_ = Block::None;
  nextKeyTick_ = now_ + 1;
}

bool HeadlessPlatform::WaitUntil(Tick deadline, bool wakeOnPress) {
  // Keys due by now were pressed before this wait began: they are typed ahead, not a wake-up.
  PressDueKeys();
  for (;;) {
    const std::optional<Tick> key = NextScriptKey();
    if (key && *key <= deadline) {
      if (*key > options_.maxTicks) {
        AdvanceTo(options_.maxTicks);
        throw PlatformExit{3, "the run goes on past --max-seconds"};
      }
      AdvanceTo(*key);
      PressNextScriptKey();
      if (wakeOnPress) return true;
      continue;
    }
    if (deadline == kNever) throw PlatformExit{3, "the game waits for a key the script never gives"};
    if (deadline > options_.maxTicks) {
      AdvanceTo(options_.maxTicks);
      throw PlatformExit{3, "the run goes on past --max-seconds"};
    }
    AdvanceTo(deadline);
    return false;
  }
}

std::optional<KeyPress> HeadlessPlatform::TakeKey() {
  PressDueKeys();
  return keys_.Pop();
}

void HeadlessPlatform::ClearKeys() {
  PressDueKeys();
  keys_.Clear();
}

void HeadlessPlatform::Press(KeyPress key) {
  lastPress_ = now_;
  if (const std::optional<Tick> bell = keys_.Press(key, now_)) Ring(*bell, kBellTicks, kBellHz);
}

void HeadlessPlatform::PlayTones(Tick start, std::span<const Tone> tones) {
  synth_.Add(start, tones);
  log_.AddTones(start, tones);
  log_.FlushUntil(now_);
}

Tick HeadlessPlatform::SoundBell(Tick earliest, Tick ticks, int hz) {
  const Tick start = keys_.ScheduleBell(earliest, ticks);
  Ring(start, ticks, hz);
  return start;
}

void HeadlessPlatform::Ring(Tick start, Tick ticks, int hz) {
  synth_.AddTone(start, ticks, hz);
  log_.AddBell(start, ticks);
  log_.FlushUntil(now_);
}

void HeadlessPlatform::Note(const GameEvent& event) {
  if (noteSink_) noteSink_(now_, event);
  log_.Add(now_, FormatGameEvent(now_, event));
  switch (event.kind) {
    case GameEvent::Kind::Pause:
      Unblock(Block::Pause);
      if (screenSink_) screenSink_("pause");
      break;
    case GameEvent::Kind::Input:
      Unblock(Block::Input);
      if (screenSink_) screenSink_("input");
      break;
    case GameEvent::Kind::Ending:
      if (screenSink_) screenSink_("end");
      break;
    case GameEvent::Kind::Exit:
      log_.Flush();
      break;
    default:
      break;
  }
}

}  // namespace guess
