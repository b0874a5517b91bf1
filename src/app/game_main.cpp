// guess-game: the number-guessing game as players run it, in a desktop window in real time with
// sound. Takes no arguments beyond --help, --version, --fullscreen and --log FILE.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "game/run_game.h"
#include "platform/sdl/sdl_platform.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr int kNoWindowStatus = 1;
constexpr int kOutputStatus = 4;  // as guess-game-replay: an output file could not be written
constexpr const char* kUsageLine = "usage: guess-game [--fullscreen] [--log FILE]";

constexpr const char* kHelp =
    R"(Usage: guess-game [OPTION]...

Plays the number-guessing game in a window, in real time and with sound: the opening, the
title, two attempts to guess a whole number from 1 to 10, the outcome and the credits.
Any key cuts a pause short; a guess is typed and ended with Enter.

  --fullscreen   start in desktop full screen
  --log FILE     the events of the run as JSON Lines, as guess-game-replay --log writes them,
                 each "tick" the real fine tick (about 1.7 ms, from the start) at which it
                 happened; a tone, rest or bell at the tick it is to sound
  --help         show this help and exit
  --version      show the version and exit

In the window: Alt+Enter toggles full screen; Ctrl+F5 saves a PNG of the screen in the
working directory; closing the window ends the program.

guess-game-replay plays the same game without a display, on a virtual clock.
)";

// The event log's file; a failed write is kept and reported once the run is over.
class LogFile {
 public:
  bool Open(const std::string& path) {
    path_ = path;
    file_.open(path, std::ios::binary | std::ios::trunc);
    return bool(file_);
  }
  // Each line goes out at once, so a watcher can follow the run as it happens.
  void Write(const std::string& json) {
    if (failed_) return;
    file_ << json << '\n' << std::flush;
    failed_ = !file_;
  }
  // Gives the problem, if any.
  std::optional<std::string> Close() {
    if (!file_.is_open()) return std::nullopt;
    file_.close();
    if (failed_ || !file_) return path_ + ": write failed";
    return std::nullopt;
  }

 private:
  std::string path_;
  std::ofstream file_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  guess::sdl::SdlPlatform::Options options;
  options.screen.title = guess::kTitleLine;
  std::optional<std::string> logPath;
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
      options.screen.fullscreen = true;
      continue;
    }
    if (argument == "--log" && i + 1 < argc && argv[i + 1][0] != '\0' && !logPath) {
      logPath = argv[++i];
      continue;
    }
    if (argument.starts_with("--log=") && argument.size() > 6 && !logPath) {
      logPath = std::string(argument.substr(6));
      continue;
    }
    std::fprintf(stderr, "%s\n", kUsageLine);
    return kUsageStatus;
  }
  // For measuring the sound's timing and the clock's (tools/measure_window.sh,
  // tools/timing_check.sh); players never set them.
  if (const char* trace = std::getenv("GUESS_AUDIO_TRACE")) options.speaker.tracePath = trace;
  if (const char* trace = std::getenv("GUESS_TIMING_TRACE")) options.timingTracePath = trace;

  // Checked before the window opens: a player should not sit through a game whose log is lost.
  LogFile log;
  if (logPath) {
    if (!log.Open(*logPath)) {
      std::fprintf(stderr, "guess-game: %s: cannot open for writing\n", logPath->c_str());
      return kOutputStatus;
    }
    options.eventSink = [&log](const guess::LoggedEvent& event) { log.Write(event.json); };
  }

  int status = 0;
  try {
    guess::sdl::SdlPlatform platform(options);
    status = platform.Run([](guess::Platform& game) { return guess::RunProgram(game); });
  } catch (const guess::sdl::WindowUnavailable& failure) {
    std::fprintf(stderr, "guess-game: %s; guess-game-replay runs without a display\n", failure.what());
    status = kNoWindowStatus;
  } catch (const guess::PlatformExit& exit) {
    if (!exit.message.empty()) std::fprintf(stderr, "guess-game: %s\n", exit.message.c_str());
    status = exit.status;
  }
  if (const std::optional<std::string> problem = log.Close()) {
    std::fprintf(stderr, "guess-game: %s\n", problem->c_str());
    if (status == 0) status = kOutputStatus;
  }
  return status;
}
