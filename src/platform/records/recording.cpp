// Recordings: their lines, and a reader for the flat JSON objects they are made of.
#include "platform/records/recording.h"

#include <array>
#include <charconv>
#include <map>
#include <stdexcept>
#include <variant>

#include "platform/records/event_log.h"
#include "platform/records/utf8.h"

namespace guess {
namespace {

// Read in both directions, by kind in KeyName and by name in KeyFromName, so what is written can
// be read back.
struct NamedKey {
  std::string_view name;
  KeyKind kind;
};
constexpr std::array kNamedKeys = {
    NamedKey{"{enter}", KeyKind::Enter}, NamedKey{"{backspace}", KeyKind::Backspace},
    NamedKey{"{esc}", KeyKind::Escape},  NamedKey{"{ctrl+c}", KeyKind::CtrlC},
    NamedKey{"{shift}", KeyKind::Shift}, NamedKey{"{ctrl}", KeyKind::Ctrl},
    NamedKey{"{alt}", KeyKind::Alt},
};

// The gap from 0x7F to 0x9F holds control codes, which no key types.
bool IsTypable(std::uint32_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF); }

// One flat JSON object of strings and integers, as the recording's lines are. Strings come back
// as Latin-1 bytes; a character beyond Latin-1 is kept as 0xFFFD so that it cannot pass for a key.
using Value = std::variant<std::int64_t, std::u32string>;

// Reads in a single pass: at_ is the next unread byte, and each method starts there and leaves it
// just past what it took. Damage is thrown as std::invalid_argument. The text is only viewed, so
// it has to outlive the reader.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  std::map<std::string, Value, std::less<>> Object() {
    std::map<std::string, Value, std::less<>> fields;
    Expect('{');
    Blanks();
    if (Peek() == '}') {
      ++at_;
    } else {
      for (;;) {
        Blanks();
        const std::u32string key = String();
        Blanks();
        Expect(':');
        Blanks();
        // Anything that is not a string must be an integer, so true, null, arrays and nested
        // objects fail in Integer.
        Value value = Peek() == '"' ? Value(String()) : Value(Integer());
        std::string name;
        // A name with a character beyond ASCII gets '?' in its place, so it cannot match a field
        // looked up later.
        for (char32_t c : key) name += c < 0x80 ? char(c) : '?';
        // emplace keeps the first value and reports the clash, so a repeated name is refused
        // rather than silently ignored.
        if (!fields.emplace(name, std::move(value)).second) Fail("\"" + name + "\" is given twice");
        Blanks();
        // Another name must follow a comma, so "{"a":1,}" fails when String expects a quote.
        if (Peek() == ',') {
          ++at_;
          continue;
        }
        Expect('}');
        break;
      }
    }
    Blanks();
    if (at_ != text_.size()) Fail("text after the object");
    return fields;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) { throw std::invalid_argument(why); }
  // The zero at the end of the text matches nothing that Expect is asked for, so a line that stops
  // early fails without reading past its end.
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) ++at_;
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++at_;
  }
  std::int64_t Integer() {
    std::int64_t value = 0;
    const char* begin = text_.data() + at_;
    // from_chars takes a minus but no plus or leading blank, and reports a value too large for 64
    // bits as an error.
    const auto [end, status] = std::from_chars(begin, text_.data() + text_.size(), value);
    if (status != std::errc() || end == begin) Fail("expected a whole number or a string");
    at_ += std::size_t(end - begin);
    // For 1.5 the parse stops after the 1; testing here names the real trouble instead of a
    // missing brace.
    if (Peek() == '.' || Peek() == 'e' || Peek() == 'E') Fail("expected a whole number");
    return value;
  }
  std::uint32_t Hex4() {
    if (at_ + 4 > text_.size()) Fail("a \\u escape is cut short");
    std::uint32_t value = 0;
    const auto [end, status] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
    // The end is compared as well because from_chars stops at the first bad digit: "00g1" would
    // otherwise pass as 0.
    if (status != std::errc() || end != text_.data() + at_ + 4) Fail("a bad \\u escape");
    at_ += 4;
    return value;
  }
  std::u32string String() {
    Expect('"');
    std::u32string out;
    for (;;) {
      if (at_ >= text_.size()) Fail("a string is not closed");
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return out;
      if (c < 0x20) Fail("a control character in a string");
      if (c == '\\') {
        // A backslash at the very end gives zero here and falls to the default case, which throws.
        const char e = Peek();
        ++at_;
        switch (e) {
          case '"': out += U'"'; break;
          case '\\': out += U'\\'; break;
          case '/': out += U'/'; break;
          case 'b': out += U'\b'; break;
          case 'f': out += U'\f'; break;
          case 'n': out += U'\n'; break;
          case 'r': out += U'\r'; break;
          case 't': out += U'\t'; break;
          // Surrogate pairs are not joined: each half is kept as a character of its own, and
          // Latin1 later marks both as outside its range.
          case 'u': out += char32_t(Hex4()); break;
          default: Fail("a bad escape in a string");
        }
      } else if (c < 0x80) {
        out += char32_t(c);
      } else {
        // UTF-8, for a recording edited by hand; read as key scripts are, so "\xC1\x81" is no A.
        const auto decoded = DecodeUtf8(text_, at_ - 1);
        if (!decoded) Fail("a string that is not UTF-8");
        out += decoded->first;
        // at_ already stands past the first byte, so only the rest of the sequence is skipped.
        at_ += decoded->second - 1;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Returns null both for a missing field and for one of the wrong type, so "tick":"5" counts as no
// tick. The pointer leads into the map and is good only as long as the map is.
template <typename T>
const T* Field(const std::map<std::string, Value, std::less<>>& fields, std::string_view name) {
  const auto found = fields.find(name);
  return found == fields.end() ? nullptr : std::get_if<T>(&found->second);
}

// Characters above 0xFF become 0x1A, a control byte that is in no key's name, so they cannot pass
// for a key.
std::string Latin1(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) out += c <= 0xFF ? char(c) : '\x1A';
  return out;
}

}  // namespace

std::string KeyName(const KeyPress& key) {
  // An opening brace is doubled because a single one starts a named key.
  if (key.kind == KeyKind::Character) return key.character == '{' ? "{{" : std::string(1, char(key.character));
  for (const NamedKey& named : kNamedKeys)
    if (named.kind == key.kind) return std::string(named.name);
  return "";
}

std::optional<KeyPress> KeyFromName(std::string_view name) {
  // The counterpart of KeyName's doubling; a lone "{" is refused below.
  if (name == "{{") return KeyPress{KeyKind::Character, '{'};
  if (name.size() == 1 && name[0] != '{' && IsTypable(static_cast<unsigned char>(name[0])))
    return KeyPress{KeyKind::Character, static_cast<unsigned char>(name[0])};
  for (const NamedKey& named : kNamedKeys)
    if (named.name == name) return KeyPress{named.kind, 0};
  return std::nullopt;
}

std::string RecordingHeaderLine() {
  std::string line = "{\"format\":";
  AppendJsonString(line, kRecordingFormat);
  return line + ",\"version\":" + std::to_string(kRecordingVersion) + "}";
}

std::string RecordingClockLine(std::int64_t clockHundredths) {
  return "{\"clock\":" + std::to_string(clockHundredths) + "}";
}

std::string RecordingPressLine(const RecordedPress& press) {
  std::string line = "{\"tick\":" + std::to_string(press.tick) + ",\"press\":";
  AppendJsonString(line, KeyName(press.key));
  return line + "}";
}

std::string RecordingEndLine(const RecordedEnd& end) {
  return "{\"tick\":" + std::to_string(end.tick) + ",\"exit\":" + std::to_string(end.status) + "}";
}

// Takes the lines in file order: the header, the clock, then presses with at most one end. `cut`
// says that the line had no newline. An unacceptable line throws, with its number in front of the
// reason.
void RecordingReader::Line(std::string_view line, bool cut) {
  // Blank lines are counted too, so the numbers in messages match the file.
  const std::size_t number = ++lines_;
  auto fail = [&](const std::string& why) -> void {
    throw std::invalid_argument("line " + std::to_string(number) + ": " + why);
  };
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
    if (number <= 2) fail("empty");
    return;
  }
  std::map<std::string, Value, std::less<>> fields;
  try {
    fields = LineReader(line).Object();
  } catch (const std::invalid_argument& damage) {
    // A game killed while writing leaves its last line unfinished: the rest still plays.
    if (cut && number > 2) {
      recording_.endsInACutLine = true;
      recording_.cutLine = number;
      return;
    }
    fail(std::string("damaged (") + damage.what() + ")");
  }
  if (number == 1) {
    const auto* format = Field<std::u32string>(fields, "format");
    const auto* version = Field<std::int64_t>(fields, "version");
    if (!format || Latin1(*format) != kRecordingFormat) fail("not a guess-game recording");
    if (!version || *version != kRecordingVersion)
      fail("a recording of version " + (version ? std::to_string(*version) : std::string("?")) +
           "; this program reads version " + std::to_string(kRecordingVersion));
    return;
  }
  if (!haveClock_) {
    const auto* clock = Field<std::int64_t>(fields, "clock");
    if (!clock || *clock < 0 || *clock >= kHundredthsPerDay)
      fail("expected the time of day at start-up, {\"clock\":HUNDREDTHS} below 8640000");
    recording_.clockHundredths = *clock;
    recording_.lastKeyLine = number;
    haveClock_ = true;
    return;
  }
  // Blank lines after the end have already returned above, so they are allowed.
  if (recording_.end) fail("a line after the recording's end");
  const auto* tick = Field<std::int64_t>(fields, "tick");
  const auto* press = Field<std::u32string>(fields, "press");
  const auto* exit = Field<std::int64_t>(fields, "exit");
  // The count of two also rules out a line with both a press and an exit, or with an unknown extra
  // field.
  if (!tick || (!press && !exit) || fields.size() != 2) fail("expected {\"tick\":N,\"press\":KEY} or {\"tick\":N,\"exit\":STATUS}");
  // Equal ticks pass, so several presses may share one.
  if (*tick < last_) fail("the tick " + std::to_string(*tick) + " comes before the one above it");
  if (exit) {
    // Checked while still 64 bits wide, before the narrowing to int below.
    if (*exit < 0 || *exit > 255) fail("the exit status " + std::to_string(*exit) + " is not one from 0 to 255");
    recording_.end = RecordedEnd{*tick, int(*exit)};
    return;
  }
  const std::string name = Latin1(*press);
  const std::optional<KeyPress> key = KeyFromName(name);
  if (!key || name.find('\x1A') != std::string::npos) {
    std::string shown;
    AppendJsonString(shown, name);
    fail("a key the machine does not know: " + shown);
  }
  last_ = *tick;
  recording_.presses.push_back({*tick, *key});
  recording_.lastKeyLine = number;
}

// The clock is required but an end is not, so the recording of a killed game is accepted. The
// result is moved out, so call this once, after the last line.
Recording RecordingReader::Finish() {
  if (lines_ == 0) throw std::invalid_argument("line 1: empty; not a guess-game recording");
  if (!haveClock_) throw std::invalid_argument("line " + std::to_string(lines_ + 1) + ": the time of day at start-up is missing");
  return std::move(recording_);
}

Recording ParseRecording(std::string_view text) {
  RecordingReader reader;
  // Text that ends in a newline has no cut line. Without one, the last piece runs to the end of
  // the text and is passed on as cut. Empty text gives no lines, and Finish rejects it.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    const bool cut = end == std::string_view::npos;
    if (cut) end = text.size();
    reader.Line(text.substr(at, end - at), cut);
    at = end + 1;
  }
  return reader.Finish();
}

// The result is lost here; to learn whether the file was written whole, call Finish first.
RecordingWriter::~RecordingWriter() { Finish(); }

// Takes over the file, which Finish closes. With a null file, the writes do nothing.
void RecordingWriter::Start(std::FILE* file, std::int64_t clockHundredths) {
  file_ = file;
  WriteLine(RecordingHeaderLine());
  WriteLine(RecordingClockLine(clockHundredths));
}

void RecordingWriter::Add(const RecordedPress& press) { WriteLine(RecordingPressLine(press)); }

void RecordingWriter::End(const RecordedEnd& end) {
  WriteLine(RecordingEndLine(end));
  // Set after the write, because WriteLine drops lines once it is true.
  ended_ = true;
}

void RecordingWriter::WriteLine(const std::string& line) {
  // After one failed write nothing more is attempted, so no later line can follow a gap.
  if (!file_ || failed_ || ended_) return;
  const std::string whole = line + '\n';
  // One write a line, flushed at once: a killed game leaves whole lines.
  if (std::fwrite(whole.data(), 1, whole.size(), file_) != whole.size() || std::fflush(file_) != 0) failed_ = true;
}

// A close can fail as well, so its result counts. Clearing file_ lets the destructor call this
// again without closing twice, and later calls return the same verdict.
bool RecordingWriter::Finish() {
  if (!file_) return !failed_;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace guess
