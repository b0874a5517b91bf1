// Every way a recorded run can end: the log's last line is the exit with the run's status, no sound
// that would have started after it is logged, and the WAV stops at the exit, a tone still sounding
// there cut with a fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "game/run_game.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/run_recorder.h"
#include "services/machine.h"
#include "services/stop.h"
#include "support/test_support.h"

namespace guess {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "the last line is not ended";
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

Tick TickOf(const std::string& line) { return std::stoll(line.substr(line.find(':') + 1)); }

// Plays a tune and stops on an illegal call while its tail is still to sound.
void StopDuringATune(Machine& machine) {
  machine.PlayMusic("a20b20d20e20");
  machine.display.DrawCircle(Point(100, 100), -1.0f, 2);
}

struct Ending {
  std::string name;
  std::string keys;
  Tick maxTicks = SecondsToFineTicks(200000);
  ProgramRoutine routine = RunGame;
  int status = 0;
  std::string message;  // the machine's own reason, when it ended the run
  std::optional<Recording> recording;  // played instead of the keys
};

struct Recorded {
  HeadlessPlatform::RunEnd end;
  std::vector<std::string> log;
  std::string wav;
};

Recorded Record(const Ending& ending, const fs::path& dir) {
  HeadlessPlatform::Options options;
  options.clockHundredths = 4529678;  // 12:34:56.78
  options.script = ParseKeyScript(ending.keys);
  options.maxTicks = ending.maxTicks;
  options.recording = ending.recording;
  HeadlessPlatform platform(options);
  RunRecorder recorder(platform, {.logPath = (dir / "run.jsonl").string(), .wavPath = (dir / "run.wav").string()});
  Recorded recorded;
  ::testing::internal::CaptureStderr();  // a stop is reported there
  recorded.end = platform.Run([&](Platform& game) { return RunProgram(game, ending.routine); });
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(recorder.Finish().empty());
  recorded.log = Lines(ReadFile(dir / "run.jsonl"));
  recorded.wav = ReadFile(dir / "run.wav");
  return recorded;
}

int SecretOf(const std::vector<std::string>& log) {
  for (const std::string& line : log) {
    if (const auto at = line.find(R"("event":"secret","number":)"); at != std::string::npos) return std::stoi(line.substr(at + 26));
  }
  return 0;
}

TEST(RunEnd, EveryWayOfEndingEndsTheLogAndTheSoundAtTheExit) {
  const fs::path dir = testing::OutputDir("run-end");
  const int secret = SecretOf(Record({"learn the secret", "{input}0{enter}{input}0{enter}"}, dir).log);
  ASSERT_GE(secret, 1);
  const std::string win = "{input}" + std::to_string(secret) + "{enter}{pause}{shift}{pause}{shift}{pause}{shift}";
  const std::vector<Ending> endings = {
      {"a loss", "{input}0{enter}{input}0{enter}"},
      {"a win", win},
      {"Ctrl+C", "{input}{ctrl+c}x"},
      {"a stop", "", kNever, StopDuringATune, kStopStatus},
      {"a script that runs dry", "{input}5", kNever, RunGame, 3, "the game waits for a key the script never gives"},
      // 28 s is in the middle of the title tune.
      {"past the time limit", "", SecondsToFineTicks(28), RunGame, 3, "the run goes on past its time limit"},
      // A Shift as the title tune plays; the keys then run out.
      {"a recording cut off", "", kNever, RunGame, 3,
       "the recording ended (its last key at tick 14000, line 3) and the game waits for a key at tick 19245; "
       "the recording has no end line, so it was cut off",
       Recording{.clockHundredths = 4529678, .presses = {{14000, KeyPress{KeyKind::Shift}}}, .lastKeyLine = 3}},
      // The recorded game was closed, or stopped by SIGTERM, in the middle of the title tune.
      {"a recording of a closed game", "", kNever, RunGame, 0, "the recorded game ends here, at tick 15000, with status 0",
       Recording{.clockHundredths = 4529678, .presses = {{14000, KeyPress{KeyKind::Shift}}}, .end = RecordedEnd{15000, 0}}},
      {"a recording of a stopped game", "", kNever, RunGame, 143,
       "the recorded game ends here, at tick 15000, with status 143",
       Recording{.clockHundredths = 4529678, .presses = {{14000, KeyPress{KeyKind::Shift}}}, .end = RecordedEnd{15000, 143}}},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    const Recorded run = Record(ending, dir);
    EXPECT_EQ(run.end.status, ending.status);
    EXPECT_EQ(run.end.message, ending.message);
    ASSERT_FALSE(run.log.empty());
    const auto exit = std::find_if(run.log.begin(), run.log.end(),
                                   [](const std::string& line) { return line.find(R"("event":"exit")") != std::string::npos; });
    ASSERT_NE(exit, run.log.end());
    const Tick exitTick = TickOf(*exit);
    EXPECT_EQ(*exit, R"({"tick":)" + std::to_string(exitTick) + R"(,"event":"exit","status":)" +
                         std::to_string(ending.status) + "}");
    EXPECT_EQ(exit + 1, run.log.end()) << "after the exit: " << exit[1];
    if (ending.recording && ending.recording->end) {
      EXPECT_EQ(exitTick, ending.recording->end->tick);
    }
    Tick previous = 0;
    for (const std::string& line : run.log) {
      EXPECT_LE(previous, TickOf(line)) << line;
      previous = TickOf(line);
    }
    // The WAV is as long as the run, and ends quiet: a tone sounding at the exit fades out.
    ASSERT_GE(run.wav.size(), 44u);
    const std::size_t samples = (run.wav.size() - 44) / 2;
    EXPECT_EQ(std::int64_t(samples), SampleAtTick(exitTick));
    auto sample = [&](std::size_t i) {
      return std::int16_t(std::uint8_t(run.wav[44 + 2 * i]) | (std::uint8_t(run.wav[45 + 2 * i]) << 8));
    };
    ASSERT_GT(samples, 0u);
    EXPECT_LT(std::abs(sample(samples - 1)), 500);
  }
}

}  // namespace
}  // namespace guess
