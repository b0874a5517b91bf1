// JSON Lines formatting of what the game does, shared by the backends' recorders.
#include "platform/event_log.h"

#include <charconv>
#include <cstdio>

namespace guess {

namespace {

// Turns game events, tones and bells into one-line JSON objects and passes them to a sink in tick
// order. Start opens each object with its tick and event name, the Append helpers add further
// fields, and the formatter closes the brace; since Start has already written two fields,
// AppendField can begin with a comma every time. Sounds may be given ahead of their tick, so
// EventLog keeps them in pending_ until an event at the same or a later tick, or a Flush, releases
// them. Once End has run, nothing more reaches the sink.
void AppendField(std::string& out, std::string_view name) {
  out += ",\"";
  out += name;
  out += "\":";
}

void AppendNumber(std::string& out, std::string_view name, std::int64_t value) {
  AppendField(out, name);
  out += std::to_string(value);
}

void AppendText(std::string& out, std::string_view name, std::string_view value) {
  AppendField(out, name);
  AppendJsonString(out, value);
}

std::string Start(Tick tick, std::string_view event) {
  std::string out = "{\"tick\":" + std::to_string(tick) + ",\"event\":";
  AppendJsonString(out, event);
  return out;
}

// The shortest form that reads back as the same single-precision value.
std::string FloatText(float value) {
  char buffer[32];
  // to_chars writes no terminating zero, so the text is bounded by `end`; 0.1f gives 0.1.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) {
    // Nine significant digits are enough for any single-precision value to read back unchanged.
    std::snprintf(buffer, sizeof buffer, "%.9g", double(value));
    return buffer;
  }
  return std::string(buffer, end);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  // Taken as unsigned, so bytes from 0x80 up compare as above 0x7E rather than as negative
  // numbers.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c > 0x7E) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
          out += escape;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

// An Input at tick 5, row 2, column 3 gives {"tick":5,"event":"input","row":2,"col":3}.
std::string FormatGameEvent(Tick tick, const GameEvent& event) {
  using Kind = GameEvent::Kind;
  std::string out;
  switch (event.kind) {
    case Kind::Mode:
      out = Start(tick, "mode");
      AppendNumber(out, "mode", event.number);
      break;
    case Kind::Text:
      out = Start(tick, "text");
      AppendNumber(out, "row", event.row);
      AppendNumber(out, "col", event.column);
      AppendText(out, "text", event.text);
      break;
    case Kind::Input:
      out = Start(tick, "input");
      AppendNumber(out, "row", event.row);
      AppendNumber(out, "col", event.column);
      break;
    case Kind::Line:
      out = Start(tick, "line");
      AppendText(out, "text", event.text);
      AppendNumber(out, "value", event.number);
      break;
    case Kind::Pause:
      out = Start(tick, "pause");
      AppendNumber(out, "seconds", event.number);
      break;
    case Kind::Resume:
      out = Start(tick, "resume");
      AppendText(out, "by", event.byKey ? "key" : "time");
      break;
    case Kind::Seed:
      out = Start(tick, "seed");
      AppendField(out, "timer");
      out += FloatText(event.timer);
      break;
    case Kind::Secret:
      out = Start(tick, "secret");
      AppendNumber(out, "number", event.number);
      break;
    case Kind::Ending:
      out = Start(tick, "end");
      break;
    case Kind::Exit:
      out = Start(tick, "exit");
      AppendNumber(out, "status", event.number);
      break;
  }
  out += '}';
  return out;
}

std::string FormatToneEvent(Tick tick, const Tone& tone) {
  std::string out;
  // A tone without a positive frequency is silence: it is logged as a rest, with its length but no
  // hz.
  if (tone.hz > 0) {
    out = Start(tick, "tone");
    AppendNumber(out, "hz", tone.hz);
  } else {
    out = Start(tick, "rest");
  }
  AppendNumber(out, "ticks", tone.ticks);
  out += '}';
  return out;
}

std::string FormatBellEvent(Tick tick, Tick ticks) {
  std::string out = Start(tick, "bell");
  AppendNumber(out, "ticks", ticks);
  out += '}';
  return out;
}

void EventLog::Add(Tick tick, std::string json) {
  // Sounds due at this very tick go out before the event.
  FlushUntil(tick);
  Emit(tick, std::move(json));
}

void EventLog::AddEvent(Tick tick, const GameEvent& event) {
  if (event.kind == GameEvent::Kind::Exit) {
    // Not guarded by sink_ as the other kinds are: the log has to be marked ended even when nobody
    // listens.
    End(tick, FormatGameEvent(tick, event));
  } else if (sink_ && !ended_) {
    Add(tick, FormatGameEvent(tick, event));
  }
}

void EventLog::End(Tick tick, std::string json) {
  FlushUntil(tick);
  Emit(tick, std::move(json));
  // Sounds that would have begun after the end are dropped, so a later Flush finds nothing.
  pending_.clear();
  ended_ = true;
}

void EventLog::AddSound(Tick tick, std::string json) {
  if (!sink_ || ended_) return;
  pending_.emplace(tick, std::move(json));
}

void EventLog::AddTones(Tick start, std::span<const Tone> tones) {
  if (!sink_ || ended_) return;
  ForEachTone(start, tones, [this](Tick at, const Tone& tone) {
    // Tones of no length leave no line.
    if (tone.ticks > 0) AddSound(at, FormatToneEvent(at, tone));
  });
}

// With sounds waiting at 10 and 30, a call for tick 20 emits the first and keeps the second.
void EventLog::FlushUntil(Tick tick) {
  while (!pending_.empty() && pending_.begin()->first <= tick) {
    // Taking the node out of the container lets its text be moved to the sink instead of copied.
    auto node = pending_.extract(pending_.begin());
    Emit(node.key(), std::move(node.mapped()));
  }
}

void EventLog::Flush() {
  while (!pending_.empty()) {
    auto node = pending_.extract(pending_.begin());
    Emit(node.key(), std::move(node.mapped()));
  }
}

void EventLog::Emit(Tick tick, std::string json) {
  if (sink_ && !ended_) sink_(LoggedEvent{tick, std::move(json)});
}

}  // namespace guess
