// A recording of what a game took from the outside world: the time of day at start-up and every
// key press with the fine tick at which the game got it. That is all a run depends on, so playing
// the recording back on the virtual clock gives the same game, event for event.
//
// The file is JSON Lines, written as the game goes so that a game closed or killed midway leaves a
// recording valid up to that point:
//   {"format":"guess-game-recording","version":1}
//   {"clock":4534285}                        hundredths of a second since midnight at tick 0
//   {"tick":20886,"press":"5"}               a character (Latin-1; JSON \u escapes above 0x7E)
//   {"tick":20890,"press":"{enter}"}         named keys as the key script spells them
//   {"tick":30110,"exit":0}                  the program's end and its status, the last line
// A recording without the last line was cut off: the game was killed before it ended.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace guess {

inline constexpr std::string_view kRecordingFormat = "guess-game-recording";
inline constexpr int kRecordingVersion = 1;

struct RecordedPress {
  Tick tick = 0;
  KeyPress key;
  friend bool operator==(const RecordedPress&, const RecordedPress&) = default;
};

struct RecordedEnd {
  Tick tick = 0;
  int status = 0;
  friend bool operator==(const RecordedEnd&, const RecordedEnd&) = default;
};

struct Recording {
  std::int64_t clockHundredths = 0;
  std::vector<RecordedPress> presses;  // in tick order
  std::optional<RecordedEnd> end;      // nothing when the recording was cut off
  // The last line was cut off midway (the game was killed while writing it); it is left out.
  bool endsInACutLine = false;
  std::size_t lastKeyLine = 0;  // the line of the last press (of the start time, without one)
  std::size_t cutLine = 0;      // the line cut off, if endsInACutLine
};

// How a key is spelt in a recording and in a key script: "5", "{enter}", "{shift}"...
std::string KeyName(const KeyPress& key);
// The key a name spells; nothing for a name no key has.
std::optional<KeyPress> KeyFromName(std::string_view name);

// The file's lines, one at a time.
std::string RecordingHeaderLine();
std::string RecordingClockLine(std::int64_t clockHundredths);
std::string RecordingPressLine(const RecordedPress& press);
std::string RecordingEndLine(const RecordedEnd& end);

// Reads a recording a line at a time, as a file gives them, keeping only what it holds. Throws
// std::invalid_argument with "line N: ..." for a recording of another format or version, a damaged
// line, a key the machine does not know (a string that is not UTF-8, an overlong form included),
// ticks that go backwards or a line after the end.
class RecordingReader {
 public:
  // One line without its line break; `cut` for a last line that has none.
  void Line(std::string_view line, bool cut);
  // The recording read, once every line was given; throws for one without its start.
  Recording Finish();

 private:
  Recording recording_;
  std::size_t lines_ = 0;
  bool haveClock_ = false;
  Tick last_ = 0;
};

// A whole recording's text, through RecordingReader.
Recording ParseRecording(std::string_view text);

// Writes a recording line by line as the game goes; each line reaches the file at once.
class RecordingWriter {
 public:
  RecordingWriter() = default;
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;
  ~RecordingWriter();

  // Takes an open file (the caller opened and, if it wants, locked it) and writes the header.
  void Start(std::FILE* file, std::int64_t clockHundredths);
  void Add(const RecordedPress& press);
  // The last line; nothing is written after it.
  void End(const RecordedEnd& end);
  // Closes the file; false when any write failed.
  bool Finish();
  bool failed() const { return failed_; }

 private:
  void WriteLine(const std::string& line);
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool ended_ = false;
};

}  // namespace guess
