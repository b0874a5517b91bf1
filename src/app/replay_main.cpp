// guess-game-replay: runs a whole game on the headless machine, driven by a key script from a chosen
// time of day, and records what a player would have seen and heard (screens, event log, sound).
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/run_game.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/run_recorder.h"
#include "platform/video/run_video.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr int kOutputStatus = 4;
constexpr std::int64_t kMaxSecondsLimit = 1000000000;
constexpr int kMinVideoSide = 16;
constexpr int kMaxVideoSide = 4096;

constexpr const char* kUsageLine =
    "usage: guess-game-replay [--clock HH:MM:SS.hh] [--keys SCRIPT] [--screens DIR] [--log FILE] [--wav FILE] "
    "[--video FILE] [--max-seconds N] (--help for more)";

constexpr const char* kHelp =
    R"(Usage: guess-game-replay [OPTION]...

Runs the number-guessing game on a virtual clock, pressing the keys of a script, and records
what a player would have seen and heard. A whole run takes moments, however long its pauses.

  --clock HH:MM:SS.hh  the time of day at the start (default 00:00:00.00; the hundredths
                       may be left out); it decides the secret number
  --keys SCRIPT        the key script (below)
  --keys-file FILE     read the key script from FILE instead
  --screens DIR        a PNG of the screen at the start of every pause (NNN-pause.png), every
                       line read (NNN-input.png) and just before the end (NNN-end.png), NNN
                       counting from 001 in run order; DIR is created if missing
  --log FILE           the events of the run as JSON Lines, each with "tick" and "event"
  --wav FILE           the speaker and the bell, 16-bit mono PCM at 48000 Hz
  --video FILE         the whole run as a video, 60 frames for each second of virtual time,
                       the screen as the window shows it (the cursor blinking in a line read):
                       .mp4 (H.264 and AAC), .webm (VP9 and Opus) or .gif (the 16 colours,
                       no sound; a picture that changes again within 0.02 s gives way to the
                       next). The pause of 99999 seconds after a win ends the video 10 s after
                       it starts, unless a key ends it sooner.
  --video-size WxH     the video's size, two even numbers from 16 to 4096 (default 960x720);
                       the 4:3 picture is letterboxed in black to fit
  --max-seconds N      give up after N seconds of virtual time (default 200000)
  --help               show this help and exit
  --version            show the version and exit

The key script is read left to right; its keys are pressed one after another, one fine tick
(about 1.7 ms) apart, from the current virtual time:
  a printable character   types that character ({{ types a {)
  {enter} {backspace} {esc} {ctrl+c}
                          that key
  {shift} {ctrl} {alt}    that key pressed alone, which ends a pause but types nothing
  {pause}                 let the game run until it next starts a pause
  {input}                 let the game run until it next starts reading a line
  {wait S}                let S seconds pass (S such as 2 or 0.5)
Line breaks in a script are ignored, so a script file may span several lines. Items left when
the game ends are ignored.

Example, a lost game:
  guess-game-replay --keys "{input}5{enter}{input}6{enter}" --screens shots --wav run.wav

Exit status: the game's own (0 at a normal end, 1 after a stopping error); 2 for bad
arguments or a bad script; 3 when the game waits for a key the script never gives or runs
past --max-seconds; 4 when an output file could not be written (the run still completes).
)";

struct Arguments {
  guess::HeadlessPlatform::Options platform;
  guess::RecorderOptions recorder;
  std::optional<guess::video::VideoOptions> video;
  std::optional<std::pair<int, int>> videoSize;
  bool help = false;
  bool version = false;
};

std::optional<std::int64_t> ParseDigits(std::string_view text, std::size_t minDigits, std::size_t maxDigits) {
  if (text.size() < minDigits || text.size() > maxDigits) return std::nullopt;
  if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::int64_t value = 0;
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// HH:MM:SS or HH:MM:SS.hh, to hundredths since midnight.
std::optional<std::int64_t> ParseClock(std::string_view text) {
  std::string_view hundredthsText = "00";
  if (std::size_t point = text.find('.'); point != std::string_view::npos) {
    hundredthsText = text.substr(point + 1);
    text = text.substr(0, point);
  }
  const std::size_t firstColon = text.find(':');
  const std::size_t secondColon = text.find(':', firstColon == std::string_view::npos ? 0 : firstColon + 1);
  if (firstColon == std::string_view::npos || secondColon == std::string_view::npos) return std::nullopt;
  auto hours = ParseDigits(text.substr(0, firstColon), 1, 2);
  auto minutes = ParseDigits(text.substr(firstColon + 1, secondColon - firstColon - 1), 2, 2);
  auto seconds = ParseDigits(text.substr(secondColon + 1), 2, 2);
  auto hundredths = ParseDigits(hundredthsText, 2, 2);
  if (!hours || !minutes || !seconds || !hundredths || *hours > 23 || *minutes > 59 || *seconds > 59) {
    return std::nullopt;
  }
  return ((*hours * 60 + *minutes) * 60 + *seconds) * 100 + *hundredths;
}

std::string ReadScriptFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument(path + ": cannot read the key script");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::invalid_argument(path + ": cannot read the key script");
  return text.str();
}

// WxH, each side even and within the limits.
std::optional<std::pair<int, int>> ParseVideoSize(std::string_view text) {
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  auto width = ParseDigits(text.substr(0, cross), 1, 4);
  auto height = ParseDigits(text.substr(cross + 1), 1, 4);
  auto fits = [](std::optional<std::int64_t> side) {
    return side && *side >= kMinVideoSide && *side <= kMaxVideoSide && *side % 2 == 0;
  };
  if (!fits(width) || !fits(height)) return std::nullopt;
  return std::pair{int(*width), int(*height)};
}

// Throws std::invalid_argument with the problem for a usage error.
Arguments ParseArguments(const std::vector<std::string_view>& args) {
  Arguments parsed;
  std::optional<std::string> script;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    std::optional<std::string_view> inlineValue;
    if (std::size_t equals = name.find('='); name.starts_with("--") && equals != std::string_view::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    if (name == "-h") {
      parsed.help = true;
      continue;
    }
    if (name == "--version") {
      parsed.version = true;
      continue;
    }
    auto value = [&]() -> std::string {
      if (inlineValue) return std::string(*inlineValue);
      if (i + 1 >= args.size()) throw std::invalid_argument(std::string(name) + " needs a value");
      return std::string(args[++i]);
    };
    auto path = [&]() {
      std::string text = value();
      if (text.empty()) throw std::invalid_argument(std::string(name) + " needs a file or directory name");
      return text;
    };
    if (name == "--clock") {
      const std::string text = value();
      auto clock = ParseClock(text);
      if (!clock) throw std::invalid_argument("--clock " + text + ": expected HH:MM:SS or HH:MM:SS.hh, e.g. 13:05:42.17");
      parsed.platform.clockHundredths = *clock;
    } else if (name == "--keys" || name == "--keys-file") {
      if (script) throw std::invalid_argument("give one key script (--keys or --keys-file, once)");
      script = name == "--keys" ? value() : ReadScriptFile(value());
    } else if (name == "--screens") {
      parsed.recorder.screensDir = path();
    } else if (name == "--log") {
      parsed.recorder.logPath = path();
    } else if (name == "--wav") {
      parsed.recorder.wavPath = path();
    } else if (name == "--video") {
      const std::string file = path();
      const auto format = guess::video::VideoFormatOfPath(file);
      if (!format) throw std::invalid_argument("--video " + file + ": the name must end in .mp4, .webm or .gif");
      parsed.video = guess::video::VideoOptions{.path = file, .format = *format};
    } else if (name == "--video-size") {
      const std::string text = value();
      parsed.videoSize = ParseVideoSize(text);
      if (!parsed.videoSize) {
        throw std::invalid_argument("--video-size " + text + ": expected WxH, two even numbers from 16 to 4096, e.g. 1440x1080");
      }
    } else if (name == "--max-seconds") {
      const std::string text = value();
      auto seconds = ParseDigits(text, 1, 10);
      if (!seconds || *seconds < 1 || *seconds > kMaxSecondsLimit) {
        throw std::invalid_argument("--max-seconds " + text + ": expected whole seconds from 1 to 1000000000");
      }
      parsed.platform.maxTicks = guess::SecondsToFineTicks(double(*seconds));
    } else {
      throw std::invalid_argument(name.starts_with("-") ? "unknown option " + std::string(name)
                                                        : "unexpected argument " + std::string(name));
    }
  }
  if (parsed.videoSize) {
    if (!parsed.video) throw std::invalid_argument("--video-size needs --video");
    parsed.video->width = parsed.videoSize->first;
    parsed.video->height = parsed.videoSize->second;
  }
  if (script) parsed.platform.script = guess::ParseKeyScript(*script);
  return parsed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  Arguments arguments;
  try {
    arguments = ParseArguments(args);
  } catch (const std::invalid_argument& problem) {
    std::fprintf(stderr, "guess-game-replay: %s\n%s\n", problem.what(), kUsageLine);
    return kUsageStatus;
  }
  if (arguments.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (arguments.version) {
    std::printf("guess-game-replay %s\n", GUESS_VERSION);
    return 0;
  }

  guess::HeadlessPlatform platform(std::move(arguments.platform));
  guess::RunRecorder recorder(platform, arguments.recorder);
  std::optional<guess::video::VideoRecorder> video;
  if (arguments.video) video.emplace(platform, *arguments.video);
  int status = 0;
  try {
    status = guess::RunProgram(platform);
  } catch (const guess::PlatformExit& exit) {
    std::fprintf(stderr, "guess-game-replay: %s\n", exit.message.c_str());
    status = exit.status;
    // The game never got to its own exit; the log still ends with the program's status.
    platform.Note(guess::GameEvent{.kind = guess::GameEvent::Kind::Exit, .number = status});
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "guess-game-replay: the run failed: %s\n", failure.what());
    status = 1;
  }
  // Whatever ended the run, what was recorded so far is kept.
  std::vector<std::string> problems = recorder.Finish();
  if (video) {
    for (std::string& problem : video->Finish()) problems.push_back(std::move(problem));
  }
  for (const std::string& problem : problems) std::fprintf(stderr, "guess-game-replay: %s\n", problem.c_str());
  if (!problems.empty() && status == 0) status = kOutputStatus;
  return status;
}
