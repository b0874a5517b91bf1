// JSON Lines formatting of what the game does, shared by the backends' recorders.
#include "platform/records/event_log.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace guess {

namespace {

// The comma comes first, so a field must already precede this one; Start sees to that. The name is
// written unescaped and must need no escaping.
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

// Leaves the object open: the caller appends its fields and then the closing brace.
std::string Start(Tick tick, std::string_view event) {
  std::string out = "{\"tick\":" + std::to_string(tick) + ",\"event\":";
  AppendJsonString(out, event);
  return out;
}

}  // namespace

// Written by hand because libc++ 13 (the browser build's) has no floating-point to_chars: the
// shortest digits that read back come from printf, laid out as to_chars would lay them out.
std::string ShortestFloatText(float value) {
  // Large enough for the longest text printed here: the largest float in "%.0f" takes 39 digits, a
  // sign and the terminator.
  char buffer[48];
  // Handled apart because NaN equals nothing, so the read-back test below could not succeed, and
  // neither NaN nor infinity has an exponent to split off.
  if (!std::isfinite(value)) {
    std::snprintf(buffer, sizeof buffer, "%g", double(value));
    return buffer;
  }
  int precision = 1;
  // Tries one significant digit, then two, and so on. Nine always identify a float, so the loop
  // stops there without a test; 0.1f already reads back from "1e-01".
  for (; precision < 9; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, double(value));
    if (std::strtof(buffer, nullptr) == value) break;
  }
  // Needed when the loop runs out: the buffer then still holds the eight-digit attempt, while
  // precision is nine.
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, double(value));
  // buffer is [-]d[.ddd]e±XX: split it into its sign, digits and decimal exponent.
  const std::string text = buffer;
  const bool negative = text[0] == '-';
  const std::size_t e = text.find('e');
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  const int exponent = std::atoi(text.c_str() + e + 1);
  const int count = int(digits.size());

  std::string fixed = negative ? "-" : "";
  if (exponent < 0) {
    // 0.05 has digits "5" and exponent -2, so one zero goes in between: "0.05".
    fixed += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= count) {
    // A whole number: of the fixed forms that long, to_chars takes the exact one.
    std::snprintf(buffer, sizeof buffer, "%.0f", double(value));
    fixed = buffer;
  } else {
    // 12.5 has digits "125" and exponent 1, so the point goes after two digits.
    fixed += digits.substr(0, std::size_t(exponent + 1)) + "." + digits.substr(std::size_t(exponent + 1));
  }
  std::string scientific = negative ? "-" : "";
  scientific += digits.substr(0, 1);
  if (count > 1) scientific += "." + digits.substr(1);
  std::snprintf(buffer, sizeof buffer, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  scientific += buffer;
  // A tie goes to the fixed form: 10000 and 1e+04 are both five characters, so 10000 is returned,
  // while 100000 loses to 1e+05.
  return scientific.size() < fixed.size() ? scientific : fixed;
}

namespace {

// std::to_chars where the library has it: the melt's many seeds make printf's way dear.
std::string FloatText(float value) {
#if defined(__cpp_lib_to_chars)
  char buffer[48];
  const auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // If to_chars reports an error, control falls through to the printf version.
  if (status == std::errc()) return std::string(buffer, end);
#endif
  return ShortestFloatText(value);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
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
  // A frequency of zero or less is a rest, which is written without an "hz" field.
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
  // Sounds due at this very tick are written too, so at equal ticks a sound precedes the event.
  FlushUntil(tick);
  Emit(tick, std::move(json));
}

void EventLog::AddEvent(Tick tick, const GameEvent& event) {
  // An exit goes to End even without a sink, so that ended_ is set either way. Other events are
  // formatted only when something will receive them.
  if (event.kind == GameEvent::Kind::Exit) {
    End(tick, FormatGameEvent(tick, event));
  } else if (sink_ && !ended_) {
    Add(tick, FormatGameEvent(tick, event));
  }
}

// ended_ has to be set last, because Emit drops whatever comes once it is true. A second End
// therefore writes nothing.
void EventLog::End(Tick tick, std::string json) {
  FlushUntil(tick);
  Emit(tick, std::move(json));
  pending_.clear();
  ended_ = true;
}

void EventLog::AddSound(Tick tick, std::string json) {
  // Without a sink nothing is held back, so a sink set later does not receive the sounds added
  // before it.
  if (!sink_ || ended_) return;
  pending_.emplace(tick, std::move(json));
}

void EventLog::AddTones(Tick start, std::span<const Tone> tones) {
  if (!sink_ || ended_) return;
  ForEachTone(start, tones, [this](Tick at, const Tone& tone) {
    // Entries that last no time leave no line in the log.
    if (tone.ticks > 0) AddSound(at, FormatToneEvent(at, tone));
  });
}

void EventLog::FlushUntil(Tick tick) {
  // The map is sorted by tick, so its first entry is the earliest and the loop can stop at the
  // first one still ahead. Extracting the node lets its string be moved out, and takes it off the
  // map before the sink runs.
  while (!pending_.empty() && pending_.begin()->first <= tick) {
    auto node = pending_.extract(pending_.begin());
    Emit(node.key(), std::move(node.mapped()));
  }
}

// Writes the sounds still ahead as well, in tick order, but does not end the log.
void EventLog::Flush() {
  while (!pending_.empty()) {
    auto node = pending_.extract(pending_.begin());
    Emit(node.key(), std::move(node.mapped()));
  }
}

// The one place that calls the sink. It does not check order; callers flush earlier sounds first.
void EventLog::Emit(Tick tick, std::string json) {
  if (sink_ && !ended_) sink_(LoggedEvent{tick, std::move(json)});
}

}  // namespace guess
