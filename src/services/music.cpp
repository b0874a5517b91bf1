// Music macros to tone schedules. The game's tunes use only notes with an optional length; the
// other common commands (O, <, >, L, T, P, MN/ML/MS, MF/MB, sharps, flats, dots) are read too.
#include "services/music.h"

#include <array>
#include <cctype>
#include <optional>
#include <string>

#include "services/stop.h"

namespace guess {

namespace {

// C to B in the top octave of the table; octave k divides by 2^(6 - k), rounded half up.
constexpr std::array<int, 12> kTopOctaveHz = {4186, 4435, 4699, 4978, 5274, 5588,
                                              5920, 6272, 6645, 7040, 7459, 7902};
constexpr int kTopOctave = 6;
constexpr int kUnitsPerMinuteTimesQuarters = 96000;  // 400 units a second, 60 s, 4 quarters

int FrequencyOf(int semitone, int octave) {
  while (semitone < 0) semitone += 12, --octave;
  while (semitone > 11) semitone -= 12, ++octave;
  const int hz = kTopOctaveHz[std::size_t(semitone)];
  const int shift = kTopOctave - octave;
  if (shift <= 0) return hz << std::min(-shift, 8);
  if (shift > 14) return 0;
  return (hz + (1 << (shift - 1))) >> shift;
}

std::optional<int> SemitoneOf(char letter) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return std::nullopt;
  }
}

// A music unit is 1.5 fine ticks; each tone and each silence is rounded down on its own.
Tick UnitsToTicks(int units) { return Tick(3 * units / 2); }

class MusicReader {
 public:
  MusicReader(std::string_view macro, const MusicSettings& settings)
      : tempo_(settings.tempo), octave_(settings.octave), length_(settings.length) {
    for (char c : macro)
      if (c != ' ') text_ += char(std::toupper(static_cast<unsigned char>(c)));
  }

  std::vector<ScheduledNote> Read() {
    std::vector<ScheduledNote> notes;
    while (position_ < text_.size()) {
      const char command = text_[position_++];
      if (auto semitone = SemitoneOf(command)) {
        int pitch = *semitone;
        if (Accept('#') || Accept('+')) ++pitch;
        else if (Accept('-')) --pitch;
        const int length = OptionalNumber().value_or(length_);
        Check(length >= 1 && length <= 64);
        notes.push_back(Note(FrequencyOf(pitch, octave_), Duration(length)));
        continue;
      }
      switch (command) {
        case 'O': octave_ = Required(0, 6); break;
        case '<': octave_ = std::max(octave_ - 1, 0); break;
        case '>': octave_ = std::min(octave_ + 1, 6); break;
        case 'L': length_ = Required(1, 64); break;
        case 'T': tempo_ = Required(32, 255); break;
        case 'P': {
          const int units = Duration(Required(1, 64));
          notes.push_back(ScheduledNote{Tone{0, UnitsToTicks(units)}, Tone{0, 0}});
          break;
        }
        case 'M': ReadMode(); break;
        default: IllegalFunctionCall();
      }
    }
    return notes;
  }

 private:
  static void Check(bool ok) {
    if (!ok) IllegalFunctionCall();
  }
  bool Accept(char c) {
    if (position_ < text_.size() && text_[position_] == c) {
      ++position_;
      return true;
    }
    return false;
  }
  std::optional<int> OptionalNumber() {
    if (position_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[position_]))) return std::nullopt;
    int value = 0;
    while (position_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[position_]))) {
      value = std::min(value * 10 + (text_[position_] - '0'), 100000);  // anything this big is out of range
      ++position_;
    }
    return value;
  }
  int Required(int low, int high) {
    const std::optional<int> value = OptionalNumber();
    Check(value && *value >= low && *value <= high);
    return *value;
  }
  void ReadMode() {
    Check(position_ < text_.size());
    switch (text_[position_++]) {
      case 'N': articulation_ = Articulation::Normal; break;
      case 'L': articulation_ = Articulation::Legato; break;
      case 'S': articulation_ = Articulation::Staccato; break;
      case 'F':
      case 'B': break;  // the player always blocks as in the foreground
      default: IllegalFunctionCall();
    }
  }
  // Units of 1/400 s for a note of length n, dots included.
  int Duration(int n) {
    Check(tempo_ > 0 && n > 0);
    int units = kUnitsPerMinuteTimesQuarters / (tempo_ * n);
    while (Accept('.')) units = std::min(units * 3 / 2, 1 << 24);
    return units;
  }
  ScheduledNote Note(int hz, int units) const {
    int tone = units, silence = 0;
    switch (articulation_) {
      case Articulation::Normal: tone = 7 * units / 8, silence = units / 8; break;
      case Articulation::Legato: break;
      case Articulation::Staccato: tone = 3 * units / 4, silence = units / 4; break;
    }
    return ScheduledNote{Tone{hz, UnitsToTicks(tone)}, Tone{0, UnitsToTicks(silence)}};
  }

  enum class Articulation { Normal, Legato, Staccato };
  std::string text_;
  std::size_t position_ = 0;
  int tempo_, octave_, length_;
  Articulation articulation_ = Articulation::Normal;
};

}  // namespace

std::vector<ScheduledNote> ParseMusic(std::string_view macro, const MusicSettings& settings) {
  return MusicReader(macro, settings).Read();
}

int NoteFrequency(char letter, int octave) {
  const std::optional<int> semitone = SemitoneOf(letter);
  if (!semitone) IllegalFunctionCall();
  return FrequencyOf(*semitone, octave);
}

}  // namespace guess
