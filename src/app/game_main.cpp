// guess-game: the number-guessing game as players run it, in a desktop window in real time with
// sound. Its options choose the window's size and picture, the sound's level and the event log.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr const char* kUsageLine =
    "usage: guess-game [--fullscreen] [--scale N] [--scaling sharp|integer|smooth] [--aspect 4:3|square] "
    "[--volume N] [--mute] [--log FILE]";

constexpr const char* kHelp =
    R"(Usage: guess-game [OPTION]...

Plays the number-guessing game in a window, in real time and with sound: the opening, the
title, two attempts to guess a whole number from 1 to 10, the outcome and the credits.
Any key cuts a pause short; a guess is typed and ended with Enter.

  --fullscreen   start in desktop full screen
  --scale N      open the window at N x 640 x 480 (default: the largest of 640 x 480,
                 960 x 720, 1280 x 960, ... that fits 85% of the desktop)
  --scaling HOW  sharp (default: whole-number upscale, then a smooth fit), integer (whole
                 pixels only, black around them) or smooth (one smooth scale)
  --aspect A     4:3 (default: every mode fills a 4:3 picture) or square (square pixels)
  --volume N     sound level from 0 to 100 percent (default 100)
  --mute         no sound; the game's timing stays the same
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

// A whole number in [low, high], digits only.
bool ParseNumber(std::string_view text, int low, int high, int& out) {
  if (text.empty() || text.size() > 4) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return false;
  out = value;
  return true;
}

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
    if (argument == "--mute") {
      options.speaker.mute = true;
      continue;
    }
    if (argument == "--scale" || argument == "--scaling" || argument == "--aspect" || argument == "--volume") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "guess-game: %s needs a value (see --help)\n", argv[i]);
        return kUsageStatus;
      }
      const std::string_view value = argv[++i];
      bool ok = true;
      if (argument == "--scale") {
        ok = ParseNumber(value, 1, 64, options.screen.scale);
      } else if (argument == "--volume") {
        ok = ParseNumber(value, 0, 100, options.speaker.volume);
      } else if (argument == "--scaling") {
        ok = value == "sharp" || value == "integer" || value == "smooth";
        options.screen.scaling = value == "integer" ? guess::Scaling::Integer
                                 : value == "smooth" ? guess::Scaling::Smooth
                                                     : guess::Scaling::Sharp;
      } else {
        ok = value == "4:3" || value == "square";
        options.screen.aspect = value == "square" ? guess::Aspect::Square : guess::Aspect::FourByThree;
      }
      if (!ok) {
        const char* expected = argument == "--scale"     ? "a whole number from 1 to 64"
                               : argument == "--volume"  ? "a whole number from 0 to 100"
                               : argument == "--scaling" ? "sharp, integer or smooth"
                                                         : "4:3 or square";
        std::fprintf(stderr, "guess-game: %s %.*s: expected %s\n", argv[i - 1], int(value.size()), value.data(),
                     expected);
        return kUsageStatus;
      }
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
      std::fprintf(stderr, "guess-game: %s: cannot open for writing (%s)\n", logPath->c_str(), std::strerror(errno));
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
