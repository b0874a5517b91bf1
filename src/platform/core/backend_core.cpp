/*
 * Carries what the game does to the backend's device hooks, the event log and the recording sinks.
 * Reading or clearing keys first calls LookAtKeys, so a backend can feed due keys through Press
 * before the buffer is touched. logMutex_ guards the log and ended_ together: once EndRun sets the
 * flag, later tones, bells and notes are dropped.
 */
#include "platform/core/backend_core.h"

#include "platform/realtime/time_of_day.h"

namespace guess {

BackendCore::BackendCore(std::int64_t clockHundredths)
    : clockHundredths_(TimeOfDayAtTick(clockHundredths, 0)) {}

void BackendCore::SetClockHundredths(std::int64_t hundredths) { clockHundredths_ = TimeOfDayAtTick(hundredths, 0); }

void BackendCore::SetEventSink(EventLog::Sink sink) {
  std::lock_guard lock(logMutex_);
  log_.SetSink(std::move(sink));
}

// Counted on from the start-up reading with the game's clock, so that a recording played back
// reads the very same times.
std::int64_t BackendCore::TimeOfDayHundredths() { return TimeOfDayAtTick(clockHundredths_, Now()); }

std::optional<KeyPress> BackendCore::TakeKey() {
  LookAtKeys(Look::Key);
  return keys_.Pop();
}

void BackendCore::ClearKeys() {
  LookAtKeys(Look::Key);
  keys_.Clear();
}

void BackendCore::Press(KeyPress key, Tick tick) {
  lastPress_ = tick;
  // A returned tick means this key rings the bell; the press sink gets the key either way.
  const std::optional<Tick> bell = keys_.Press(key, tick);
  if (pressSink_) pressSink_(RecordedPress{tick, key});
  if (bell) Ring(*bell, kBellTicks, kBellHz);
}

void BackendCore::PlayTones(Tick start, std::span<const Tone> tones) {
  std::lock_guard lock(logMutex_);
  if (ended_) return;
  Sound(start, tones);
  log_.AddTones(start, tones);
  log_.FlushUntil(Now());
}

Tick BackendCore::SoundBell(Tick earliest, Tick ticks, int hz) {
  // The buffer's bell schedule settles the start, so callers must go by the returned tick, not
  // `earliest`.
  const Tick start = keys_.ScheduleBell(earliest, ticks);
  Ring(start, ticks, hz);
  return start;
}

void BackendCore::Ring(Tick start, Tick ticks, int hz) {
  std::lock_guard lock(logMutex_);
  if (ended_) return;
  Bell(start, Tone{hz, ticks});
  log_.AddBell(start, ticks);
  log_.FlushUntil(Now());
}

void BackendCore::Note(const GameEvent& event) {
  if (ended()) return;
  if (noteSink_) noteSink_(Now(), event);
  if (event.kind == GameEvent::Kind::Exit) {
    // EndRun logs the exit itself, so returning here keeps it from being logged twice.
    EndRun(int(event.number));
    return;
  }
  {
    // The lock ends with this block because LookAtKeys below may reach Press and Ring, which take
    // the same non-recursive mutex.
    std::lock_guard lock(logMutex_);
    log_.AddEvent(Now(), event);
  }
  // Keys held back for a pause or a line read go in when it begins; the screen follows them.
  switch (event.kind) {
    case GameEvent::Kind::Pause:
      LookAtKeys(Look::Pause);
      if (screenSink_) screenSink_("pause");
      // A pause of 99999 qualifies, one of 10 does not; the flag lets Resume undo only a wait
      // announced here.
      if (event.number >= kLastScreenPauseSeconds) {
        onLastScreen_ = true;
        WaitsForTheEnd(true);
      }
      break;
    case GameEvent::Kind::Resume:
      if (onLastScreen_) {
        onLastScreen_ = false;
        WaitsForTheEnd(false);
      }
      break;
    case GameEvent::Kind::Input:
      LookAtKeys(Look::Input);
      if (screenSink_) screenSink_("input");
      break;
    case GameEvent::Kind::Ending:
      if (screenSink_) screenSink_("end");
      break;
    default:
      break;
  }
}

void BackendCore::EndRun(int status) {
  Tick tick = 0;
  {
    std::lock_guard lock(logMutex_);
    // The first exit wins: a later call leaves its tick and status unchanged.
    if (ended_) return;
    ended_ = true;
    tick = Now();
    log_.AddEvent(tick, GameEvent{.kind = GameEvent::Kind::Exit, .number = status});
  }
  // Called with the lock released, so the sink and Ended may call ended() without deadlock.
  if (endSink_) endSink_(RecordedEnd{tick, status});
  Ended(tick);
}

void BackendCore::FlushEvents() {
  std::lock_guard lock(logMutex_);
  log_.Flush();
}

void BackendCore::FlushEventsUntil(Tick tick) {
  std::lock_guard lock(logMutex_);
  log_.FlushUntil(tick);
}

bool BackendCore::ended() const {
  std::lock_guard lock(logMutex_);
  return ended_;
}

}  // namespace guess
