// What every backend shares, so that each writes only its device: the keyboard buffer and the drop
// bell, the bell schedule, sounds to the device and the log, the event log and the recording sinks,
// the note dispatch (pause, line read, end) and the exit record. platform/platform.h lists the
// hooks a backend writes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "platform/keyboard_buffer.h"
#include "platform/platform.h"
#include "platform/records/event_log.h"
#include "platform/records/recording.h"

namespace guess {

// The pause on the game's last screen, after a win: in effect it waits for a key to end the game.
inline constexpr std::int64_t kLastScreenPauseSeconds = 99999;

class BackendCore : public Platform {
 public:
  // The sinks, set before the run. The event log, one line at a time in tick order (from any
  // thread, never two at once; nothing follows the exit record). Each key press with the tick it
  // went in at, in order. The program's end (the exit record's tick and status), once, last. Every
  // game event with its tick, before the log sees it. The screen at each pause, line read and the
  // end ("pause", "input", "end"), the framebuffer attached and current.
  void SetEventSink(EventLog::Sink sink);
  void SetPressSink(std::function<void(const RecordedPress&)> sink) { pressSink_ = std::move(sink); }
  void SetEndSink(std::function<void(const RecordedEnd&)> sink) { endSink_ = std::move(sink); }
  void SetNoteSink(std::function<void(Tick, const GameEvent&)> sink) { noteSink_ = std::move(sink); }
  void SetScreenSink(std::function<void(std::string_view what)> sink) { screenSink_ = std::move(sink); }

  std::int64_t TimeOfDayHundredths() override;
  std::optional<KeyPress> TakeKey() override;
  void ClearKeys() override;
  void PlayTones(Tick start, std::span<const Tone> tones) override;
  Tick SoundBell(Tick earliest, Tick ticks, int hz) override;
  void Note(const GameEvent& event) override;

  // The exit record at Now() with `status`, unless there is one: from any thread. Sounds that
  // would start later never sounded; nothing is recorded after it.
  void EndRun(int status);
  // Writes the sounds the log still holds back (a run that ends without an exit).
  void FlushEvents();
  bool ended() const;
  // The time of day at tick 0, in hundredths of a second since midnight.
  std::int64_t clockHundredths() const { return clockHundredths_; }
  // The tick of the latest key press (modifiers alone included), or -1 before the first.
  Tick lastPressTick() const { return lastPress_; }
  std::size_t keysBuffered() const { return keys_.size(); }

 protected:
  explicit BackendCore(std::int64_t clockHundredths);
  // For a backend that reads its clock only once its device is up, before the game starts.
  void SetClockHundredths(std::int64_t hundredths);

  // Why the game looks at the keyboard.
  enum class Look { Key, Pause, Input };
  // Hooks (platform/platform.h). The speaker: a sound scheduled from `start` on.
  virtual void Sound(Tick start, std::span<const Tone> tones) = 0;
  // A bell (a key past a full line, a key that finds the buffer full): by default a sound like any other.
  virtual void Bell(Tick start, const Tone& tone) { Sound(start, std::span(&tone, 1)); }
  // The game looks at the keyboard at Now(): a backend presses the keys due by then.
  virtual void LookAtKeys(Look) {}
  // The exit record went out at `tick`.
  virtual void Ended(Tick) {}
  // The game waits on its last screen for a key to end it (true), or has gone on (false).
  virtual void WaitsForTheEnd(bool) {}

  // A key goes into the emulated PC at `tick` (the game's tick, Now() or the one the clock goes to):
  // recorded, and a key that finds the buffer full rings the bell.
  void Press(KeyPress key, Tick tick);
  // The clock passed `tick`: the held-back sounds that start by then go out.
  void FlushEventsUntil(Tick tick);

 private:
  void Ring(Tick start, Tick ticks, int hz);

  std::int64_t clockHundredths_;
  KeyboardBuffer keys_;  // the game's thread only
  Tick lastPress_ = -1;
  std::function<void(const RecordedPress&)> pressSink_;
  std::function<void(const RecordedEnd&)> endSink_;
  std::function<void(Tick, const GameEvent&)> noteSink_;
  std::function<void(std::string_view)> screenSink_;

  mutable std::mutex logMutex_;  // the exit may come from another thread (a lost display)
  EventLog log_;
  bool ended_ = false;
  bool onLastScreen_ = false;  // the game's thread only
};

}  // namespace guess
