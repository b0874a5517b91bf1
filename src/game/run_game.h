// The game's main routine and its stretches: the whole run, from the opening to the end.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/machine.h"

namespace guess {

// The title line of the title screen, and the window's title.
inline constexpr std::string_view kTitleLine = "Orvand Keldorian and Tolmare Guess Game";

// The three program-wide variables.
struct GameState {
  std::int16_t secretNumber = 0;
  std::int16_t guess = 0;
  std::int16_t wrongGuesses = 0;
};

// Runs the whole sequence and ends the program through EndProgram (throws ProgramEnd).
[[noreturn]] void RunGame(Machine& machine);
void PlayGuesses(Machine& machine, GameState& state);  // steps 10 to 14, then the outcome
[[noreturn]] void ShowLoss(Machine& machine, GameState& state);
[[noreturn]] void ShowWin(Machine& machine, GameState& state);
// Restores the start-up mode and ends the program with status 0 (Machine::ReturnToSystem).
[[noreturn]] void EndProgram(Machine& machine);

// Runs a whole program on a backend and gives its exit status: a normal end, or a stopping error
// (reported on the screen and on standard error, status 1). A backend's own exit (PlatformExit)
// passes through to the caller. `program` is RunGame but for tests.
using ProgramRoutine = void (*)(Machine&);
int RunProgram(Platform& platform, ProgramRoutine program = RunGame);

}  // namespace guess
