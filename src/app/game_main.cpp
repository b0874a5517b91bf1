// guess-game: the number-guessing game as players run it, in a desktop window in real time with
// sound. The options choose how the window shows and sounds, and what it writes: the event log, a
// recording of the game, screenshots.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/run_game.h"
#include "platform/files/claimed_file.h"
#include "platform/records/recording.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/realtime/stop_signals.h"

namespace {

constexpr int kNoWindowStatus = 1;
constexpr int kUsageStatus = 2;   // bad options, or an output file another game is writing
constexpr int kOutputStatus = 4;  // as guess-game-replay: an output file could not be written
constexpr int kMaxScale = 8;

constexpr const char* kHelp =
    R"(Usage: guess-game [OPTION]...

Plays the number-guessing game in a window, in real time and with sound: the opening, the
title, two attempts to guess a whole number from 1 to 10, the outcome and the credits.
Type a guess and press Enter. A key press cuts a pause short, and stays in the keyboard
buffer as the start of the next guess; Shift alone cuts it short and types nothing.
Close the window to quit at any time.

Window:
  --fullscreen          start in desktop full screen
  --scale N             open the window at N x 640 x 480 (N from 1 to 8; default: as large
                        as fits the desktop)
  --scaling MODE        sharp (default: crisp pixels, smoothed to fit), integer (whole
                        multiples only, black around) or smooth
  --aspect SHAPE        4:3 (default: as a monitor showed every mode) or square (square
                        pixels)
Sound:
  --volume N            the speaker's loudness, 0 to 100 (default 100)
  --mute                no sound
Files:
  --screenshot-dir DIR  where screenshots go (default: the working directory)
  --log FILE            the events of the game as JSON Lines, as guess-game-replay --log
                        writes them, each "tick" the fine tick (about 1.7 ms, from the
                        start) at which it happened; a tone, rest or bell at the tick it is to
                        sound
  --record FILE         a recording of the game (the time of day at the start and every key
                        with its tick), written as the game goes; guess-game-replay --play
                        FILE plays the same game again
  -h, --help            show this help and exit
  -V, --version         show the version and exit

Keys of the window (the game never sees them):
  Alt+Enter, F11        full screen on or off
  Ctrl+F5, PrintScreen  save a PNG of the screen in the screenshot folder
Ctrl or Alt alone counts as a key press when it is let go with no other key between.

Exit status: 0 at the end of the game or when the window is closed; 1 when no window can be
opened or the display goes away; 2 for a bad option or an output file another game is
writing; 4 when an output file cannot be written; 128+N when ended by signal N.

guess-game-replay plays the same game without a display, on a virtual clock.
)";

struct Arguments {
  guess::sdl::SdlPlatform::Options platform;
  std::optional<std::string> logPath;
  std::optional<std::string> recordPath;
  bool help = false;
  bool version = false;
};

// A bad option, named.
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

Arguments ParseArguments(int argc, char** argv) {
  Arguments parsed;
  std::vector<std::string> given;
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    std::optional<std::string_view> inlineValue;
    if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != std::string_view::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    auto flag = [&] {
      if (inlineValue) throw UsageError(std::string(name) + " takes no value");
    };
    auto value = [&]() -> std::string {
      for (const std::string& seen : given)
        if (seen == name) throw UsageError(std::string(name) + " is given twice");
      given.emplace_back(name);
      if (inlineValue) return std::string(*inlineValue);
      if (i + 1 >= argc) throw UsageError(std::string(name) + " needs a value");
      return argv[++i];
    };
    auto path = [&](const char* what) {
      std::string text = value();
      if (text.empty()) throw UsageError(std::string(name) + " needs " + what);
      return text;
    };
    if (name == "-h" || name == "--help") {
      flag();
      parsed.help = true;
    } else if (name == "-V" || name == "--version") {
      flag();
      parsed.version = true;
    } else if (name == "--fullscreen") {
      flag();
      parsed.platform.screen.fullscreen = true;
    } else if (name == "--mute") {
      flag();
      parsed.platform.speaker.mute = true;
    } else if (name == "--scale") {
      const std::string text = value();
      const std::optional<int> scale = WholeNumber(text, 1, kMaxScale);
      if (!scale) throw UsageError("--scale " + text + ": expected a whole number from 1 to " + std::to_string(kMaxScale));
      parsed.platform.screen.scale = *scale;
    } else if (name == "--scaling") {
      const std::string text = value();
      if (text == "sharp") parsed.platform.screen.scaling = guess::Scaling::Sharp;
      else if (text == "integer") parsed.platform.screen.scaling = guess::Scaling::Integer;
      else if (text == "smooth") parsed.platform.screen.scaling = guess::Scaling::Smooth;
      else throw UsageError("--scaling " + text + ": expected sharp, integer or smooth");
    } else if (name == "--aspect") {
      const std::string text = value();
      if (text == "4:3") parsed.platform.screen.aspect = guess::Aspect::FourByThree;
      else if (text == "square") parsed.platform.screen.aspect = guess::Aspect::Square;
      else throw UsageError("--aspect " + text + ": expected 4:3 or square");
    } else if (name == "--volume") {
      const std::string text = value();
      const std::optional<int> volume = WholeNumber(text, 0, 100);
      if (!volume) throw UsageError("--volume " + text + ": expected a whole number from 0 to 100");
      parsed.platform.speaker.volume = *volume;
    } else if (name == "--screenshot-dir") {
      const std::string folder = path("a folder");
      std::error_code ignored;
      if (!std::filesystem::is_directory(folder, ignored)) throw UsageError("--screenshot-dir " + folder + ": not a folder");
      parsed.platform.screenshotDir = folder;
    } else if (name == "--log") {
      parsed.logPath = path("a file name");
    } else if (name == "--record") {
      parsed.recordPath = path("a file name");
    } else {
      throw UsageError(name.starts_with("-") ? "unknown option " + std::string(name)
                                             : "unexpected argument " + std::string(name));
    }
  }
  if (parsed.logPath && parsed.recordPath) {
    std::error_code ignored;
    if (*parsed.logPath == *parsed.recordPath || std::filesystem::equivalent(*parsed.logPath, *parsed.recordPath, ignored))
      throw UsageError("--log and --record name the same file");
  }
  return parsed;
}

// Help and version go to standard output, which may be a full disk or a closed pipe.
int Print(const char* text) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "guess-game: cannot write to standard output (%s)\n", std::strerror(errno));
    return kOutputStatus;
  }
  return 0;
}

// The event log's file; each line goes out at once, so a watcher can follow the game as it
// happens and a game killed midway leaves whole lines. A failed write is reported at the end.
class LogWriter {
 public:
  void Start(std::FILE* file) {
    file_ = file;
    failed_ = file_ == nullptr;
  }
  void Write(const std::string& json) {
    if (!file_ || failed_) return;
    if (std::fputs(json.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF || std::fflush(file_) != 0) failed_ = true;
  }
  // False when any write failed.
  bool Finish() {
    if (file_ && std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
  }

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  try {
    arguments = ParseArguments(argc, argv);
  } catch (const UsageError& problem) {
    std::fprintf(stderr, "guess-game: %s; try --help\n", problem.what());
    return kUsageStatus;
  }
  if (arguments.help) return Print(kHelp);
  if (arguments.version) return Print("guess-game " GUESS_VERSION "\n");

  guess::sdl::SdlPlatform::Options& options = arguments.platform;
  options.screen.title = guess::kTitleLine;
  // For measuring the sound's timing and the clock's (tools/measure_window.sh,
  // tools/timing_check.sh); players never set them.
  if (const char* trace = std::getenv("GUESS_AUDIO_TRACE")) options.speaker.tracePath = trace;
  if (const char* trace = std::getenv("GUESS_TIMING_TRACE")) options.timingTracePath = trace;
  // For the window test of the keys as other displays than X11 give them.
  if (const char* keys = std::getenv("GUESS_SDL_KEY_EVENTS")) options.sdlKeyEvents = std::string_view(keys) == "1";

  // Before any thread starts, so that every thread leaves the stopping signals to the watcher.
  std::optional<guess::StopSignals> watched;
  try {
    watched.emplace();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "guess-game: %s\n", failure.what());
    return kNoWindowStatus;
  }
  guess::StopSignals& signals = *watched;

  // Claimed before the window opens: a player should not sit through a game whose log is lost, nor
  // one whose file another game is writing. They are emptied only once the window is up.
  guess::ClaimedFile logFile;
  guess::ClaimedFile recordFile;
  for (auto [path, file] : {std::pair{&arguments.logPath, &logFile}, std::pair{&arguments.recordPath, &recordFile}}) {
    if (!*path) continue;
    std::string error;
    const guess::ClaimedFile::Claim claim = file->Open(**path, &error);
    if (claim != guess::ClaimedFile::Claim::Ok) {
      std::fprintf(stderr, "guess-game: %s\n", error.c_str());
      return claim == guess::ClaimedFile::Claim::InUse ? kUsageStatus : kOutputStatus;
    }
  }

  LogWriter log;
  guess::RecordingWriter recording;
  if (arguments.logPath) options.eventSink = [&log](const guess::LoggedEvent& event) { log.Write(event.json); };
  if (arguments.recordPath) {
    options.pressSink = [&recording](const guess::RecordedPress& press) { recording.Add(press); };
    options.endSink = [&recording](const guess::RecordedEnd& end) { recording.End(end); };
  }

  int status = 0;
  bool recordingLost = false;
  try {
    guess::sdl::SdlPlatform platform(options);
    if (const int signal = signals.received()) {
      // Stopped while the window opened: nothing was played, so nothing is kept.
      std::fprintf(stderr, "guess-game: stopped by %s\n", guess::StopSignals::Name(signal).c_str());
      return guess::StopSignals::ExitStatus(signal);
    }
    if (arguments.logPath) log.Start(logFile.Begin());
    if (arguments.recordPath) {
      if (std::FILE* file = recordFile.Begin()) recording.Start(file, platform.startTimeOfDay());
      else recordingLost = true;
    }
    signals.SetHandler([&platform](int signal) {
      platform.Stop(guess::StopSignals::ExitStatus(signal), "stopped by " + guess::StopSignals::Name(signal));
    });
    try {
      status = platform.Run([](guess::Platform& game) { return guess::RunProgram(game); });
    } catch (...) {
      signals.SetHandler({});
      throw;
    }
    signals.SetHandler({});
  } catch (const guess::sdl::WindowUnavailable& failure) {
    std::fprintf(stderr, "guess-game: %s; guess-game-replay runs without a display\n", failure.what());
    return kNoWindowStatus;  // the claimed files go with their owners
  } catch (const guess::PlatformExit& exit) {
    if (!exit.message.empty()) std::fprintf(stderr, "guess-game: %s\n", exit.message.c_str());
    status = exit.status;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "guess-game: the game failed: %s\n", failure.what());
    status = 1;
  }
  const bool logWritten = log.Finish();
  const bool recordingWritten = recording.Finish() && !recordingLost;
  for (auto [written, path] : {std::pair{logWritten, &arguments.logPath}, std::pair{recordingWritten, &arguments.recordPath}}) {
    if (written || !*path) continue;
    std::fprintf(stderr, "guess-game: %s: write failed\n", (*path)->c_str());
    if (status == 0) status = kOutputStatus;
  }
  return status;
}
