// guess-game-replay: runs a whole game on the headless machine, driven by a key script from a chosen
// time of day or by a recording of a played game, and records what a player would have seen and
// heard (screens, event log, sound).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/input_file.h"
#include "app/options.h"
#include "game/run_game.h"
#include "platform/exit_status.h"
#include "platform/files/claimed_file.h"
#include "platform/files/file_identity.h"
#include "platform/files/temporary_files.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/run_recorder.h"
#include "platform/records/recording.h"
#include "platform/records/utf8.h"
#ifdef GUESS_REPLAY_VIDEO
#include "platform/video/run_video.h"
#ifdef GUESS_REPLAY_WEBM
#include "platform/video/webm_writer.h"
#else
#include "platform/video/video_writer.h"
#endif
#else
#include "platform/video/video_options.h"
#endif

namespace {

using guess::app::BadValue;
using guess::app::Option;
namespace exit_status = guess::exit_status;

// The messages and help texts below spell out this limit and the two video sides by hand, so they
// must be changed together. The digit counts passed to ParseDigits depend on them too: ten digits
// for 1000000000, four for 4096.
constexpr std::int64_t kMaxSecondsLimit = 1000000000;
constexpr int kMinVideoSide = 16;
constexpr int kMaxVideoSide = 4096;
constexpr std::string_view kProgram = "guess-game-replay";
constexpr std::string_view kPathNeeds = "a file or directory name";
// The inputs' limits, far above what a real one holds (a recording of a game is a few kilobytes,
// under 50 bytes a line), and low enough that a device or a stray file given as one is refused at
// once: what is read stays within a few times these in memory.
constexpr guess::app::InputLimits kRecordingLimits{.maxLine = 4 << 10, .maxFile = 16 << 20};
// A line may be as long as the whole file, so a script written on a single line is held only to
// the file limit.
constexpr guess::app::InputLimits kScriptLimits{.maxLine = 1 << 20, .maxFile = 1 << 20};


// The raw string opens with a line break and closes with an empty line, which sets the text apart
// from the usage above and the "Options:" below when Help joins them.
constexpr const char* kAbout = R"(
Runs the number-guessing game on a virtual clock, pressing the keys of a script
or playing back a recorded game, and records what a player would have seen and
heard. A whole run takes moments, however long its pauses.

)";

// The sizes and exit statuses in this text are written by hand; a change to kRecordingLimits,
// kScriptLimits or the status constants has to be repeated here.
constexpr const char* kMore = R"(
Each option is given once. The outputs must be files of their own: an output
that is the same file as another output or as an input (however it is spelt,
links included), a file in DIR that a screen would replace, or a file a game is
writing (its --log or --record), is refused before the run. Each output is
written whole or not at all; SIGINT, SIGTERM or SIGHUP remove what was begun.

Key script:
The key script is UTF-8, read left to right; its keys are pressed one after
another, one fine tick (about 1.7 ms) apart, from the current virtual time.
  a printable character   types that character: ASCII and the rest of Latin-1
                          (such as é or ü); {{ types a {
  {enter} {backspace} {esc} {ctrl+c}
                          that key
  {shift} {ctrl} {alt}    that key pressed alone, which ends a pause but types
                          nothing
  {pause}                 let the game run until it next starts a pause
  {input}                 let the game run until it next starts reading a line
  {wait S}                let S seconds pass (S such as 2 or 0.5)
Line breaks in a script are ignored, so a script file may span several lines.
Items left when the game ends are reported in a warning.

Examples:
A lost game, with a PNG of each of its screens in the folder shots.
  $ guess-game-replay --keys "{input}5{enter}{input}6{enter}" --screens shots
The same game as a video, each guess typed a second into its line read.
  $ printf '{input}{wait 1}5{enter}{input}{wait 1}6{enter}' >keys.txt
  $ guess-game-replay --keys-file keys.txt --video run.mp4

Files:
  --keys-file FILE, --play FILE
                        read before the run: a key script of at most 1 MiB; a
                        recording (what guess-game --record wrote, JSON Lines)
                        of at most 16 MiB, 4 KiB a line
  --screens DIR, --log FILE, --wav FILE, --video FILE
                        each written under a temporary name beside it
                        (.NAME.XXXXXX) and given its name only once whole; a
                        device or a pipe is written as it is

Exit status:
  0      the game's own end
  1      the game stopped with an error
  2      bad arguments, a bad script or recording, outputs that collide, or an
         output a game is writing
  3      the game waits for a key the script or the recording never gives, or
         the run goes on past --max-seconds
  4      an output file (or this help) could not be written; the run still
         completes
  128+N  ended by signal N, or the recording played was (--play)
)";

// Filled in by the apply functions from OptionsOf, which keep references into it, so it must stay
// in place while that table is in use. Options that depend on each other are held separately here
// until ParseArguments has seen them all, since they may come in any order.
struct Arguments {
  guess::HeadlessPlatform::Options platform;
  guess::RecorderOptions recorder;
  std::optional<guess::video::VideoOptions> video;
  std::optional<std::pair<int, int>> videoSize;
  bool hasScript = false;      // --keys or --keys-file
  // Stays outside `platform`, so it is still there for WarnOfLeftovers after main has moved
  // `platform` away.
  std::string script;          // as given, for naming its items
  std::string scriptFile;      // --keys-file, read by ReadInputs
  std::string playFile;        // --play
  // The time alone cannot show that the option was given: "--clock 00:00:00" equals the default
  // but must still be refused beside --play.
  bool clockGiven = false;
  std::optional<std::int64_t> maxVideoSeconds;  // --max-video-seconds
};

// Accepts plain decimal digits only. The check for other characters comes first because from_chars
// by itself would take a leading minus sign and would stop quietly at the first character it
// cannot use. A number too large for the type gives nothing, not a wrapped value.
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
  // Stands in when there is no point. With a point, exactly two digits must follow, so "12:30:05."
  // and "12:30:05.5" are both refused.
  std::string_view hundredthsText = "00";
  if (std::size_t point = text.find('.'); point != std::string_view::npos) {
    hundredthsText = text.substr(point + 1);
    text = text.substr(0, point);
  }
  const std::size_t firstColon = text.find(':');
  const std::size_t secondColon = text.find(':', firstColon == std::string_view::npos ? 0 : firstColon + 1);
  if (firstColon == std::string_view::npos || secondColon == std::string_view::npos) return std::nullopt;
  // The hour may have one digit, the other fields need two. A third colon ends up in the seconds
  // text and fails the digit check there.
  auto hours = ParseDigits(text.substr(0, firstColon), 1, 2);
  auto minutes = ParseDigits(text.substr(firstColon + 1, secondColon - firstColon - 1), 2, 2);
  auto seconds = ParseDigits(text.substr(secondColon + 1), 2, 2);
  auto hundredths = ParseDigits(hundredthsText, 2, 2);
  if (!hours || !minutes || !seconds || !hundredths || *hours > 23 || *minutes > 59 || *seconds > 59) {
    return std::nullopt;
  }
  // For 13:05:42.17: 13 * 60 + 5 = 785 minutes, 785 * 60 + 42 = 47142 seconds, and 47142 * 100 +
  // 17 = 4714217. The largest result is 8639999, for 23:59:59.99.
  return ((*hours * 60 + *minutes) * 60 + *seconds) * 100 + *hundredths;
}

// WxH, each side even and within the limits.
std::optional<std::pair<int, int>> ParseVideoSize(std::string_view text) {
  // Splits at the first lower-case "x"; a second one lands in the height and fails its digit
  // check, so "960x720x2" is refused.
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  auto width = ParseDigits(text.substr(0, cross), 1, 4);
  auto height = ParseDigits(text.substr(cross + 1), 1, 4);
  // A side that did not parse is an empty optional and fails here as well, so one test covers bad
  // digits, range and evenness: 960 passes, 961 and 14 do not.
  auto fits = [](std::optional<std::int64_t> side) {
    return side && *side >= kMinVideoSide && *side <= kMaxVideoSide && *side % 2 == 0;
  };
  if (!fits(width) || !fits(height)) return std::nullopt;
  return std::pair{int(*width), int(*height)};
}

// The options, applied to `a`.
std::vector<Option> OptionsOf(Arguments& a) {
  // Both script options carry this same text as their oneOf, which makes ReadCommandLine treat
  // "--keys" followed by "--keys-file" as one option given twice and report this sentence.
  constexpr std::string_view kOneScript = "give one key script (--keys or --keys-file, once)";
  // Makes an apply function that stores a path. The inner lambda refers to the string in `a`
  // itself, not to the parameter, so it stays usable after this helper returns, for as long as `a`
  // exists.
  auto output = [](std::string& to) { return [&to](const std::string& path) { to = path; }; };
  return {
      {.name = "clock",
       .value = "HH:MM:SS.hh",
       .help = "the time of day at the start (default 00:00:00.00; the hundredths may be left out); "
               "it decides the secret number",
       .apply =
           [&a](const std::string& text) {
             const auto clock = ParseClock(text);
             if (!clock) throw BadValue("expected HH:MM:SS or HH:MM:SS.hh, e.g. 13:05:42.17");
             a.platform.clockHundredths = *clock;
             a.clockGiven = true;
           },
       .heading = "Input"},
      {.name = "keys",
       .value = "SCRIPT",
       .help = "the key script (below)",
       .apply =
           [&a](const std::string& text) {
             // Set even for an empty script, so that "--keys=" still counts as a script and
             // conflicts with --play.
             a.hasScript = true;
             a.script = text;
           },
       .mayBeEmpty = true,
       .oneOf = kOneScript},
      {.name = "keys-file",
       .value = "FILE",
       .help = "read the key script from FILE instead",
       .apply =
           [&a](const std::string& path) {
             // Only the name is kept here; ReadInputs opens the file later, so help, version and
             // usage errors never depend on it.
             a.hasScript = true;
             a.scriptFile = path;
           },
       .needs = kPathNeeds,
       .oneOf = kOneScript},
      {.name = "play",
       .value = "FILE",
       .help = "play back a recording of a game (guess-game --record FILE): its start time, and each "
               "key at the tick it was pressed; not with --clock, --keys or --keys-file. Its log equals "
               "the played game's own (guess-game --log). The run ends where the recorded game ended "
               "(closed or stopped), with its status; a recording cut off (the game was killed) plays "
               "as far as it goes, and a warning says that it ended there",
       .apply = output(a.playFile),
       .needs = kPathNeeds},
      {.name = "screens",
       .value = "DIR",
       .help = "a PNG of the screen at the start of every pause (NNN-pause.png), every line read "
               "(NNN-input.png) and just before the end (NNN-end.png), NNN counting from 001 in run "
               "order; DIR is created if missing, and screen files of an earlier run in it (named so) "
               "are removed first",
       .apply = output(a.recorder.screensDir),
       .needs = kPathNeeds,
       .heading = "Output"},
      {.name = "log",
       .value = "FILE",
       .help = "the events of the run as JSON Lines, each with \"tick\" and \"event\"",
       .apply = output(a.recorder.logPath),
       .needs = kPathNeeds},
      {.name = "wav",
       .value = "FILE",
       .help = "the speaker and the bell, 16-bit mono PCM at 48000 Hz",
       .apply = output(a.recorder.wavPath),
       .needs = kPathNeeds},
      {.name = "video",
       .value = "FILE",
       .help = "the whole run as a video, 60 frames for each second of virtual time, the screen as "
               "the window shows it (the cursor blinking in a line read): .mp4 (H.264 and AAC), .webm "
               "(VP9 and Opus) or .gif (the 16 colours, no sound; a picture that changes again within "
               "0.02 s gives way to the next). The pause of 99999 seconds after a win ends the video "
               "10 s after it starts, unless a key ends it sooner.",
       .apply =
           [&a](const std::string& file) {
             // The ending of the name alone picks the format, so a wrong one is refused before
             // anything is run or written.
             const auto format = guess::video::VideoFormatOfPath(file);
             if (!format) throw BadValue("the name must end in .mp4, .webm or .gif");
             a.video = guess::video::VideoOptions{.path = file, .format = *format};
           },
       .needs = kPathNeeds},
      {.name = "video-size",
       .value = "WxH",
       .help = "the video's size, two even numbers from 16 to 4096 (default 960x720); the 4:3 picture "
               "is letterboxed in black to fit",
       .apply =
           [&a](const std::string& text) {
             // Kept apart from `video`, which may not exist yet when --video-size comes first;
             // ParseArguments joins the two.
             a.videoSize = ParseVideoSize(text);
             if (!a.videoSize) throw BadValue("expected WxH, two even numbers from 16 to 4096, e.g. 1440x1080");
           }},
      {.name = "max-seconds",
       .value = "N",
       .help = "give up after N seconds of virtual time (default 200000)",
       .apply =
           [&a](const std::string& text) {
             // Ten digits let 1000000000 through the parser and also larger values up to
             // 9999999999, which the range check then refuses.
             const auto seconds = ParseDigits(text, 1, 10);
             if (!seconds || *seconds < 1 || *seconds > kMaxSecondsLimit) {
               throw BadValue("expected whole seconds from 1 to 1000000000");
             }
             a.platform.maxTicks = guess::SecondsToFineTicks(double(*seconds));
           },
       .heading = "Limits"},
      {.name = "max-video-seconds",
       .value = "N",
       .help = "end the video after N seconds of virtual time (default 3600), however long the run goes on",
       .apply =
           [&a](const std::string& text) {
             const auto seconds = ParseDigits(text, 1, 10);
             if (!seconds || *seconds < 1 || *seconds > kMaxSecondsLimit) {
               throw BadValue("expected whole seconds from 1 to 1000000000");
             }
             // Waits here until ParseArguments knows whether there is a video to limit.
             a.maxVideoSeconds = *seconds;
           }},
  };
}

// The short form, printed after an error message; Help prints the whole text.
std::string Usage(const std::vector<Option>& options) {
  return guess::app::UsageLines("usage:", kProgram, options, "(--help for more)");
}

std::string Help(const std::vector<Option>& options) {
  return guess::app::UsageLines("Usage:", kProgram, options) + kAbout + guess::app::OptionsHelp(options) + kMore;
}

// Throws guess::app::UsageError with the problem. The input files are read apart (ReadInputs),
// after the run has gone to the program that makes its video.
guess::app::Request ParseArguments(const std::vector<Option>& options, const std::vector<std::string_view>& args,
                                   Arguments& parsed) {
  using guess::app::UsageError;
  const guess::app::CommandLine line = guess::app::ReadCommandLine(options, args);
  // Help and version return before any option is applied, so `parsed` is left as it was and the
  // checks between options are skipped.
  if (line.request != guess::app::Request::Run) return line.request;
  guess::app::Apply(line);
  // These checks run after all options are applied, so the order on the command line makes no
  // difference. This one also guarantees that `video` exists when the limit is stored in it below.
  if (parsed.maxVideoSeconds && !parsed.video) throw UsageError("--max-video-seconds needs --video");
  if (parsed.videoSize) {
    if (!parsed.video) throw UsageError("--video-size needs --video");
    parsed.video->width = parsed.videoSize->first;
    parsed.video->height = parsed.videoSize->second;
  }
  if (parsed.maxVideoSeconds) parsed.video->maxSeconds = *parsed.maxVideoSeconds;
  if (!parsed.playFile.empty()) {
    // A recording brings its own keys and start time.
    if (parsed.hasScript) throw UsageError("--play excludes --keys and --keys-file: the recording holds the keys");
    // The start time comes from the recording, so a second one would contradict it.
    if (parsed.clockGiven) throw UsageError("--play excludes --clock: the recording holds the start time");
  }
  return guess::app::Request::Run;
}

// Reads the key script file or the recording and parses the script; throws std::invalid_argument.
void ReadInputs(Arguments& parsed) {
  // ParseArguments has already refused a recording together with a script, so at most one of the
  // two inputs is read. Each line goes to the reader as it arrives, and Finish is called only
  // after the last one.
  if (!parsed.playFile.empty()) {
    guess::RecordingReader reader;
    try {
      guess::app::ReadInputLines(parsed.playFile, "the recording", kRecordingLimits,
                                 [&reader](std::string_view line, bool cut) { reader.Line(line, cut); });
      parsed.platform.recording = reader.Finish();
    } catch (const guess::app::InputError&) {
      // InputError is itself an invalid_argument, so this handler has to stand before the general
      // one; otherwise the path would appear twice in the message.
      throw;  // it names the file
    } catch (const std::invalid_argument& damage) {
      // What the reader throws about the content gets the file's name put before it here.
      throw std::invalid_argument(parsed.playFile + ": " + damage.what());
    }
  }
  // The file's text takes the place of `script`, so from here on a script from a file and one from
  // the command line are handled alike, including when leftovers are quoted from it.
  if (!parsed.scriptFile.empty()) parsed.script = guess::app::ReadInput(parsed.scriptFile, "the key script", kScriptLimits);
  if (parsed.hasScript) parsed.platform.script = guess::ParseKeyScript(parsed.script);
}

#ifndef GUESS_REPLAY_VIDEO
// The encoders' libraries take longer to load than a whole game takes to run, so a video is made
// by a program of its own, beside this one (the build tree) or in ../libexec/guess-game (an
// installed tree): guess-game-replay-webm for WebM, with libvpx and libopus alone, and
// guess-game-replay-video, with FFmpeg's, for the others. Returns only when it cannot be started,
// saying why.
std::string RunVideoProgram(char** argv, guess::video::VideoFormat format) {
  // The chosen program is started with this program's own argv, so it reads the same command line
  // again and must accept the same options.
  const char* kVideoProgram = format == guess::video::VideoFormat::Webm ? "guess-game-replay-webm" : "guess-game-replay-video";
  char self[4096];
  // readlink does not end its result with a zero byte, so the string is built from the returned
  // length.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return std::string("cannot find ") + kVideoProgram + " (" + std::strerror(errno) + ")";
  std::string folder(self, std::size_t(length));
  // Cuts after the last slash and keeps it: "/opt/x/bin/guess-game-replay" leaves "/opt/x/bin/",
  // to which the program's name or "../libexec/..." can be added directly.
  folder.erase(folder.find_last_of('/') + 1);
  std::vector<std::string> tried;
  // The program beside this one is tried first. A candidate that cannot be executed is noted for
  // the final message and the next one is looked at.
  for (const std::string& candidate : {folder + kVideoProgram, folder + "../libexec/guess-game/" + kVideoProgram}) {
    if (::access(candidate.c_str(), X_OK) != 0) {
      tried.push_back(candidate);
      continue;
    }
    // A successful execv replaces the process without flushing stdio, so buffered output would be
    // lost.
    std::fflush(nullptr);
    ::execv(candidate.c_str(), argv);
    // Reached only if execv failed. The other place is not tried then: the first executable
    // candidate settles the matter.
    return "cannot start " + candidate + " (" + std::strerror(errno) + ")";
  }
  // Both candidates were passed over when control gets here, so `tried` holds exactly two entries.
  return std::string("cannot make the video: ") + kVideoProgram + " is not installed (looked for " + tried[0] + " and " + tried[1] + ")";
}
#endif

// The inputs and outputs as files, each with the option that names it.
struct NamedFile {
  // Besides being shown in messages, this text is compared with "--screens" in CheckFilesApart, so
  // its spelling matters.
  std::string option;
  std::string path;
  bool input = false;
  std::string Shown() const { return option + " " + path; }
};

// Refuses outputs that would be written over each other or over an input, by what they are rather
// than how they are spelt, and any file in the screens directory that a screen would replace.
void CheckFilesApart(const Arguments& arguments) {
  // Three checks follow: no output is held by another run, no two files are the same unless both
  // are inputs, and no file sits where a screen would be written. They have to pass before main
  // creates the recorders.
  std::vector<NamedFile> files;
  if (!arguments.scriptFile.empty()) files.push_back({"--keys-file", arguments.scriptFile, true});
  if (!arguments.playFile.empty()) files.push_back({"--play", arguments.playFile, true});
  const guess::RecorderOptions& outputs = arguments.recorder;
  if (!outputs.screensDir.empty()) files.push_back({"--screens", outputs.screensDir});
  if (!outputs.logPath.empty()) files.push_back({"--log", outputs.logPath});
  if (!outputs.wavPath.empty()) files.push_back({"--wav", outputs.wavPath});
  // In the build that hands videos to another program, main has cleared `video` before this call,
  // so a video that will not be made cannot cause a conflict.
  if (arguments.video) files.push_back({"--video", arguments.video->path});

  // A game's --log or --record is its own while it runs.
  for (const NamedFile& file : files)
    if (!file.input && guess::HeldByAnotherRun(file.path)) throw std::invalid_argument(file.path + ": in use by another game");
  // Runs parallel to `files`, index for index, so each identity is worked out once and not again
  // for each pair.
  std::vector<std::string> identities;
  for (const NamedFile& file : files) identities.push_back(guess::FileIdentity(file.path));
  for (std::size_t a = 0; a < files.size(); ++a) {
    // Starting at a + 1 compares each pair once and never a file with itself.
    for (std::size_t b = a + 1; b < files.size(); ++b) {
      // Two inputs may be the same file, since neither is written.
      if ((files[a].input && files[b].input) || identities[a] != identities[b]) continue;
      // The identities are equal at this point, so asking about one of the two files is enough.
      if (guess::IsDeviceOrPipe(files[a].path)) continue;  // nothing is replaced there
      throw std::invalid_argument(files[a].Shown() + " and " + files[b].Shown() + " are the same file");
    }
  }
  if (outputs.screensDir.empty()) return;
  const std::string screens = guess::FileIdentity(outputs.screensDir);
  for (const NamedFile& file : files) {
    // The directory's own entry is not a file inside it, so it is left out.
    if (file.option == "--screens") continue;
    // Both conditions are needed: a log named "run.jsonl" may sit in the screens directory, but
    // one whose resolved name is a screen's may not. Inputs are checked as well, because a screen
    // would replace them just the same.
    if (guess::FolderIdentity(file.path) == screens && guess::IsScreenFileName(guess::ResolvedName(file.path))) {
      throw std::invalid_argument(file.Shown() + " is in --screens " + outputs.screensDir +
                                  ", where a screen of the run would replace it");
    }
  }
}

// A key as the script spells it, or as the recording names it (Latin-1, shown in UTF-8).
std::string Quoted(std::string_view spelling) { return "\"" + std::string(spelling) + "\""; }

// Reads the options through the platform because main has moved them there; only the script's text
// still comes from `arguments`.
void WarnOfLeftovers(const Arguments& arguments, const guess::HeadlessPlatform& platform) {
  const guess::HeadlessPlatform::Leftover left = platform.leftover();
  // `first` is used as an index below, so the empty case has to leave before that.
  if (left.count == 0) return;
  // With a recording, the leftover index counts its presses; without one, it counts the items of
  // the parsed script.
  if (const auto& recording = platform.options().recording) {
    const guess::RecordedPress& first = recording->presses[left.first];
    std::fprintf(stderr, "guess-game-replay: warning: %zu recorded key %s left unused when the run ended, the first %s at tick %lld\n",
                 left.count, left.count == 1 ? "press was" : "presses were", Quoted(guess::Latin1ToUtf8(guess::KeyName(first.key))).c_str(),
                 static_cast<long long>(first.tick));
    return;
  }
  // The item's offset and length select its spelling in the script as the user gave it, so the
  // warning quotes the user's own text.
  const guess::ScriptItem& first = platform.options().script[left.first];
  std::fprintf(stderr, "guess-game-replay: warning: %zu %s of the key script %s left unused when the run ended, the first %s at offset %u\n",
               left.count, left.count == 1 ? "item" : "items", left.count == 1 ? "was" : "were",
               Quoted(std::string_view(arguments.script).substr(first.offset, first.length)).c_str(), unsigned(first.offset));
}

// Standard output for --help and --version; false when it could not be written.
bool Print(const char* text) {
  // fputs may only fill the buffer, so a full disk or closed output can first show up at the
  // flush; both results are needed before reporting success.
  if (std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0) return true;
  std::fprintf(stderr, "guess-game-replay: cannot write to standard output (%s)\n", std::strerror(errno));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first, so that it is in place before the run begins any output.
  guess::RemoveTemporariesOnStopSignals("guess-game-replay");
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  Arguments arguments;
  // The table's functions refer to `arguments`, so that object is declared first and must not be
  // moved or replaced while options are being applied.
  const std::vector<Option> options = OptionsOf(arguments);
  guess::app::Request request;
  try {
    request = ParseArguments(options, args, arguments);
  } catch (const std::invalid_argument& problem) {
    std::fprintf(stderr, "guess-game-replay: %s\n%s", problem.what(), Usage(options).c_str());
    return exit_status::kUsage;
  }
  if (request == guess::app::Request::Help) return Print(Help(options).c_str()) ? 0 : exit_status::kOutput;
  if (request == guess::app::Request::Version) return Print("guess-game-replay " GUESS_VERSION "\n") ? 0 : exit_status::kOutput;
  // Output problems are gathered here and do not stop the run; they are printed together at the
  // end and can change the exit status.
  std::vector<std::string> problems;
#ifndef GUESS_REPLAY_VIDEO
  // Without the video program the run is still made, with every other output, and ends with status 4.
  if (arguments.video) {
    // On success this call does not return, because the process has become the video program.
    // Coming back means that it could not be started, and the text says why.
    problems.push_back(RunVideoProgram(argv, arguments.video->format));
    // Clearing it lets the rest of the run go on as if no video had been asked for.
    arguments.video.reset();
  }
#endif
  try {
    // Inputs are read and outputs compared before a recorder exists, so a bad script or a
    // collision ends the run with no output begun.
    ReadInputs(arguments);
    CheckFilesApart(arguments);
  } catch (const std::invalid_argument& problem) {
    std::fprintf(stderr, "guess-game-replay: %s\n%s", problem.what(), Usage(options).c_str());
    return exit_status::kUsage;
  }
  // A recording whose last line is incomplete is still played; the user is only told where it
  // breaks off.
  if (const auto& recording = arguments.platform.recording; recording && recording->endsInACutLine) {
    std::fprintf(stderr, "guess-game-replay: warning: %s: line %zu is cut off midway; the keys before it are played\n",
                 arguments.playFile.c_str(), recording->cutLine);
  }

  // `arguments.platform` is moved from here, so later code must go through platform.options() for
  // the script and the recording.
  guess::HeadlessPlatform platform(std::move(arguments.platform));
  // The recorders are attached before Run, so they are there from the first event. They use the
  // platform and are declared after it, which means they are destroyed before it.
  guess::RunRecorder recorder(platform, arguments.recorder);
#ifdef GUESS_REPLAY_VIDEO
  // Stays empty without --video, and then nothing is opened or finished for it.
  std::optional<guess::video::VideoRecorder> video;
#ifdef GUESS_REPLAY_WEBM
  if (arguments.video) video.emplace(platform, *arguments.video, guess::video::OpenWebmWriter(*arguments.video));
#else
  if (arguments.video) video.emplace(platform, *arguments.video, guess::video::OpenVideoWriter(*arguments.video));
#endif
#endif
  // The game sees only the Platform interface; the virtual clock, the keys and the recorders are
  // behind it. The returned RunEnd carries the status, the cause and a message, which may be
  // empty.
  const guess::HeadlessPlatform::RunEnd end = platform.Run([](guess::Platform& game) { return guess::RunProgram(game); });
  // The machine's reasons in this program's words: its limit is --max-seconds.
  const std::string message =
      end.cause == guess::HeadlessPlatform::RunEnd::Cause::PastMaxTicks ? "the run goes on past --max-seconds" : end.message;
  if (!message.empty()) std::fprintf(stderr, "guess-game-replay: %s\n", message.c_str());
  WarnOfLeftovers(arguments, platform);
  // Warns when a recording holds no end of the game, as after a kill. A run that got stuck is left
  // out, since it already ends with a status of its own.
  if (const auto& recording = platform.options().recording; recording && !recording->end && end.status != exit_status::kStuck) {
    std::fprintf(stderr, "guess-game-replay: warning: the recording ended at line %zu without the game's end, so it was cut off; the game went on from there by itself\n",
                 recording->lastKeyLine);
  }
  // Starts as the run's own result; output problems are weighed against it only after the
  // recorders have finished.
  int status = end.status;
  // Whatever ended the run, what was recorded so far is kept.
  for (std::string& problem : recorder.Finish()) problems.push_back(std::move(problem));
#ifdef GUESS_REPLAY_VIDEO
  if (video) {
    // Finishing can fail even after a good run, so its problems join the others before anything is
    // printed.
    for (std::string& problem : video->Finish()) problems.push_back(std::move(problem));
  }
#endif
  for (const std::string& problem : problems) std::fprintf(stderr, "guess-game-replay: %s\n", problem.c_str());
  // An output problem changes the status only of a run that ended with 0; an error, a stuck run or
  // a signal keeps its own status, with the problems still printed above.
  if (!problems.empty() && status == 0) status = exit_status::kOutput;
  return status;
}
