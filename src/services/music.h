// Music macros: turning a tune string into the speaker's tones and silences in fine ticks.
#pragma once

#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace guess {

struct MusicSettings {
  int tempo = 120;   // quarter notes per minute
  int octave = 4;
  int length = 4;    // default note length
};

// One note of a tune: its tone, then its silence (normal articulation).
struct ScheduledNote {
  Tone tone;
  Tone silence;  // hz 0
};

// Parses a music macro. Anything the program's macros do not use, or a length outside 1..64,
// stops the program ("Illegal function call").
std::vector<ScheduledNote> ParseMusic(std::string_view macro, const MusicSettings& settings);

// Frequency in Hz of a note letter ('a'..'g', either case) in the given octave.
int NoteFrequency(char letter, int octave);

}  // namespace guess
