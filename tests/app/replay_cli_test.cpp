// guess-game-replay as a user runs it: its usage errors, and whole runs with every recorder on,
// checked through the files it leaves (PNG headers, the JSON Lines log, the WAV).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the tool; standard output goes to `stdoutTo` when one is given (and is then not read).
Result Replay(const std::vector<std::string>& args, const std::string& stdoutTo = "") {
  // Each test gets its own capture files: ctest runs the tests side by side.
  const fs::path dir = guess::testing::OutputDir(std::string("replay-cli/streams-") +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  const std::string out = stdoutTo.empty() ? (dir / "stdout").string() : stdoutTo;
  std::string command = ShellQuoted(GUESS_REPLAY_BIN);
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  command += " >" + ShellQuoted(out) + " 2>" + ShellQuoted((dir / "stderr").string());
  const int raw = std::system(command.c_str());
  Result result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (stdoutTo.empty()) result.out = ReadFile(dir / "stdout");
  result.err = ReadFile(dir / "stderr");
  return result;
}

// A fresh directory for one run's outputs.
fs::path RunDir(const std::string& name) {
  const fs::path dir = fs::path(guess::testing::OutputDir("replay-cli")) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// One line of the log: a flat JSON object of strings, numbers and booleans, strictly parsed.
using JsonObject = std::map<std::string, std::string>;

std::optional<JsonObject> ParseFlatObject(const std::string& line) {
  std::size_t at = 0;
  auto skipBlanks = [&] {
    while (at < line.size() && line[at] == ' ') ++at;
  };
  auto parseString = [&]() -> std::optional<std::string> {
    if (at >= line.size() || line[at] != '"') return std::nullopt;
    std::string text;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      if (static_cast<unsigned char>(line[at]) < 0x20) return std::nullopt;
      if (line[at] == '\\') {
        if (++at >= line.size()) return std::nullopt;
        if (line[at] == 'u') {
          if (at + 4 >= line.size()) return std::nullopt;
          text += char(std::stoi(line.substr(at + 1, 4), nullptr, 16));
          at += 4;
          continue;
        }
        if (std::string("\"\\/bfnrt").find(line[at]) == std::string::npos) return std::nullopt;
      }
      text += line[at];
    }
    if (at >= line.size()) return std::nullopt;
    ++at;
    return text;
  };
  JsonObject object;
  if (line.empty() || line[at++] != '{') return std::nullopt;
  for (bool first = true;; first = false) {
    skipBlanks();
    if (at < line.size() && line[at] == '}' && first) break;
    auto name = parseString();
    skipBlanks();
    if (!name || at >= line.size() || line[at++] != ':') return std::nullopt;
    skipBlanks();
    std::string value;
    if (auto text = parseString()) {
      value = *text;
    } else {
      const std::size_t end = line.find_first_of(",}", at);
      if (end == std::string::npos) return std::nullopt;
      value = line.substr(at, end - at);
      at = end;
      const bool isWord = value == "true" || value == "false";
      std::size_t used = 0;
      try {
        if (!isWord) std::stod(value, &used);
      } catch (const std::exception&) {
        return std::nullopt;
      }
      if (!isWord && used != value.size()) return std::nullopt;
    }
    object[*name] = value;
    skipBlanks();
    if (at < line.size() && line[at] == ',') {
      ++at;
      continue;
    }
    if (at < line.size() && line[at] == '}') break;
    return std::nullopt;
  }
  if (at + 1 != line.size()) return std::nullopt;
  return object;
}

std::vector<JsonObject> ReadLog(const fs::path& path) {
  std::vector<JsonObject> events;
  std::istringstream in(ReadFile(path));
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    auto object = ParseFlatObject(line);
    if (!object) {
      ADD_FAILURE() << path << " line " << number << " is not a JSON object: " << line;
      continue;
    }
    events.push_back(*object);
  }
  return events;
}

std::vector<JsonObject> EventsOf(const std::vector<JsonObject>& log, const std::string& kind) {
  std::vector<JsonObject> found;
  for (const JsonObject& event : log)
    if (event.at("event") == kind) found.push_back(event);
  return found;
}

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
  return value;
}

TEST(ReplayCli, BadArgumentsGiveStatus2AndTheUsage) {
  const fs::path dir = RunDir("bad-arguments");
  const fs::path missing = dir / "no-such-script";
  const std::string recording = (dir / "game.jsonl").string();
  std::ofstream(recording) << R"({"format":"guess-game-recording","version":1})" "\n" R"({"clock":0})" "\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // part of it; empty: any
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"stray"}, "unexpected argument stray"},
      {{"--clock", "24:00:00"}, ""},
      {{"--clock", "12:60:00"}, ""},
      {{"--clock", "12:00:61"}, ""},
      {{"--clock", "12:00"}, ""},
      {{"--clock", "12:00:00.5"}, ""},
      {{"--clock", "-1:00:00"}, ""},
      {{"--clock", "12:00:00", "--clock", "13:00:00"}, "--clock is given twice"},
      {{"--max-seconds", "0"}, ""},
      {{"--max-seconds", "1.5"}, ""},
      {{"--keys"}, "--keys needs a value"},
      {{"--keys", "12{foo}"}, "unknown script item {foo}"},
      {{"--keys", "{wait x}"}, ""},
      {{"--keys", "12\xE2\x82\xAC"}, "the key script holds \xE2\x82\xAC (U+20AC) at offset 2, which the keyboard cannot type"},
      {{"--keys", "a", "--keys", "b"}, "give one key script"},
      {{"--keys-file", missing.string()}, missing.string() + ": cannot read the key script (No such file or directory)"},
      {{"--keys-file", dir.string()}, dir.string() + ": cannot read the key script (Is a directory)"},
      {{"--log", ""}, "--log needs a file or directory name"},
      {{"--log", "a", "--log=b"}, "--log is given twice"},
      {{"--play", recording, "--keys", "x"}, "--play excludes --keys and --keys-file"},
      {{"--play", recording, "--clock", "12:00:00"}, "--play excludes --clock"},
      {{"--play", recording, "--play", recording}, "--play is given twice"},
      {{"--play", dir.string()}, dir.string() + ": cannot read the recording (Is a directory)"},
      {{"--video", "run.avi"}, "--video run.avi: the name must end in .mp4, .webm or .gif"},
      {{"--video", "run"}, ""},
      {{"--video", "run.mp4", "--video-size", "961x720"}, ""},
      {{"--video", "run.mp4", "--video-size", "8x8"}, ""},
      {{"--video", "run.mp4", "--video-size", "960"}, ""},
      {{"--video-size", "960x720"}, "--video-size needs --video"},  // no video to size
  };
  for (const Case& c : cases) {
    const Result result = Replay(c.args);
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    EXPECT_EQ(result.status, 2) << shown << "\n" << result.err;
    EXPECT_NE(result.err.find("\nusage: guess-game-replay [--clock HH:MM:SS.hh] [--keys SCRIPT]"), std::string::npos)
        << shown << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << "\n" << result.err;
    EXPECT_TRUE(result.out.empty()) << shown;
  }
}

// Outputs that would be written over each other, over an input, or over by a screen: refused
// before the run, by the files they are, however they are spelt.
TEST(ReplayCli, CollidingFilesAreRefusedBeforeTheRun) {
  const fs::path dir = RunDir("collide");
  const std::string script = "{input}0{enter}{input}0{enter}";
  std::ofstream(dir / "script.txt") << script;
  std::ofstream(dir / "game.jsonl") << R"({"format":"guess-game-recording","version":1})" "\n" R"({"clock":0})" "\n";
  fs::create_symlink("script.txt", dir / "link");
  fs::create_hard_link(dir / "script.txt", dir / "hard.txt");
  fs::create_symlink("later/run.jsonl", dir / "dangling");
  fs::create_directories(dir / "shots");
  std::ofstream(dir / "shots" / "003-input.png") << "kept";
  auto at = [&](const std::string& name) { return (dir / name).string(); };
  struct Case {
    std::vector<std::string> args;
    std::string first, second;  // the options named
  };
  const std::vector<Case> cases = {
      {{"--log", at("same.out"), "--wav", at("same.out")}, "--log", "--wav"},
      {{"--log", at("same.out"), "--wav", at("./same.out")}, "--log", "--wav"},
      {{"--keys-file", at("script.txt"), "--log", at("script.txt")}, "--keys-file", "--log"},
      {{"--keys-file", at("script.txt"), "--wav", at("link")}, "--keys-file", "--wav"},
      {{"--keys-file", at("hard.txt"), "--log", at("script.txt")}, "--keys-file", "--log"},
      {{"--play", at("game.jsonl"), "--wav", at("game.jsonl")}, "--play", "--wav"},
      {{"--log", at("same.gif"), "--video", at("same.gif")}, "--log", "--video"},
      {{"--log", at("later/run.jsonl"), "--wav", at("dangling")}, "--log", "--wav"},
      {{"--screens", at("shots"), "--log", at("shots")}, "--screens", "--log"},
      {{"--log", at("shots/001-pause.png"), "--screens", at("shots")}, "--log", "--screens"},
      {{"--wav", at("new/../new/012-end.png"), "--screens", at("new/")}, "--wav", "--screens"},
      {{"--keys-file", at("shots/003-input.png"), "--screens", at("shots")}, "--keys-file", "--screens"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "--keys-file") == args.end() &&
        std::find(args.begin(), args.end(), "--play") == args.end()) {
      args.insert(args.end(), {"--keys", script});
    }
    const Result result = Replay(args);
    EXPECT_EQ(result.status, 2) << shown << "\n" << result.err;
    const std::size_t first = result.err.find(c.first + " ");
    EXPECT_NE(first, std::string::npos) << shown << "\n" << result.err;
    EXPECT_NE(result.err.find(c.second + " ", first + 1), std::string::npos) << shown << "\n" << result.err;
    // Nothing was written: the inputs stand as they were, no output was made.
    EXPECT_EQ(ReadFile(dir / "script.txt"), script) << shown;
    EXPECT_EQ(ReadFile(dir / "shots" / "003-input.png"), "kept") << shown;
    EXPECT_FALSE(fs::exists(dir / "same.out")) << shown;
    EXPECT_FALSE(fs::exists(dir / "same.gif")) << shown;
    EXPECT_FALSE(fs::exists(dir / "later")) << shown;
    EXPECT_FALSE(fs::exists(dir / "new")) << shown;
  }
  // Files of their own, the log among the screens included, are fine.
  const Result apart = Replay({"--keys", script, "--screens", at("shots"), "--log", at("shots/run.jsonl"), "--wav",
                               at("run.wav")});
  EXPECT_EQ(apart.status, 0) << apart.err;
  EXPECT_FALSE(ReadLog(dir / "shots" / "run.jsonl").empty());
}

// A device or a pipe is written as it is, never replaced by a file, and outputs may share one.
TEST(ReplayCli, DevicesAndPipesAreWrittenAsTheyAre) {
  const fs::path dir = RunDir("pipes");
  const std::string keys = "{input}0{enter}{input}0{enter}";
  const Result null = Replay({"--keys", keys, "--log", "/dev/null", "--wav", "/dev/null"});
  EXPECT_EQ(null.status, 0) << null.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string command = "cat " + ShellQuoted(pipe.string()) + " > " + ShellQuoted((dir / "copy").string()) +
                              " & " + ShellQuoted(GUESS_REPLAY_BIN) + " --keys " + ShellQuoted(keys) + " --log " +
                              ShellQuoted(pipe.string()) + "; status=$?; wait; exit $status";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::is_fifo(pipe));
  const std::vector<JsonObject> log = ReadLog(dir / "copy");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().at("event"), "exit");
}

// The tool run directly (no shell), with the most memory it held.
struct Measured {
  int status = -1;
  std::string err;
  long maxResidentKiB = 0;
};

Measured ReplayMeasured(const std::vector<std::string>& args, const fs::path& errFile) {
  std::vector<char*> argv = {const_cast<char*>(GUESS_REPLAY_BIN)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    alarm(20);  // a tool that reads on and on ends here, and the test fails on its status
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    dup2(err, 2);
    dup2(null, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Measured measured;
  int raw = 0;
  struct rusage usage{};
  if (wait4(child, &raw, 0, &usage) == child) {
    measured.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    measured.maxResidentKiB = usage.ru_maxrss;
  }
  measured.err = ReadFile(errFile);
  return measured;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// AddressSanitizer's shadow memory and quarantine say nothing of the program's own use.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Inputs are read a line at a time within stated limits (a recording 16 MiB, 4 KiB a line; a key
// script 1 MiB): an endless device or a file past a limit is refused with its name, once, and
// status 2, before it can fill the memory.
TEST(ReplayCli, InputsPastTheirLimitsAreRefused) {
  const fs::path dir = RunDir("limits");
  const std::string head = R"({"format":"guess-game-recording","version":1})" "\n" R"({"clock":0})" "\n";
  std::ofstream(dir / "long-line.jsonl") << head << R"({"tick":5,)" << std::string(5000, ' ') << R"("press":"a"})" "\n";
  {
    std::ofstream big(dir / "big.jsonl");
    big << head;
    const std::string press = R"({"tick":5,"press":"a"})" "\n";
    for (std::size_t written = head.size(); written <= (16u << 20); written += press.size()) big << press;
  }
  std::ofstream(dir / "big-script.txt") << std::string((1u << 20) + 1, 'a');
  // A lost game, then keys it never takes, up to the limit.
  std::ofstream(dir / "script.txt") << "{input}0{enter}{input}0{enter}" << std::string((1u << 20) - 100, 'a');
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the whole of standard error's first line; empty: the run is fine
  };
  auto at = [&](const char* name) { return (dir / name).string(); };
  const std::vector<Case> cases = {
      {{"--play", "/dev/zero"}, "/dev/zero: line 1 is longer than 4 KiB, the most for a line of the recording"},
      {{"--keys-file", "/dev/zero"}, "/dev/zero: larger than 1 MiB, the most for the key script"},
      {{"--play", "/dev/urandom"}, "/dev/urandom: line 1: "},
      {{"--play", at("nosuch.jsonl")}, at("nosuch.jsonl") + ": cannot read the recording (No such file or directory)"},
      {{"--play", at("long-line.jsonl")}, at("long-line.jsonl") + ": line 3 is longer than 4 KiB, the most for a line of the recording"},
      {{"--play", at("big.jsonl")}, at("big.jsonl") + ": larger than 16 MiB, the most for the recording"},
      {{"--keys-file", at("big-script.txt")}, at("big-script.txt") + ": larger than 1 MiB, the most for the key script"},
      {{"--keys-file", at("script.txt")}, ""},  // just within
  };
  for (const Case& c : cases) {
    const Measured result = ReplayMeasured(c.args, dir / "stderr");
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    if (!kSanitized) {
      EXPECT_LT(result.maxResidentKiB, 100 * 1024);
    }
    if (c.message.empty()) {
      EXPECT_EQ(result.status, 0) << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.err.rfind("guess-game-replay: " + c.message, 0), 0u) << result.err;
    EXPECT_EQ(Occurrences(result.err, c.args[1]), 1u) << "the file is named once: " << result.err;
  }
}

TEST(ReplayCli, HelpAndVersion) {
  const Result help = Replay({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"--clock HH:MM:SS.hh", "--keys-file FILE", "{wait S}", "{pause}", "{input}",
                           "Line breaks", "Exit status", "--video FILE", "99999 seconds"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_EQ(Replay({"-h"}).out, help.out);
  for (const char* option : {"--version", "-V"}) {
    const Result version = Replay({option});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("guess-game-replay ", 0), 0u) << version.out;
  }
  // The usage after a bad argument names every option.
  const Result bad = Replay({"--bogus"});
  for (const char* part : {"[--video-size WxH]", "[--max-seconds N]", "[--max-video-seconds N]", "[-h|--help]",
                           "[-V|--version]", "(--help for more)"}) {
    EXPECT_NE(bad.err.find(part), std::string::npos) << part << "\n" << bad.err;
  }
  // Help that cannot be written is not a success.
  for (const char* option : {"--help", "--version"}) {
    const Result full = Replay({option}, "/dev/full");
    EXPECT_EQ(full.status, 4) << option;
    EXPECT_EQ(full.err, "guess-game-replay: cannot write to standard output (No space left on device)\n") << option;
  }
}

// A loss from a script file written over several lines: every recorder, checked through its file.
TEST(ReplayCli, LostRunWritesScreensLogAndSound) {
  const fs::path dir = RunDir("lost");
  {
    std::ofstream script(dir / "script.txt");
    script << "{input}0{enter}\n{input}\r\n0{enter}\n";  // 0 is never the secret number
  }
  const Result result = Replay({"--clock", "12:34:56.78", "--keys-file", (dir / "script.txt").string(), "--screens",
                                (dir / "screens").string(), "--log", (dir / "run.jsonl").string(), "--wav",
                                (dir / "run.wav").string()});
  ASSERT_EQ(result.status, 0) << result.err;

  // Screens: the six opening and title pauses, the two lines, the lose and credits pauses, the end.
  struct Screen {
    std::string name;
    std::uint32_t width;
    std::uint32_t height;
  };
  const std::vector<Screen> expected = {
      {"001-pause.png", 640, 350}, {"002-pause.png", 320, 200}, {"003-pause.png", 320, 200},
      {"004-pause.png", 320, 200}, {"005-pause.png", 320, 200}, {"006-pause.png", 640, 350},
      {"007-input.png", 640, 350}, {"008-input.png", 640, 350}, {"009-pause.png", 640, 350},
      {"010-pause.png", 640, 350}, {"011-end.png", 640, 350}};
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "screens")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(names[i], expected[i].name);
    const std::string png = ReadFile(dir / "screens" / names[i]);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian(png, 16), expected[i].width) << names[i];
    EXPECT_EQ(BigEndian(png, 20), expected[i].height) << names[i];
  }

  // Log: every line an object with tick and event, ticks in order, ending with the exit.
  const std::vector<JsonObject> log = ReadLog(dir / "run.jsonl");
  ASSERT_FALSE(log.empty());
  std::int64_t lastTick = 0;
  for (const JsonObject& event : log) {
    ASSERT_TRUE(event.contains("tick") && event.contains("event"));
    const std::int64_t tick = std::stoll(event.at("tick"));
    EXPECT_GE(tick, lastTick) << event.at("event");
    lastTick = tick;
  }
  EXPECT_EQ(log.back().at("event"), "exit");
  EXPECT_EQ(log.back().at("status"), "0");
  const auto lines = EventsOf(log, "line");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("value"), "0");
  EXPECT_EQ(EventsOf(log, "pause").size(), 8u);
  EXPECT_EQ(EventsOf(log, "input").size(), 2u);
  ASSERT_FALSE(EventsOf(log, "seed").empty());
  // The secret's seed reads the clock given: 12:34:56.78 plus the virtual time gone by.
  const double elapsed = double(std::stoll(EventsOf(log, "seed").front().at("tick"))) * 2048.0 / 1193182.0;
  EXPECT_NEAR(std::stod(EventsOf(log, "seed").front().at("timer")), 45296.78 + elapsed, 0.02);

  // Sound: a WAV header, the whole run long, with the tunes in it.
  const std::string wav = ReadFile(dir / "run.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(LittleEndian(wav, 24, 4), 48000u);
  EXPECT_EQ(LittleEndian(wav, 34, 2), 16u);
  EXPECT_EQ(LittleEndian(wav, 40, 4), wav.size() - 44);
  const std::size_t samples = (wav.size() - 44) / 2;
  EXPECT_GE(double(samples), double(lastTick) * 48000.0 * 2048.0 / 1193182.0 - 1);
  int peak = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    peak = std::max(peak, std::abs(int(std::int16_t(LittleEndian(wav, 44 + 2 * i, 2)))));
  }
  EXPECT_GT(peak, 5000);
}

// The secret number of a clock is read off a lost run, then guessed.
TEST(ReplayCli, WinRunsEndByKeyByTimeOrGiveUp) {
  const fs::path dir = RunDir("win");
  const std::string clock = "07:30:00";
  ASSERT_EQ(Replay({"--clock", clock, "--keys", "{input}0{enter}{input}0{enter}", "--log", (dir / "lost.jsonl").string()})
                .status,
            0);
  std::string secret;
  for (const JsonObject& text : EventsOf(ReadLog(dir / "lost.jsonl"), "text")) {
    if (secret.empty() && text.at("row") == "12" && text.at("col") == "37") secret = text.at("text");
  }
  ASSERT_FALSE(secret.empty()) << "no secret number on the lose screen";
  secret = std::to_string(std::stoi(secret));

  struct Case {
    std::string keys;
    std::vector<std::string> more;
    int status;
    std::string lastResume;  // how the pause of 99999 seconds ended
  };
  const std::vector<Case> cases = {
      // The win, its pause, the credits pause, then the long pause cut short by a key.
      {"{input}" + secret + "{enter}{pause}{pause}{pause}{enter}", {}, 0, "key"},
      // Nobody presses a key: the long pause runs its 27 hours of virtual time.
      {"{input}" + secret + "{enter}", {}, 0, "time"},
      // ... unless the run may not last that long.
      {"{input}" + secret + "{enter}", {"--max-seconds", "1000"}, 3, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--clock", clock, "--keys", c.keys, "--log", (dir / "win.jsonl").string()};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Result result = Replay(args);
    EXPECT_EQ(result.status, c.status) << c.keys << "\n" << result.err;
    const std::vector<JsonObject> log = ReadLog(dir / "win.jsonl");
    ASSERT_FALSE(log.empty());
    const auto lines = EventsOf(log, "line");
    ASSERT_EQ(lines.size(), 1u) << c.keys;
    EXPECT_EQ(lines[0].at("value"), secret);
    EXPECT_EQ(log.back().at("event"), "exit") << c.keys;
    EXPECT_EQ(log.back().at("status"), std::to_string(c.status)) << c.keys;
    const auto resumes = EventsOf(log, "resume");
    if (c.status == 0) {
      EXPECT_TRUE(result.err.empty()) << result.err;
      ASSERT_FALSE(resumes.empty());
      EXPECT_EQ(resumes.back().at("by"), c.lastResume) << c.keys;
    } else {
      EXPECT_NE(result.err.find("--max-seconds"), std::string::npos) << result.err;
    }
  }
}

// A second run into the same directory leaves its own screens only, beside files of other names.
TEST(ReplayCli, ScreensOfAnEarlierRunAreRemoved) {
  const fs::path dir = RunDir("screens-again");
  ASSERT_EQ(Replay({"--keys", "{input}0{enter}{input}0{enter}", "--screens", dir.string()}).status, 0);
  for (const char* other : {"notes.txt", "5-pause.png", "001-pause.png.old", "001-start.png"}) std::ofstream(dir / other) << "x";
  const Result broken = Replay({"--keys", "{input}{ctrl+c}x", "--screens", dir.string()});
  ASSERT_EQ(broken.status, 0) << broken.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"001-pause.png", "001-pause.png.old", "001-start.png", "002-pause.png",
                                             "003-pause.png", "004-pause.png", "005-pause.png", "006-pause.png",
                                             "007-input.png", "008-end.png", "5-pause.png", "notes.txt"}));
}

// Script items the run never used are named, and the status stays the run's own.
TEST(ReplayCli, LeftoverScriptItemsAreWarnedOf) {
  struct Case {
    std::string keys;
    int status;
    std::string warning;  // empty: none
  };
  const std::vector<Case> cases = {
      {"{input}0{enter}{input}0{enter}", 0, ""},
      // The two pauses after the loss take a {pause} each; the third waits in vain.
      {"{input}0{enter}{input}0{enter}{pause}{pause}{pause}x", 0,
       "warning: 2 items of the key script were left unused when the run ended, the first \"{pause}\" at offset 44"},
      // Offsets count bytes: the e-acute (a line to type again) takes two.
      {"{input}0{enter}{input}\xC3\xA9{enter}{input}0{enter}{input}7", 0,
       "warning: 2 items of the key script were left unused when the run ended, the first \"{input}\" at offset 46"},
      {"{input}{ctrl+c}x{wait 1}y", 0, "warning: 1 item of the key script was left unused when the run ended, the first \"y\" at offset 24"},
      {"{input}0{enter}{input}0", 3, ""},
      {"{wait 99}{{", 3, "warning: 1 item of the key script was left unused when the run ended, the first \"{{\" at offset 9"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--keys", c.keys};
    if (c.status == 3) args.insert(args.end(), {"--max-seconds", "60"});
    const Result result = Replay(args);
    EXPECT_EQ(result.status, c.status) << c.keys << "\n" << result.err;
    if (c.warning.empty()) {
      EXPECT_EQ(result.err.find("warning"), std::string::npos) << c.keys << "\n" << result.err;
    } else {
      EXPECT_NE(result.err.find("guess-game-replay: " + c.warning + "\n"), std::string::npos) << c.keys << "\n" << result.err;
    }
  }
}

// A recording file: the header, the start time, then one press a line.
struct Press {
  std::int64_t tick;
  std::string key;  // as a recording spells it, JSON-escaped
};
void WriteRecording(const fs::path& path, std::int64_t clock, const std::vector<Press>& presses, const std::string& tail = "") {
  std::ofstream out(path, std::ios::binary);
  out << R"({"format":"guess-game-recording","version":1})" "\n" << R"({"clock":)" << clock << "}\n";
  for (const Press& press : presses) out << R"({"tick":)" << press.tick << R"(,"press":")" << press.key << "\"}\n";
  out << tail;
}

std::vector<std::int64_t> TicksOf(const std::vector<JsonObject>& log, const std::string& kind) {
  std::vector<std::int64_t> ticks;
  for (const JsonObject& event : EventsOf(log, kind)) ticks.push_back(std::stoll(event.at("tick")));
  return ticks;
}

// A recording of the keys a script pressed, at the ticks it pressed them, plays back as the very
// same run: log, screens and sound alike.
TEST(ReplayCli, ARecordingPlaysBackAsTheRunItWasMadeFrom) {
  const fs::path dir = RunDir("play-same");
  const std::string pauses = "{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}";
  const std::string keys = pauses + "{input}3{enter}{input}0{enter}{pause}{shift}{pause}{shift}";
  auto record = [&](const std::string& name, std::vector<std::string> input) {
    input.insert(input.end(), {"--screens", (dir / name / "shots").string(), "--log", (dir / name / "run.jsonl").string(),
                               "--wav", (dir / name / "run.wav").string()});
    const Result result = Replay(input);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
  };
  record("scripted", {"--clock", "12:34:56.78", "--keys", keys});
  const std::vector<JsonObject> scripted = ReadLog(dir / "scripted" / "run.jsonl");
  // Each marker lets its keys go from the tick after the pause or line read that it waited for.
  const std::vector<std::int64_t> pauseTicks = TicksOf(scripted, "pause");
  const std::vector<std::int64_t> inputTicks = TicksOf(scripted, "input");
  ASSERT_EQ(pauseTicks.size(), 8u);
  ASSERT_EQ(inputTicks.size(), 2u);
  std::vector<Press> presses;
  for (std::size_t i = 0; i < 6; ++i) presses.push_back({pauseTicks[i] + 1, "{shift}"});
  presses.insert(presses.end(), {{inputTicks[0] + 1, "3"}, {inputTicks[0] + 2, "{enter}"}, {inputTicks[1] + 1, "0"},
                                 {inputTicks[1] + 2, "{enter}"}, {pauseTicks[6] + 1, "{shift}"}, {pauseTicks[7] + 1, "{shift}"}});
  WriteRecording(dir / "game.jsonl", 4529678, presses,
                 R"({"tick":)" + std::to_string(TicksOf(scripted, "exit").at(0)) + R"(,"exit":0})" "\n");
  record("played", {"--play", (dir / "game.jsonl").string()});

  EXPECT_EQ(ReadFile(dir / "played" / "run.jsonl"), ReadFile(dir / "scripted" / "run.jsonl"));
  EXPECT_EQ(ReadFile(dir / "played" / "run.wav"), ReadFile(dir / "scripted" / "run.wav"));
  int screens = 0;
  for (const auto& entry : fs::directory_iterator(dir / "scripted" / "shots")) {
    EXPECT_EQ(ReadFile(dir / "played" / "shots" / entry.path().filename()), ReadFile(entry.path())) << entry.path();
    ++screens;
  }
  EXPECT_EQ(screens, 11);
}

// Each key at its own tick: several at one tick in their order, and a key due as a pause begins
// typed ahead of it (it does not end the pause) while one a tick later ends it.
TEST(ReplayCli, ARecordedKeyIsPressedAtItsTick) {
  const fs::path dir = RunDir("play-ticks");
  ASSERT_EQ(Replay({"--keys", "{input}0{enter}{input}0{enter}", "--log", (dir / "scripted.jsonl").string()}).status, 0);
  const std::vector<JsonObject> scripted = ReadLog(dir / "scripted.jsonl");
  const std::int64_t firstPause = TicksOf(scripted, "pause").at(0);
  const std::int64_t secondPause = TicksOf(scripted, "pause").at(1);
  const std::int64_t firstInput = TicksOf(scripted, "input").at(0);
  WriteRecording(dir / "game.jsonl", 0,
                 {{firstPause, "{shift}"}, {secondPause + 1, "{alt}"}, {firstInput, "1"}, {firstInput, "2"},
                  {firstInput + 5, "{enter}"}, {firstInput + 5, "4"}, {firstInput + 5, "{enter}"}});
  const Result result = Replay({"--play", (dir / "game.jsonl").string(), "--log", (dir / "played.jsonl").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<JsonObject> played = ReadLog(dir / "played.jsonl");
  const auto resumes = EventsOf(played, "resume");
  ASSERT_GE(resumes.size(), 2u);
  EXPECT_EQ(resumes[0].at("by"), "time");  // the Shift came as the pause began
  EXPECT_EQ(resumes[1].at("by"), "key");
  EXPECT_EQ(resumes[1].at("tick"), std::to_string(secondPause + 1));
  const auto lines = EventsOf(played, "line");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("text"), "12");
  EXPECT_EQ(lines[0].at("tick"), std::to_string(firstInput + 5));
  EXPECT_EQ(lines[1].at("text"), "4");
  EXPECT_EQ(lines[1].at("tick"), std::to_string(firstInput + 5));
}

// What is wrong with a recording is told with its line; a recording that ends while the game
// waits ends the run with status 3 and says where; one cut off midway plays what it holds.
TEST(ReplayCli, RecordingsThatCannotPlayToTheEnd) {
  const fs::path dir = RunDir("play-bad");
  const std::string head = R"({"format":"guess-game-recording","version":1})" "\n" R"({"clock":0})" "\n";
  struct Case {
    std::string text;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"format":"guess-game-recording","version":2})" "\n" R"({"clock":0})" "\n", 2,
       "game.jsonl: line 1: a recording of version 2; this program reads version 1"},
      {head + R"({"tick":5,"press":"5"})" "\n" R"({"tick":6,"press":)" "\n" R"({"tick":7,"press":"5"})" "\n", 2,
       "game.jsonl: line 4: damaged"},
      {head + R"({"tick":5,"press":"{f5}"})" "\n", 2, R"(game.jsonl: line 3: a key the machine does not know: "{f5}")"},
      {head + R"({"tick":5,"press":"\u20ac"})" "\n", 2, "game.jsonl: line 3: a key the machine does not know"},
      // An overlong form of "A", refused as the key script refuses it.
      {head + "{\"tick\":5,\"press\":\"\xC1\x81\"}\n", 2, "game.jsonl: line 3: damaged (a string that is not UTF-8)"},
      {head + R"({"tick":5,"press":"{shift}"})" "\n" R"({"tick":600,"press":"{alt}"})" "\n", 3,
       "the recording ended (its last key at tick 600, line 4) and the game waits for a key at tick 18410"},
      {head, 3, "the recording ended (its last key at tick 0, line 2) and the game waits for a key at tick 20886"},
      {head + R"({"tick":5,"press":"{shift}"})" "\n" R"({"tick":9,"pre)", 3,
       "warning: " + (dir / "game.jsonl").string() + ": line 4 is cut off midway; the keys before it are played"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "game.jsonl", std::ios::binary) << c.text;
    fs::remove(dir / "run.jsonl");
    const Result result = Replay({"--play", (dir / "game.jsonl").string(), "--log", (dir / "run.jsonl").string()});
    EXPECT_EQ(result.status, c.status) << c.text << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.text << "\n" << result.err;
    if (c.status == 2) {
      EXPECT_FALSE(fs::exists(dir / "run.jsonl"));
    } else {
      const std::vector<JsonObject> log = ReadLog(dir / "run.jsonl");
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back().at("event"), "exit");
      EXPECT_EQ(log.back().at("status"), "3");
    }
  }
  // Keys recorded after the game ended are named.
  WriteRecording(dir / "game.jsonl", 0, {{0, "{enter}"}, {1, "{enter}"}, {900000, "x"}, {900001, "{{"}});
  const Result extra = Replay({"--play", (dir / "game.jsonl").string()});
  EXPECT_EQ(extra.status, 0) << extra.err;
  EXPECT_NE(extra.err.find("warning: 2 recorded key presses were left unused when the run ended, the first \"x\" at tick 900000"),
            std::string::npos)
      << extra.err;
}

// A small tmpfs, mounted for one test and gone after it.
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, const std::string& size) : at_(at) {
    fs::create_directories(at_);
    umount2(at_.c_str(), MNT_DETACH);  // left by a test that was killed
    if (mount("none", at_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) failure_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (failure_.empty()) umount2(at_.c_str(), MNT_DETACH);
  }
  const std::string& failure() const { return failure_; }

 private:
  fs::path at_;
  std::string failure_;
};

// On a full disk every output is whole or missing: no log cut mid-line, no WAV whose header claims
// more than it holds, no picture half written, no temporary file left behind.
TEST(ReplayCli, AFullDiskLeavesNoFileThatLooksWhole) {
  for (const char* size : {"16k", "60k", "1m"}) {
    SCOPED_TRACE(std::string("a disk of ") + size);
    const fs::path disk = fs::path(guess::testing::OutputDir("replay-cli")) / "small-disk";
    SmallDisk mounted(disk, size);
    if (!mounted.failure().empty()) GTEST_SKIP() << "cannot mount a tmpfs here (" << mounted.failure() << ")";
    const Result result = Replay({"--keys", "{input}0{enter}{input}0{enter}", "--screens", (disk / "shots").string(),
                                  "--log", (disk / "run.jsonl").string(), "--wav", (disk / "run.wav").string()});
    EXPECT_EQ(result.status, 4) << result.err;
    EXPECT_NE(result.err.find("(No space left on device)"), std::string::npos) << result.err;
    for (const auto& entry : fs::recursive_directory_iterator(disk)) {
      const std::string name = entry.path().filename().string();
      SCOPED_TRACE(name);
      EXPECT_NE(name[0], '.') << "a temporary file is left";
      if (entry.is_directory()) continue;
      if (name.ends_with(".png")) {
        EXPECT_TRUE(guess::testing::ReadPalettePng(entry.path().string()).has_value());
      } else if (name == "run.jsonl") {
        const std::vector<JsonObject> log = ReadLog(entry.path());
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().at("event"), "exit");
        EXPECT_EQ(ReadFile(entry.path()).back(), '\n');
      } else if (name == "run.wav") {
        const std::string wav = ReadFile(entry.path());
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(LittleEndian(wav, 40, 4), wav.size() - 44);
      } else {
        ADD_FAILURE() << "an unexpected file";
      }
    }
  }
}

TEST(ReplayCli, BreakWaitsForAKeyTheScriptMayNeverGive) {
  const Result dry = Replay({"--keys", "{input}{ctrl+c}"});
  EXPECT_EQ(dry.status, 3);
  EXPECT_NE(dry.err.find("never gives"), std::string::npos) << dry.err;
  EXPECT_EQ(Replay({"--keys", "{input}{ctrl+c}x"}).status, 0);
}

TEST(ReplayCli, UnwritableOutputsAreReportedAfterTheRun) {
  const fs::path dir = RunDir("unwritable");
  { std::ofstream(dir / "a-file") << "x"; }
  struct Case {
    std::string option;
    fs::path path;
  };
  for (const Case& c : {Case{"--log", dir / "missing" / "run.jsonl"}, Case{"--wav", dir / "missing" / "run.wav"},
                        Case{"--screens", dir / "a-file" / "screens"},
                        Case{"--video", dir / "missing" / "run.gif"}}) {
    const fs::path log = dir / "run.jsonl";
    fs::remove(log);
    std::vector<std::string> args = {"--keys", "{input}0{enter}{input}0{enter}", c.option, c.path.string()};
    if (c.option != "--log") args.insert(args.end(), {"--log", log.string()});
    const Result result = Replay(args);
    EXPECT_EQ(result.status, 4) << c.option;
    EXPECT_NE(result.err.find(c.path.string()), std::string::npos) << result.err;
    if (c.option != "--log") {
      // The run itself went to its end, and the other outputs were kept.
      const std::vector<JsonObject> events = ReadLog(log);
      ASSERT_FALSE(events.empty()) << c.option;
      EXPECT_EQ(events.back().at("event"), "exit");
    }
  }
}

}  // namespace
