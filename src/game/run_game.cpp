// The game's whole control flow: opening, title, two guesses, the outcome, the credits, the end.
// Everything goes through the machine's services; the only decision is the guess comparison.
#include "game/run_game.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "screens/credits.h"
#include "screens/opening.h"
#include "screens/picture.h"
#include "services/stop.h"

namespace guess {

namespace {

constexpr std::string_view kPrompt = "Type a number between 1 and 10.";
// 33 characters, so it covers the 31-character prompt completely.
constexpr std::string_view kRetry = "Wrong number,try again.          ";
constexpr std::string_view kLoseLine = "You lose  ";
constexpr std::string_view kWinLine = "You win   ";

constexpr std::string_view TitleTune = "a20b20d20e20c20d20a20c20e20a20a20b20d20e20c20d20a20c20e20a20g20";
constexpr std::string_view LoseTune = "a20a20a20d20d20d20d20g20g20g20e20f20f20f20a21ad20e22";
constexpr std::string_view WinTune = "a20c20d10e20d20f20a20a20c20d10e20d20f20a20d20c20a20e20d20d20d20";

void ShowTitle(Machine& machine) {
  Display& display = machine.display;
  display.SetScreenMode(9);
  DrawPicture(display, TitlePicture);
  display.MoveCursor(12, 21);
  display.PrintText(kTitleLine, LineEnd::Yes);
  machine.PlayMusic(TitleTune);  // its last note sounds on into the pause
  machine.SleepSeconds(7);
  display.ClearScreen();
}

}  // namespace

void RunGame(Machine& machine) {
  ShowWelcomeRings(machine);
  ShowMadeByCascade(machine);
  ShowMakerBanners(machine);
  ShowTitle(machine);
  GameState state;
  PlayGuesses(machine, state);
  // PlayGuesses always ends in an outcome screen, which ends the program.
  EndProgram(machine);
}

void PlayGuesses(Machine& machine, GameState& state) {
  Display& display = machine.display;
  display.SetScreenMode(9);  // already in force: keeps the cleared screen
  DrawPicture(display, PlayfieldPicture);
  display.MoveCursor(21, 22);
  display.PrintText(kPrompt, LineEnd::Yes);

  machine.SeedFromTimer();
  float draw = machine.RandomUnit() * 10.0f;  // single-precision product, as the game computed it
  state.secretNumber = static_cast<std::int16_t>(std::floor(draw) + 1.0f);

  state.wrongGuesses = 0;
  for (;;) {
    if (state.wrongGuesses == 1) {
      display.MoveCursor(21, 22);
      display.PrintText(kRetry, LineEnd::Yes);
    }
    // The second entry is typed over the first, which is never cleared.
    display.MoveCursor(6, 11);
    state.guess = machine.InputInteger();
    display.MoveCursor(11, 53);
    display.PrintInteger(state.guess);
    if (state.guess == state.secretNumber) ShowWin(machine, state);
    ++state.wrongGuesses;
    if (state.wrongGuesses == 2) ShowLoss(machine, state);
  }
}

void ShowLoss(Machine& machine, GameState& state) {
  Display& display = machine.display;
  display.MoveCursor(22, 22);
  display.PrintText(kLoseLine, LineEnd::Yes);
  machine.PlayMusic(LoseTune);
  display.ClearScreen();
  display.SetScreenMode(9);
  DrawPicture(display, LosePicture);
  display.MoveCursor(1, 34);
  display.PrintText("You lose!", LineEnd::Yes);
  display.MoveCursor(8, 31);
  display.PrintText("The number was:", LineEnd::Yes);
  display.MoveCursor(12, 37);
  display.PrintInteger(state.secretNumber);
  machine.SleepSeconds(10);
  ShowCredits(machine);
  EndProgram(machine);
}

void ShowWin(Machine& machine, GameState& state) {
  Display& display = machine.display;
  display.MoveCursor(22, 22);
  display.PrintText(kWinLine, LineEnd::Yes);
  machine.PlayMusic(WinTune);
  display.ClearScreen();
  display.SetScreenMode(9);
  DrawPicture(display, WinPicture);
  display.MoveCursor(6, 18);
  display.PrintText("Congratulations!", LineEnd::Yes);
  display.MoveCursor(6, 56);
  display.PrintInteger(state.secretNumber);
  display.MoveCursor(4, 50);
  display.PrintText("The number was", LineEnd::Yes);
  display.MoveCursor(12, 21);
  display.PrintText("It was try number:", LineEnd::Yes);
  // In this order: tested the other way round, a first-attempt win would show as 2.
  if (state.wrongGuesses == 1) state.wrongGuesses = 2;
  if (state.wrongGuesses == 0) state.wrongGuesses = 1;
  display.MoveCursor(14, 28);
  display.PrintInteger(state.wrongGuesses);
  display.MoveCursor(13, 53);
  display.PrintText("You won!", LineEnd::Yes);
  machine.SleepSeconds(10);
  ShowCredits(machine);
  machine.SleepSeconds(99999);
  EndProgram(machine);
}

void EndProgram(Machine& machine) { machine.ReturnToSystem(); }

int RunProgram(Platform& platform, ProgramRoutine program) {
  Machine machine(platform);
  int status = 0;
  try {
    program(machine);
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const ProgramStop& stop) {
    // A stop is written where the game was writing and on standard error; restoring the start-up
    // mode wipes the game's screen, so it is written again on the text screen, where it stands
    // once the program has ended. Its status tells a script that the run failed.
    Display& display = machine.display;
    display.PrintText(stop.message, LineEnd::Yes);
    std::fprintf(stderr, "guess-game: %s\n", stop.message.c_str());
    const int stoppedIn = display.state().mode->mode;
    machine.RestoreStartupMode();
    if (display.state().mode->mode != stoppedIn) display.PrintText(stop.message, LineEnd::Yes);
    status = kStopStatus;
  }
  platform.Note(GameEvent{.kind = GameEvent::Kind::Exit, .number = status});
  return status;
}

}  // namespace guess
