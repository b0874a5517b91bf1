// The sound of long runs: a WAV of a run with many keys typed ahead, against the same run without
// it, and the synthesis of many tones rendered block by block, whose cost a tone must stay flat.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/run_game.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/run_recorder.h"
#include "platform/sound/tone_synth.h"

namespace {

// Keys typed one tick apart from the start: the pauses are cut short, the first line fills up
// and every key after it rings the bell, until the script runs dry.
void BM_TypedAheadKeys(benchmark::State& state, bool wav) {
  guess::HeadlessPlatform::Options options;
  options.script = guess::ParseKeyScript(std::string(std::size_t(state.range(0)), '5'));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "guess-bench-typed-ahead";
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    guess::HeadlessPlatform platform(options);
    guess::RunRecorder recorder(platform, {.wavPath = wav ? (dir / "run.wav").string() : std::string()});
    int status = 0;
    try {
      status = guess::RunProgram(platform);
    } catch (const guess::PlatformExit& exit) {
      status = exit.status;
    }
    if (status != 3 || !recorder.Finish().empty()) state.SkipWithError("the run did not run dry as it should");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_TypedAheadKeys, bare, false)->Arg(250000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypedAheadKeys, wav, true)->Arg(250000)->Unit(benchmark::kMillisecond);

// A bell every 292 ticks, rendered in the WAV writer's blocks from start to end.
void BM_RenderBells(benchmark::State& state) {
  guess::ToneSynth synth;
  for (std::int64_t i = 0; i < state.range(0); ++i) synth.AddTone(i * 292, guess::kBellTicks, guess::kBellHz);
  std::vector<std::int16_t> block(1 << 14);
  const std::int64_t end = synth.EndSample();
  for (auto _ : state) {
    for (std::int64_t first = 0; first < end; first += std::int64_t(block.size())) synth.Render(first, block);
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["per_tone"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderBells)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
