// Whole lost games on the headless machine, bare and with every recorder on (screenshots, event log,
// WAV into a temporary directory), to keep a scripted run in the milliseconds; and rendered to a
// video, which must take less than a tenth of the game's virtual length. Each reports that ratio of
// real time to virtual time, so the bare run is the video's baseline in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "game/run_game.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/run_recorder.h"
#include "platform/video/run_video.h"
#include "platform/video/video_writer.h"

namespace {

// Two guesses of 0, which is never the secret number: every run is a loss.
constexpr const char* kLosingScript = "{input}0{enter}{input}0{enter}";

guess::HeadlessPlatform::Options LosingRun() {
  guess::HeadlessPlatform::Options options;
  options.clockHundredths = 12 * 360000 + 34 * 6000 + 56 * 100 + 78;
  options.script = guess::ParseKeyScript(kLosingScript);
  return options;
}

// Real seconds per virtual second over the iterations so far.
class VirtualRatio {
 public:
  void Add(std::chrono::steady_clock::duration real, guess::Tick virtualTicks) {
    real_ += std::chrono::duration<double>(real).count();
    virtual_ += double(virtualTicks) * double(guess::kPitCountsPerFineTick) / double(guess::kPitFrequency);
  }
  void Report(benchmark::State& state) const {
    state.counters["virtual_s"] = virtual_ / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["real_per_virtual"] = virtual_ > 0 ? real_ / virtual_ : 0;
  }

 private:
  double real_ = 0;
  double virtual_ = 0;
};

void BM_LostGame(benchmark::State& state) {
  const guess::HeadlessPlatform::Options options = LosingRun();
  VirtualRatio ratio;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    guess::HeadlessPlatform platform(options);
    const int status = guess::RunProgram(platform);
    ratio.Add(std::chrono::steady_clock::now() - start, platform.Now());
    if (status != 0) state.SkipWithError("the run did not end with status 0");
    benchmark::DoNotOptimize(status);
  }
  ratio.Report(state);
}
BENCHMARK(BM_LostGame)->Unit(benchmark::kMillisecond);

// One lost game with the given outputs; a failed run or recording stops the benchmark.
void RecordOnce(benchmark::State& state, const guess::HeadlessPlatform::Options& options,
                const guess::RecorderOptions& outputs) {
  guess::HeadlessPlatform platform(options);
  guess::RunRecorder recorder(platform, outputs);
  const int status = guess::RunProgram(platform);
  if (status != 0 || !recorder.Finish().empty()) state.SkipWithError("the run or its recording failed");
}

guess::RecorderOptions EveryOutput(const std::filesystem::path& dir) {
  return {.screensDir = (dir / "screens").string(), .logPath = (dir / "run.jsonl").string(),
          .wavPath = (dir / "run.wav").string()};
}

void BM_LostGameRecorded(benchmark::State& state) {
  const guess::HeadlessPlatform::Options options = LosingRun();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "guess-bench-recorded";
  std::filesystem::remove_all(dir);
  for (auto _ : state) {
    RecordOnce(state, options, EveryOutput(dir));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LostGameRecorded)->Unit(benchmark::kMillisecond);

// The same into a folder of its own each time: no earlier file to replace (replacing one makes the
// file system write the new one out at once), the removal of the last run's files left untimed.
void BM_LostGameRecordedFresh(benchmark::State& state) {
  const guess::HeadlessPlatform::Options options = LosingRun();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "guess-bench-recorded-fresh";
  std::filesystem::remove_all(dir);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
    RecordOnce(state, options, EveryOutput(dir));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LostGameRecordedFresh)->Unit(benchmark::kMillisecond);

// One recorder at a time, to see what each output costs.
void BM_LostGameRecordedOnly(benchmark::State& state, const char* output) {
  const guess::HeadlessPlatform::Options options = LosingRun();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "guess-bench-recorded-one";
  std::filesystem::remove_all(dir);
  const std::string_view which = output;
  guess::RecorderOptions recorded;
  if (which == "screens") recorded.screensDir = (dir / "screens").string();
  if (which == "log") recorded.logPath = (dir / "run.jsonl").string();
  if (which == "wav") recorded.wavPath = (dir / "run.wav").string();
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    RecordOnce(state, options, recorded);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_LostGameRecordedOnly, screens, "screens")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LostGameRecordedOnly, log, "log")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LostGameRecordedOnly, wav, "wav")->Unit(benchmark::kMillisecond);

// The whole game to a 960 × 720 video (the encoders run threads of their own, so real time counts).
void BM_LostGameVideo(benchmark::State& state, guess::video::VideoFormat format, const char* name) {
  const guess::HeadlessPlatform::Options options = LosingRun();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "guess-bench-video";
  std::filesystem::create_directories(dir);
  VirtualRatio ratio;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    guess::HeadlessPlatform platform(options);
    const guess::video::VideoOptions file{.path = (dir / name).string(), .format = format};
    guess::video::VideoRecorder video(platform, file, guess::video::OpenVideoWriter(file));
    const int status = guess::RunProgram(platform);
    const bool written = video.Finish().empty();
    ratio.Add(std::chrono::steady_clock::now() - start, platform.Now());
    if (status != 0 || !written) state.SkipWithError("the run or its video failed");
  }
  ratio.Report(state);
  std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_LostGameVideo, mp4, guess::video::VideoFormat::Mp4, "run.mp4")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LostGameVideo, gif, guess::video::VideoFormat::Gif, "run.gif")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
