// Whole lost games on the headless machine, bare and with every recorder on (screenshots, event log,
// WAV into a temporary directory), to keep a scripted run in the milliseconds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

#include "game/run_game.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/run_recorder.h"

namespace {

// Two guesses of 0, which is never the secret number: every run is a loss.
constexpr const char* kLosingScript = "{input}0{enter}{input}0{enter}";

guess::HeadlessPlatform::Options LosingRun() {
  guess::HeadlessPlatform::Options options;
  options.clockHundredths = 12 * 360000 + 34 * 6000 + 56 * 100 + 78;
  options.script = guess::ParseKeyScript(kLosingScript);
  return options;
}

void BM_LostGame(benchmark::State& state) {
  const guess::HeadlessPlatform::Options options = LosingRun();
  for (auto _ : state) {
    guess::HeadlessPlatform platform(options);
    const int status = guess::RunProgram(platform);
    if (status != 0) state.SkipWithError("the run did not end with status 0");
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_LostGame)->Unit(benchmark::kMillisecond);

void BM_LostGameRecorded(benchmark::State& state) {
  const guess::HeadlessPlatform::Options options = LosingRun();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "guess-bench-recorded";
  std::filesystem::remove_all(dir);
  for (auto _ : state) {
    guess::HeadlessPlatform platform(options);
    guess::RunRecorder recorder(platform, {.screensDir = (dir / "screens").string(),
                                           .logPath = (dir / "run.jsonl").string(),
                                           .wavPath = (dir / "run.wav").string()});
    const int status = guess::RunProgram(platform);
    if (status != 0 || !recorder.Finish().empty()) state.SkipWithError("the run or its recording failed");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LostGameRecorded)->Unit(benchmark::kMillisecond);

}  // namespace
