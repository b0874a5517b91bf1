// The event log as JSON Lines: one object a line, "tick" and "event" first. Sounds are scheduled
// ahead of time, so the log holds them back and writes every event in tick order. The exit record
// is always the last line: sounds that would have started after it never sounded.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace guess {

struct LoggedEvent {
  Tick tick = 0;
  std::string json;  // the whole JSON object, "tick" and "event" first
};

// Appends `text` as a JSON string (quotes included). Bytes are Latin-1: controls and anything
// above 0x7E become \u escapes, so the line stays plain ASCII.
void AppendJsonString(std::string& out, std::string_view text);

// The shortest text that reads back as the same single-precision value, as std::to_chars writes it,
// worked out through printf for a library without a floating-point to_chars (the browser build's).
std::string ShortestFloatText(float value);

std::string FormatGameEvent(Tick tick, const GameEvent& event);
// A tone (hz > 0) or a rest.
std::string FormatToneEvent(Tick tick, const Tone& tone);
std::string FormatBellEvent(Tick tick, Tick ticks);

class EventLog {
 public:
  using Sink = std::function<void(const LoggedEvent&)>;

  void SetSink(Sink sink) { sink_ = std::move(sink); }
  // Something that happens at `tick` (now): the sounds due by then go first.
  void Add(Tick tick, std::string json);
  // A game event at `tick` (now); an exit ends the log (End).
  void AddEvent(Tick tick, const GameEvent& event);
  // The exit record at `tick`: the sounds due by then go first, the later ones are dropped, and
  // nothing is written after it.
  void End(Tick tick, std::string json);
  bool ended() const { return ended_; }
  // A sound that starts at `tick`, which may still lie ahead.
  void AddSound(Tick tick, std::string json);
  // The tones and rests of a tune that starts at `start`.
  void AddTones(Tick start, std::span<const Tone> tones);
  void AddBell(Tick start, Tick ticks) { AddSound(start, FormatBellEvent(start, ticks)); }
  // Writes the held-back sounds that start at or before `tick`.
  void FlushUntil(Tick tick);
  void Flush();
  std::size_t pending() const { return pending_.size(); }

 private:
  void Emit(Tick tick, std::string json);

  Sink sink_;
  std::multimap<Tick, std::string> pending_;  // equal ticks keep the order they were added in
  bool ended_ = false;
};

}  // namespace guess
