// guess-game: the number-guessing game as players run it, in a desktop window in real time with
// sound. Takes no arguments beyond --help, --version and --fullscreen.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "game/run_game.h"
#include "platform/sdl/sdl_platform.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr int kNoWindowStatus = 1;
// The window's title is the game's title line.
constexpr const char* kTitle = "Orvand Keldorian and Tolmare Guess Game";
constexpr const char* kUsageLine = "usage: guess-game [--fullscreen] [--help] [--version]";

constexpr const char* kHelp =
    R"(usage: guess-game [--fullscreen]

Plays the number-guessing game in a window, in real time and with sound: the opening, the
title, two attempts to guess a whole number from 1 to 10, the outcome and the credits.
Any key cuts a pause short; a guess is typed and ended with Enter.

  --fullscreen   start in desktop full screen
  --help, --version

In the window: Alt+Enter toggles full screen; Ctrl+F5 saves a PNG of the screen in the
working directory; closing the window ends the program.

guess-game-replay plays the same game without a display, on a virtual clock.
)";

}  // namespace

int main(int argc, char** argv) {
  guess::sdl::SdlPlatform::Options options;
  options.title = kTitle;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("guess-game %s\n", GUESS_VERSION);
      return 0;
    }
    if (argument == "--fullscreen") {
      options.fullscreen = true;
      continue;
    }
    std::fprintf(stderr, "%s\n", kUsageLine);
    return kUsageStatus;
  }
  // For measuring the sound's timing (tools/measure_window.sh); players never set it.
  if (const char* trace = std::getenv("GUESS_AUDIO_TRACE")) options.audioTracePath = trace;

  try {
    guess::sdl::SdlPlatform platform(options);
    return platform.Run([](guess::Platform& game) { return guess::RunProgram(game); });
  } catch (const guess::sdl::WindowUnavailable& failure) {
    std::fprintf(stderr, "guess-game: %s; guess-game-replay runs without a display\n", failure.what());
    return kNoWindowStatus;
  } catch (const guess::PlatformExit& exit) {
    if (!exit.message.empty()) std::fprintf(stderr, "guess-game: %s\n", exit.message.c_str());
    return exit.status;
  }
}
