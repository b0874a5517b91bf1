// guess-game: the number-guessing game as players run it, in a desktop window in real time with
// sound. The options choose how the window shows and sounds, and what it writes: the event log, a
// recording of the game, screenshots.
#include <algorithm>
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

#include "app/input_file.h"
#include "app/options.h"
#include "game/run_game.h"
#include "platform/exit_status.h"
#include "platform/files/claimed_file.h"
#include "platform/files/file_identity.h"
#include "platform/files/line_file.h"
#include "platform/records/recording.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/realtime/stop_signals.h"

namespace {

using guess::app::BadValue;
using guess::app::Option;
namespace exit_status = guess::exit_status;

// The scale option's range check and its error text both take this limit, but the option's help
// spells out "N from 1 to 8" by hand and has to be changed along with it.
constexpr int kMaxScale = 8;
constexpr std::string_view kProgram = "guess-game";

constexpr const char* kAbout = R"(
Plays the number-guessing game in a window, in real time and with sound: the
opening, the title, two attempts to guess a whole number from 1 to 10, the
outcome and the credits. Type a guess and press Enter. A key press cuts a pause
short, and stays in the keyboard buffer as the start of the next guess;
Shift alone cuts it short and types nothing. After a win the last screen stays
until a key is pressed (the title says "press a key to end").
Close the window to quit, or press Ctrl+Q, at any time. guess-game-replay plays
the same game without a display, on a virtual clock.

)";

// Continues the "Files:" section that Help opens, so unlike the other help texts it starts without
// a line break. Its descriptions are set by hand to column 24, the indent Help passes to Wrapped.
constexpr const char* kFiles = R"(  DIR/guess-game-YYYYMMDD-HHMMSS.png
                        a screenshot (Ctrl+F5), in the --screenshot-dir folder
                        (default: guess-game in the pictures folder), named by
                        the time it was taken; -2, -3 and on are added when one
                        of that name is there
  --log FILE, --record FILE
                        written only when asked for; a file another game is
                        writing is refused, and one that is there is replaced
                        once the window is up
)";

constexpr const char* kKeys = R"(
Keys:
The keys of the window; the game never sees them.
  Alt+Enter, F11        full screen on or off
  Ctrl+F5, PrintScreen  save a PNG of the picture in the screenshot folder
  Ctrl+Q                end the game at once (status 0), full screen too
Ctrl or Alt alone counts as a key press when it is let go with no other key
between. While the window is minimised or hidden the emulated PC stands still,
its clock, pauses and sound, and goes on where it was when the window is back.
)";

constexpr const char* kExit = R"(
Exit status:
  0      the end of the game, the window closed, or Ctrl+Q
  1      no window can be opened, or the display went away
  2      a bad option or settings file, or an output file another game is
         writing
  4      an output file cannot be written
  128+N  ended by signal N
)";

// Filled by the apply functions of the option table, which hold references into it: it must
// outlive the table and stay where it is. An empty path means that output was not asked for.
struct Arguments {
  guess::sdl::SdlPlatform::Options platform;
  std::optional<std::string> logPath;
  std::optional<std::string> recordPath;
};

// Takes the text only as a whole: from_chars skips no spaces and accepts no plus sign, and it must
// stop exactly at the end. With the range 1 to 8, "3" gives 3, "3x" stops at the x and gives
// nothing, "-1" parses but falls below the range, and a number too big for an int gives an error
// status.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// One text for the oneOf of both --config and --no-config, so the two entries carry the same
// value. Change it here, not in one of them.
constexpr std::string_view kOneSettingsFile = "give --config FILE or --no-config, once";
// A settings file is a few lines; anything much larger is not one.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// The options, applied to `a`.
std::vector<Option> OptionsOf(Arguments& a) {
  // The lambdas below capture what these references refer to, which is part of `a`, not the local
  // names. The table may therefore be used after this function returns, for as long as `a` lives.
  guess::sdl::SdlScreen::Options& screen = a.platform.screen;
  guess::sdl::SdlSpeaker::Options& speaker = a.platform.speaker;
  // The same table serves parsing, the settings file and the help text. The config and no-config
  // entries have no apply function because ReadSettings looks them up by name.
  return {
      {.name = "fullscreen",
       .help = "start in desktop full screen",
       .apply = [&screen](const std::string&) { screen.fullscreen = true; },
       .heading = "Window",
       .setting = true},
      {.name = "scale",
       .value = "N",
       .help = "open the window at N x 640 x 480 (N from 1 to 8, brought down to what fits the "
               "desktop; default: as large as fits the desktop)",
       .apply =
           [&screen](const std::string& text) {
             const std::optional<int> scale = WholeNumber(text, 1, kMaxScale);
             if (!scale) throw BadValue("expected a whole number from 1 to " + std::to_string(kMaxScale));
             screen.scale = *scale;
           },
       .setting = true},
      {.name = "scaling",
       .value = "MODE",
       .help = "sharp (default: crisp pixels, smoothed to fit), integer (4:3 with every row a whole "
               "number of pixels high, the width smoothed to fit), pixel (whole pixels both ways, the "
               "pair nearest 4:3 that fits: up to 38% off 4:3 in a small window, within 10% from "
               "1280 x 1050 on) or smooth",
       .apply =
           [&screen](const std::string& text) {
             // Compared letter for letter, so "Sharp" is refused. A new mode needs a branch here
             // and a mention in both the help and the error text.
             if (text == "sharp") screen.scaling = guess::Scaling::Sharp;
             else if (text == "integer") screen.scaling = guess::Scaling::Integer;
             else if (text == "pixel") screen.scaling = guess::Scaling::Pixel;
             else if (text == "smooth") screen.scaling = guess::Scaling::Smooth;
             else throw BadValue("expected sharp, integer, pixel or smooth");
           },
       .setting = true},
      {.name = "aspect",
       .value = "SHAPE",
       .help = "4:3 (default: as a monitor showed every mode) or square (square pixels)",
       .apply =
           [&screen](const std::string& text) {
             if (text == "4:3") screen.aspect = guess::Aspect::FourByThree;
             else if (text == "square") screen.aspect = guess::Aspect::Square;
             else throw BadValue("expected 4:3 or square");
           },
       .setting = true},
      {.name = "volume",
       .value = "N",
       .help = "the speaker's loudness, 0 to 100 (default 100)",
       .apply =
           [&speaker](const std::string& text) {
             const std::optional<int> volume = WholeNumber(text, 0, 100);
             if (!volume) throw BadValue("expected a whole number from 0 to 100");
             // Volume and mute are separate fields: a volume of 0 does not set mute, and --mute
             // leaves the volume as it was, in whichever order they are given.
             speaker.volume = *volume;
           },
       .heading = "Sound",
       .setting = true},
      {.name = "mute",
       .help = "no sound",
       .apply = [&speaker](const std::string&) { speaker.mute = true; },
       .setting = true},
      {.name = "screenshot",
       .value = "KIND",
       .help = "shown (default: the 4:3 picture as the window shows it, sharp, at a whole multiple of "
               "the screen's width) or raw (the screen itself, 640 x 350 or 320 x 200 with its palette)",
       .apply =
           [&screen](const std::string& text) {
             // The default is assigned as well, not just assumed: the settings file may already
             // have chosen raw, and "shown" on the command line has to undo that.
             if (text == "shown") screen.rawScreenshots = false;
             else if (text == "raw") screen.rawScreenshots = true;
             else throw BadValue("expected shown or raw");
           },
       .heading = "Output",
       .setting = true},
      {.name = "screenshot-dir",
       .value = "DIR",
       .help = "where screenshots go (default: guess-game in the pictures folder, xdg-user-dir PICTURES "
               "or ~/Pictures, made at the first screenshot)",
       .apply =
           [&a](const std::string& folder) {
             // With an error code the file system calls return false instead of throwing, so a
             // path that cannot be examined is reported as a bad value. A filesystem_error would
             // slip past main's handler for bad arguments, which catches std::invalid_argument.
             std::error_code ignored;
             if (!std::filesystem::exists(folder, ignored)) throw BadValue("there is no such folder");
             if (!std::filesystem::is_directory(folder, ignored)) throw BadValue("not a folder");
             a.platform.screenshotDir = folder;
           },
       .needs = "a folder",
       .setting = true},
      {.name = "log",
       .value = "FILE",
       .help = "the events of the game as JSON Lines, as guess-game-replay --log writes them, each "
               "\"tick\" the fine tick (about 1.7 ms, from the start) at which it happened; a tone, "
               "rest or bell at the tick it is to sound",
       .apply = [&a](const std::string& path) { a.logPath = path; },
       .needs = "a file name"},
      {.name = "record",
       .value = "FILE",
       .help = "a recording of the game (the time of day at the start and every key with its tick), "
               "written as the game goes; guess-game-replay --play FILE plays the same game again",
       .apply = [&a](const std::string& path) { a.recordPath = path; },
       .needs = "a file name"},
      // Read by main before the rest, so that the command line wins over the settings.
      {.name = "config",
       .value = "FILE",
       .help = "read the settings from FILE instead of the settings file (see FILES)",
       .needs = "a file name",
       .oneOf = kOneSettingsFile,
       .heading = "Settings"},
      {.name = "no-config", .help = "read no settings file", .oneOf = kOneSettingsFile},
  };
}

std::string Help(const std::vector<Option>& options) {
  // The size limit comes from the constant ReadSettings enforces and the names from the option
  // table, so this text follows both when they change.
  const std::string settings =
      "the settings, read at start-up (without XDG_CONFIG_HOME: ~/.config/guess-game/guess-game.conf), if it is "
      "there, at most " + guess::app::BytesText(kMaxSettingsBytes) + ": one \"name = value\" a line, the name that of a "
      "long option, a flag's value true or false; a line that starts with \"#\" is a comment. The command line "
      "wins over it; --config FILE reads another, --no-config none. The settings: " + guess::app::SettingNames(options);
  return guess::app::UsageLines("Usage:", kProgram, options) + kAbout + guess::app::OptionsHelp(options) + kKeys +
         "\nFiles:\n  $XDG_CONFIG_HOME/guess-game/guess-game.conf\n" + std::string(24, ' ') +
         guess::app::Wrapped(settings, 80, 24) + kFiles + kExit;
}

// The settings file's text; nothing when there is none to read. Throws UsageError or InputError.
std::optional<std::string> ReadSettings(const guess::app::CommandLine& line, std::string* path) {
  // Looked up before any path is worked out: with --no-config nothing is read and *path stays as
  // the caller left it.
  if (line.Find("no-config")) return std::nullopt;
  const guess::app::Given* given = line.Find("config");
  *path = given ? given->value : guess::app::DefaultSettingsFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  // An empty path means there is nowhere to look, which leads to the defaults and not to an error.
  if (path->empty()) return std::nullopt;
  try {
    return guess::app::ReadInput(*path, "the settings", {kMaxSettingsBytes, kMaxSettingsBytes});
  } catch (const guess::app::InputError& problem) {
    // A missing file is forgiven only at the default place. One named with --config must exist,
    // and any other problem, such as a file that may not be read, is passed on even for the
    // default file.
    if (problem.cause == ENOENT && !given) return std::nullopt;  // no settings: the defaults
    throw;
  }
}

// Throws guess::app::UsageError.
guess::app::Request ParseArguments(const std::vector<Option>& options, const std::vector<std::string_view>& args,
                                   Arguments& parsed) {
  const guess::app::CommandLine line = guess::app::ReadCommandLine(options, args);
  // Help and version leave before the settings are read, so a broken settings file cannot keep a
  // player from seeing the help.
  if (line.request != guess::app::Request::Run) return line.request;
  std::string settingsPath;
  if (const std::optional<std::string> settings = ReadSettings(line, &settingsPath)) {
    // Runs before Apply, and the later assignment wins: with "volume = 30" in the file and
    // --volume 80 on the command line, speaker.volume becomes 30 and then 80.
    guess::app::ApplySettings(options, settingsPath, *settings);
  }
  guess::app::Apply(line);
  // By what the files are, not how they are spelt: "a" and "./a", before either exists.
  if (parsed.logPath && parsed.recordPath && guess::FileIdentity(*parsed.logPath) == guess::FileIdentity(*parsed.recordPath)) {
    throw guess::app::UsageError("--log and --record name the same file");
  }
  return guess::app::Request::Run;
}

// Help and version go to standard output, which may be a full disk or a closed pipe.
int Print(const char* text) {
  std::fputs(text, stdout);
  // fputs may do no more than fill the buffer, so a full disk often shows up at the flush. ferror
  // adds the case where a write inside fputs failed earlier and the flush had nothing left to
  // report.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "guess-game: cannot write to standard output (%s)\n", std::strerror(errno));
    return exit_status::kOutput;
  }
  return 0;
}

}  // namespace

// Works in a fixed order: arguments, signal watcher, claims on the output files, sinks, then the
// window and the game, and last the closing of the files. Each early return comes before any
// output file has been emptied. Once the game has started, every ending that reaches a handler
// below goes on to finish the files and settle the status.
int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  Arguments arguments;
  // Built after `arguments` because its apply functions write into it; the views in `args` point
  // into argv, which lasts as long as the program.
  const std::vector<Option> table = OptionsOf(arguments);
  guess::app::Request request;
  try {
    request = ParseArguments(table, args, arguments);
  } catch (const std::invalid_argument& problem) {
    std::fprintf(stderr, "guess-game: %s; try --help\n", problem.what());
    return exit_status::kUsage;
  }
  if (request == guess::app::Request::Help) return Print(Help(table).c_str());
  // The version is joined to the text by literal concatenation, so GUESS_VERSION must be defined
  // as a quoted string.
  if (request == guess::app::Request::Version) return Print("guess-game " GUESS_VERSION "\n");

  // A reference, not a copy: what is set from here on, the sinks included, must be in place before
  // the platform is constructed from it.
  guess::sdl::SdlPlatform::Options& options = arguments.platform;
  options.screen.title = guess::kTitleLine;
  // For measuring the sound's timing and the clock's (tools/measure_window.sh,
  // tools/timing_check.sh); players never set them.
  if (const char* trace = std::getenv("GUESS_AUDIO_TRACE")) options.speaker.tracePath = trace;
  if (const char* trace = std::getenv("GUESS_TIMING_TRACE")) options.timingTracePath = trace;
  // atoi gives 0 for text that is not a number, and the clamp keeps the rest in range: "abc" and
  // "-5" become 0, "100000" becomes 8192.
  if (const char* block = std::getenv("GUESS_AUDIO_BLOCK")) options.speaker.blockSamples = std::clamp(std::atoi(block), 0, 8192);
  // For the window test of the keys as other displays than X11 give them.
  if (const char* keys = std::getenv("GUESS_SDL_KEY_EVENTS")) options.sdlKeyEvents = std::string_view(keys) == "1";

  // Before any thread starts, so that every thread leaves the stopping signals to the watcher.
  std::optional<guess::StopSignals> watched;
  try {
    // The optional lets the constructor's exception be caught here while the watcher itself lives
    // on to the end of main, beyond this block.
    watched.emplace();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "guess-game: %s\n", failure.what());
    return exit_status::kNoWindow;
  }
  guess::StopSignals& signals = *watched;

  // Claimed before the window opens: a player should not sit through a game whose log is lost, nor
  // one whose file another game is writing. They are emptied only once the window is up.
  guess::ClaimedFile logFile;
  guess::ClaimedFile recordFile;
  // The pairs hold pointers so that the loop opens the two objects declared above and not copies
  // of them. A file that was not asked for stays unopened.
  for (auto [path, file] : {std::pair{&arguments.logPath, &logFile}, std::pair{&arguments.recordPath, &recordFile}}) {
    if (!*path) continue;
    std::string error;
    const guess::ClaimedFile::Claim claim = file->Open(**path, &error);
    if (claim != guess::ClaimedFile::Claim::Ok) {
      std::fprintf(stderr, "guess-game: %s\n", error.c_str());
      // A file in use counts as a wrong choice of option, any other failure as an output that
      // cannot be written, matching statuses 2 and 4 in the help.
      return claim == guess::ClaimedFile::Claim::InUse ? exit_status::kUsage : exit_status::kOutput;
    }
  }

  // Each line goes out at once, so a watcher can follow the game as it happens and a game killed
  // midway leaves whole lines. A write to a pipe nobody reads any more stops the game as SIGPIPE
  // does; any other failed write is reported at the end.
  guess::LineFile log;
  guess::RecordingWriter recording;
  if (arguments.logPath) {
    // Holds references to log and signals, which are declared outside the try block below and so
    // outlive the platform that calls this sink.
    options.eventSink = [&log, &signals](const guess::LoggedEvent& event) {
      if (!log.Write(event.json) && log.error() == EPIPE) signals.Raise(SIGPIPE);
    };
  }
  if (arguments.recordPath) {
    // Acts only on the call in which the recording first fails. errno belongs to the write just
    // made; on later calls the recording still counts as failed, but errno may come from something
    // else.
    auto written = [&recording, &signals](bool failedBefore) {
      if (!failedBefore && recording.failed() && errno == EPIPE) signals.Raise(SIGPIPE);
    };
    // `written` is captured by value because it is local to this block, while the sink is called
    // during the game.
    options.pressSink = [&recording, written](const guess::RecordedPress& press) {
      const bool failedBefore = recording.failed();
      recording.Add(press);
      written(failedBefore);
    };
    options.endSink = [&recording, written](const guess::RecordedEnd& end) {
      const bool failedBefore = recording.failed();
      recording.End(end);
      written(failedBefore);
    };
  }

  int status = 0;
  // Remembers that the recording could not be started at all, so that it is reported at the end
  // whatever Finish returns for a recording that never began.
  bool recordingLost = false;
  try {
    // The platform lives only inside this try block. It is gone, by return or by exception, before
    // the log and recording are finished, so no sink can be called on a finished file.
    guess::sdl::SdlPlatform platform(options);
    // From here every ending leaves this game's files, ended with its exit: a signal that came
    // while the window opened stops the game at its start (SetHandler hands it over at once).
    if (arguments.logPath) log.Start(logFile.BeginDescriptor());
    if (arguments.recordPath) {
      if (std::FILE* file = recordFile.Begin()) recording.Start(file, platform.startTimeOfDay());
      else recordingLost = true;
    }
    signals.SetHandler([&platform](int signal) {
      platform.Stop(guess::StopSignals::ExitStatus(signal), "stopped by " + guess::StopSignals::Name(signal));
    });
    // The handler refers to the platform, which unwinding destroys before the outer handlers run.
    // It is therefore taken away here on an exception and below on a normal return, or a late
    // signal would reach a dead object.
    try {
      status = platform.Run([](guess::Platform& game) { return guess::RunProgram(game); });
    } catch (...) {
      signals.SetHandler({});
      throw;
    }
    signals.SetHandler({});
  } catch (const guess::sdl::WindowUnavailable& failure) {
    std::fprintf(stderr, "guess-game: %s; guess-game-replay runs without a display\n", failure.what());
    return exit_status::kNoWindow;  // the claimed files go with their owners
  } catch (const guess::PlatformExit& exit) {
    // An exit that carries its own status is not a failure in itself: the message may be empty,
    // and control goes on to finish the files.
    if (!exit.message.empty()) std::fprintf(stderr, "guess-game: %s\n", exit.message.c_str());
    status = exit.status;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "guess-game: the game failed: %s\n", failure.what());
    status = exit_status::kStoppingError;
  }
  // Both are finished even if never asked for; the loop below passes over the ones without a path.
  const bool logWritten = log.Finish();
  const bool recordingWritten = recording.Finish() && !recordingLost;
  for (auto [written, path] : {std::pair{logWritten, &arguments.logPath}, std::pair{recordingWritten, &arguments.recordPath}}) {
    if (written || !*path) continue;
    // The pointer tells which of the two files this is. Only the log keeps the cause of its
    // failure, so a lost recording is reported without one.
    const int cause = path == &arguments.logPath ? log.error() : 0;
    std::fprintf(stderr, "guess-game: %s: write failed%s\n", (*path)->c_str(),
                 cause != 0 ? (std::string(" (") + std::strerror(cause) + ")").c_str() : "");
    // A lost file changes only a status of 0. A game ended by signal 15 keeps 143, even when its
    // log could not be written either.
    if (status == 0) status = exit_status::kOutput;
  }
  // Another program that removed or replaced a file while the game wrote it took the game's lines.
  for (const guess::ClaimedFile* file : {&logFile, &recordFile}) {
    std::string error;
    if (file->StillInPlace(&error)) continue;
    std::fprintf(stderr, "guess-game: %s\n", error.c_str());
    if (status == 0) status = exit_status::kOutput;
  }
  return status;
}
