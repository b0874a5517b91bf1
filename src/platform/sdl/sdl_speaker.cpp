// The audio stream keeps its own sample count, so the tones of a tune are sample-exact against each
// other; it is held to the game clock by moving it only while nothing sounds. A real device's clock
// differs from the monotonic one by a few parts in ten thousand at most, so that is seldom needed.
#include "platform/sdl/sdl_speaker.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/realtime.h"

namespace guess::sdl {
namespace {

// The stream is moved back into step once it is more than 1 ms off, judged over the last few
// callbacks so that one late callback does not count, and only across a silence long enough that
// no tune is cut: a tune's notes are all scheduled at once, and the gaps between them are shorter.
constexpr std::int64_t kResyncSamples = kSampleRate / 1000;
constexpr std::int64_t kQuietBeforeSound = kSampleRate / 10;
// Tones that ended this long ago are forgotten.
constexpr std::int64_t kKeepSamples = 4 * SdlSpeaker::kBlockSamples;
constexpr std::size_t kMaxTraceBlocks = std::size_t(1) << 17;  // about 40 minutes

}  // namespace

SdlSpeaker::SdlSpeaker(Clock::time_point start, const Options& options)
    : start_(start), tracePath_(options.tracePath) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    failure_ = std::string("no audio driver (") + SDL_GetError() + ")";
    return;
  }
  subsystemStarted_ = true;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = Uint16(kBlockSamples);
  want.callback = &SdlSpeaker::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts if the device wants another format.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    failure_ = std::string("no audio device (") + SDL_GetError() + ")";
    return;
  }
  if (!tracePath_.empty()) blockTrace_.reserve(kMaxTraceBlocks);
  SDL_PauseAudioDevice(device_, 0);
}

SdlSpeaker::~SdlSpeaker() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the callback to finish
  if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (!tracePath_.empty() && device_ != 0) WriteTrace();
}

void SdlSpeaker::Add(Tick start, std::span<const Tone> tones) {
  if (device_ == 0) return;
  std::lock_guard lock(mutex_);
  synth_.Add(start, tones);
  if (!tracePath_.empty()) {
    ForEachTone(start, tones, [this](Tick at, const Tone& tone) {
      if (tone.hz > 0 && tone.ticks > 0) toneTrace_.push_back({at, tone.ticks, tone.hz});
    });
  }
}

void SdlSpeaker::AddTone(Tick start, Tick ticks, int hz) {
  if (device_ == 0) return;
  std::lock_guard lock(mutex_);
  synth_.AddTone(start, ticks, hz);
  if (!tracePath_.empty() && hz > 0 && ticks > 0) toneTrace_.push_back({start, ticks, hz});
}

void SdlSpeaker::Callback(void* self, Uint8* stream, int bytes) {
  auto* speaker = static_cast<SdlSpeaker*>(self);
  speaker->Fill(std::span(reinterpret_cast<std::int16_t*>(stream), std::size_t(bytes) / sizeof(std::int16_t)));
}

bool SdlSpeaker::SilentBetween(std::int64_t from, std::int64_t to) const {
  for (const ScheduledTone& tone : synth_.tones()) {
    const std::int64_t begin = SampleAtTick(tone.start);
    if (begin >= to) break;  // start order
    if (SampleAtTick(tone.start + tone.ticks) > from) return false;
  }
  return true;
}

void SdlSpeaker::Fill(std::span<std::int16_t> out) {
  const auto n = std::int64_t(out.size());
  const std::int64_t clockSample = SamplesAtNanos(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count());
  const std::int64_t due = clockSample - kLatencySamples;
  if (callbacks_ == 0) nextSample_ = due;
  lags_[callbacks_ % lags_.size()] = nextSample_ - due;
  ++callbacks_;
  const std::size_t seen = std::size_t(std::min<std::uint64_t>(callbacks_, lags_.size()));
  std::int64_t lagSum = 0;
  for (std::size_t i = 0; i < seen; ++i) lagSum += lags_[i];
  const std::int64_t lag = lagSum / std::int64_t(seen);

  std::lock_guard lock(mutex_);
  if (lag > kResyncSamples || lag < -kResyncSamples) {
    const std::int64_t moved = nextSample_ - lag;
    if (SilentBetween(std::min(nextSample_, moved), std::max(nextSample_, moved) + n + kQuietBeforeSound)) {
      nextSample_ = moved;
      for (std::int64_t& past : lags_) past -= lag;
    }
  }
  synth_.Render(nextSample_, out);
  if (!tracePath_.empty() && blockTrace_.size() < kMaxTraceBlocks) blockTrace_.push_back({clockSample, nextSample_, n});
  nextSample_ += n;
  synth_.DropBefore(nextSample_ - kKeepSamples);
}

void SdlSpeaker::WriteTrace() const {
  std::ofstream file(tracePath_);
  if (!file) {
    std::fprintf(stderr, "guess-game: cannot write the audio trace %s\n", tracePath_.c_str());
    return;
  }
  file << "stream rate " << kSampleRate << " block " << kBlockSamples << " latency " << kLatencySamples << "\n";
  for (const BlockRecord& block : blockTrace_)
    file << "block " << block.clockSample << ' ' << block.firstSample << ' ' << block.count << "\n";
  for (const ScheduledTone& tone : toneTrace_)
    file << "tone " << tone.start << ' ' << tone.ticks << ' ' << tone.hz << ' ' << SampleAtTick(tone.start) << "\n";
}

}  // namespace guess::sdl
