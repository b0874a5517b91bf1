// The headless machine: a virtual clock that jumps straight to the next deadline or scripted key,
// so a whole run takes milliseconds. Records what the game does through optional recorders.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "platform/keyboard_buffer.h"
#include "platform/platform.h"
#include "platform/tone_synth.h"

namespace guess {

// One item of a key script.
struct ScriptItem {
  enum class Kind { Key, UntilPause, UntilInput, Wait };
  Kind kind = Kind::Key;
  KeyPress key;          // Kind::Key
  Tick waitTicks = 0;    // Kind::Wait
};

// Parses "{enter}", "{{", "{pause}", "{wait 2.5}" and the rest; throws std::invalid_argument
// with a message naming the bad item.
std::vector<ScriptItem> ParseKeyScript(std::string_view script);

// How the script is played: keys are pressed one fine tick apart, the first at tick 0, so the keys
// at its start are typed ahead of the game. A key due by the time a wait begins counts as pressed
// before it (it goes into the buffer but does not end the wait). {pause} holds the keys after it
// until the game next starts a pause, {input} until it next starts reading a line; they then follow
// from that tick + 1. A wait lets that many ticks pass before the next key. Items left at the end
// of the run are ignored. A wait no key can end, or one that passes maxTicks, throws PlatformExit.
class HeadlessPlatform : public Platform {
 public:
  struct Options {
    std::int64_t clockHundredths = 0;          // time of day at tick 0
    std::vector<ScriptItem> script;
    Tick maxTicks = SecondsToFineTicks(200000);
  };
  explicit HeadlessPlatform(Options options);

  Tick Now() override { return now_; }
  std::int64_t TimeOfDayHundredths() override;
  bool WaitUntil(Tick deadline, bool wakeOnPress) override;
  std::optional<KeyPress> TakeKey() override;
  void ClearKeys() override;
  void PlayTones(Tick start, std::span<const Tone> tones) override;
  Tick SoundBell(Tick earliest, Tick ticks, int hz) override;
  void Note(const GameEvent& event) override;

  // Called for every event, with the tick it happened at (tones, rests and bells at the tick they
  // start sounding, in tick order with the rest). Sounds still ahead when the exit is noted
  // follow it; FlushEvents() writes them at any other end.
  using LoggedEvent = guess::LoggedEvent;
  void SetEventSink(std::function<void(const LoggedEvent&)> sink) { log_.SetSink(std::move(sink)); }
  void FlushEvents() { log_.Flush(); }
  // Called at each pause start, line read start and the end of the run, with "pause", "input"
  // or "end"; the framebuffer is attached and current.
  void SetScreenSink(std::function<void(std::string_view what)> sink) { screenSink_ = std::move(sink); }
  // For a video. The frame sink is called just before the clock jumps from `from` to a later `to`,
  // while the framebuffer still shows what it showed all through [from, to). The note sink sees
  // every game event with its tick, before the recorders do.
  void SetFrameSink(std::function<void(Tick from, Tick to)> sink) { frameSink_ = std::move(sink); }
  void SetNoteSink(std::function<void(Tick, const GameEvent&)> sink) { noteSink_ = std::move(sink); }
  // The tick of the latest key press (modifiers alone included), or -1 before the first.
  Tick lastPressTick() const { return lastPress_; }

  const ToneSynth& synth() const { return synth_; }
  // Presses the key now (tests use this to type ahead without a script).
  void Press(KeyPress key);
  std::size_t keysBuffered() const { return keys_.size(); }

 private:
  enum class Block { None, Pause, Input };
  // The tick of the next scripted key, or nothing while the script waits for the game or is done.
  std::optional<Tick> NextScriptKey();
  // Presses the scripted keys due by now; the clock does not move.
  void PressDueKeys();
  void PressNextScriptKey();
  void AdvanceTo(Tick tick);
  void Ring(Tick start, Tick ticks, int hz);
  void Unblock(Block reason);

  Options options_;
  Tick now_ = 0;
  KeyboardBuffer keys_;
  ToneSynth synth_;
  EventLog log_;
  std::function<void(std::string_view)> screenSink_;
  std::function<void(Tick, Tick)> frameSink_;
  std::function<void(Tick, const GameEvent&)> noteSink_;
  Tick lastPress_ = -1;
  std::size_t nextItem_ = 0;  // into options_.script
  Tick nextKeyTick_ = 0;      // when the next scripted key is pressed
  Block block_ = Block::None;
};

}  // namespace guess
