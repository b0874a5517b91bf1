// guess-game-replay as a user runs it: its usage errors, and whole runs with every recorder on,
// checked through the files it leaves (PNG headers, the JSON Lines log, the WAV).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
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

Result Replay(const std::vector<std::string>& args) {
  // Each test gets its own capture files: ctest runs the tests side by side.
  const fs::path dir = guess::testing::OutputDir(std::string("replay-cli/streams-") +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string command = ShellQuoted(GUESS_REPLAY_BIN);
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  command += " >" + ShellQuoted((dir / "stdout").string()) + " 2>" + ShellQuoted((dir / "stderr").string());
  const int raw = std::system(command.c_str());
  Result result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = ReadFile(dir / "stdout");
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
  const fs::path missing = fs::path(guess::testing::OutputDir("replay-cli")) / "no-such-script";
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"stray"},
      {"--clock", "24:00:00"},
      {"--clock", "12:60:00"},
      {"--clock", "12:00:61"},
      {"--clock", "12:00"},
      {"--clock", "12:00:00.5"},
      {"--clock", "-1:00:00"},
      {"--max-seconds", "0"},
      {"--max-seconds", "1.5"},
      {"--keys"},
      {"--keys", "12{foo}"},
      {"--keys", "{wait x}"},
      {"--keys", "a", "--keys", "b"},
      {"--keys-file", missing.string()},
      {"--log", ""},
      {"--video", "run.avi"},
      {"--video", "run"},
      {"--video", "run.mp4", "--video-size", "961x720"},
      {"--video", "run.mp4", "--video-size", "8x8"},
      {"--video", "run.mp4", "--video-size", "960"},
      {"--video-size", "960x720"},  // no video to size
  };
  for (const auto& args : cases) {
    const Result result = Replay(args);
    std::string shown;
    for (const std::string& arg : args) shown += arg + " ";
    EXPECT_EQ(result.status, 2) << shown << "\n" << result.err;
    EXPECT_NE(result.err.find("\nusage: guess-game-replay [--clock HH:MM:SS.hh] [--keys SCRIPT]"), std::string::npos)
        << shown << "\n" << result.err;
    EXPECT_TRUE(result.out.empty()) << shown;
  }
  EXPECT_NE(Replay({"--keys", "12{foo}"}).err.find("unknown script item {foo}"), std::string::npos);
  EXPECT_NE(Replay({"--video", "run.avi"}).err.find("must end in .mp4, .webm or .gif"), std::string::npos);
}

TEST(ReplayCli, HelpAndVersion) {
  const Result help = Replay({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"--clock HH:MM:SS.hh", "--keys-file FILE", "{wait S}", "{pause}", "{input}",
                           "Line breaks", "Exit status", "--video FILE", "99999 seconds"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  const Result version = Replay({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("guess-game-replay ", 0), 0u) << version.out;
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
