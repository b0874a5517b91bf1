// The emulated PC as the game sees it: the display plus the speaker, the pauses, the line editor
// and the clock-seeded random generator. One per run; reaches devices only through Platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "services/display.h"
#include "services/music.h"

namespace guess {

inline constexpr std::size_t kMaxLineLength = 255;

class Machine {
 public:
  explicit Machine(Platform& platform);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Display display;

  // Schedules the whole tune and returns in the last tick of its last-but-one tone; the rest
  // sounds on. Macro settings (O, L, T, M...) last to the end of that macro only.
  void PlayMusic(std::string_view macro);
  // Waits for the speaker to fall silent, then rings the bell and waits while it rings.
  void Beep();
  // Any key press ends the pause early and stays in the buffer.
  void SleepSeconds(std::uint32_t seconds);
  // Reads a line until it is a usable number ("Redo from start", "Overflow"). Ctrl+C ends the
  // program (ReturnToSystem) after "*Break*" and a key.
  std::int16_t InputInteger();
  void SeedFromTimer();
  float RandomUnit();

  // Puts the display back into the start-up mode (which clears it unless it is in force).
  void RestoreStartupMode();
  // The end of a run, whether the game ends or Ctrl+C breaks it: notes the ending, restores the
  // start-up mode and ends the program with status 0 (throws ProgramEnd).
  [[noreturn]] void ReturnToSystem();

  std::uint32_t randomState() const { return randomState_; }
  void SetRandomState(std::uint32_t state) { randomState_ = state & 0xFFFFFF; }
  // The tick at which the speaker falls silent.
  Tick soundEnd() const { return soundEnd_; }

  // Pause length in fine ticks for SleepSeconds(seconds); kNever for "wait for a key only".
  static Tick PauseTicks(std::uint32_t seconds);

 private:
  // The line editor under InputInteger: one line as typed, Enter not included.
  std::string ReadLine();
  void EraseBeforeCursor();
  [[noreturn]] void BreakProgram();

  Platform& platform_;
  MusicSettings music_;
  Tick soundEnd_ = 0;
  std::uint32_t randomState_ = 327680;
};

}  // namespace guess
