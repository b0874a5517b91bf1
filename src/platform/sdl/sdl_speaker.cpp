// The audio stream keeps its own sample count, so tones are sample-exact against each other; it is
// held to the game clock by moving it only while nothing sounds, and by a slight change of pace
// when the device's clock visibly disagrees with the monotonic one.
#include "platform/sdl/sdl_speaker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/sdl/window_geometry.h"

namespace guess::sdl {
namespace {

// The stream is moved back into step once it is more than 1 ms off, but only across silence.
constexpr double kResyncSamples = kSampleRate / 1000.0;
// The device's pace is judged over this many callbacks (about 2.5 s), so one late callback does not
// count; a pace that differs by more than 0.3% is followed by stretching the rendered sound.
constexpr std::size_t kRateWindow = 256;
constexpr double kWarpOnSamples = 1.5;
constexpr double kWarpOffSamples = 0.75;
constexpr std::int64_t kMaxWarpSamples = 12;  // 2.5% of a block at most
// Tones that ended this long ago are forgotten.
constexpr std::int64_t kKeepSamples = 4 * SdlSpeaker::kBlockSamples;
constexpr std::size_t kMaxTraceBlocks = std::size_t(1) << 17;  // about 20 minutes

}  // namespace

SdlSpeaker::SdlSpeaker(Clock::time_point start, std::string tracePath)
    : start_(start), tracePath_(std::move(tracePath)), clockHistory_(kRateWindow, 0),
      scratch_(kBlockSamples + kMaxWarpSamples + 1, 0) {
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
    Tick at = start;
    for (const Tone& tone : tones) {
      if (tone.hz > 0 && tone.ticks > 0) toneTrace_.push_back({at, tone.ticks, tone.hz});
      at += std::max<Tick>(tone.ticks, 0);
    }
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
  if (!streaming_) {
    nextSample_ = due;
    streaming_ = true;
  }
  lagAverage_ += (double(nextSample_ - due) - lagAverage_) / 8.0;

  // The device's pace in clock samples per block, once enough callbacks have been seen.
  const std::size_t slot = std::size_t(callbacks_ % kRateWindow);
  double paceError = 0;
  if (callbacks_ >= kRateWindow) paceError = double(clockSample - clockHistory_[slot]) / double(kRateWindow) - double(n);
  clockHistory_[slot] = clockSample;
  ++callbacks_;
  if (std::fabs(paceError) > kWarpOnSamples) warping_ = true;
  if (std::fabs(paceError) < kWarpOffSamples) warping_ = false;

  std::int64_t advance = n;
  if (warping_) {
    const double wanted = paceError - lagAverage_ / 32.0;
    advance = n + std::clamp<std::int64_t>(std::llround(wanted), -kMaxWarpSamples, kMaxWarpSamples);
  }

  std::lock_guard lock(mutex_);
  if (std::fabs(lagAverage_) > kResyncSamples) {
    const std::int64_t jump = std::llround(lagAverage_);
    const std::int64_t moved = nextSample_ - jump;
    if (SilentBetween(std::min(nextSample_, moved), std::max(nextSample_, moved) + advance)) {
      nextSample_ = moved;
      lagAverage_ -= double(jump);
    }
  }
  if (advance == n) {
    synth_.Render(nextSample_, out);
  } else {
    // Stretch `advance` samples over the block by linear interpolation.
    if (scratch_.size() < std::size_t(advance + 1)) scratch_.resize(std::size_t(advance + 1));
    std::span<std::int16_t> source(scratch_.data(), std::size_t(advance + 1));
    synth_.Render(nextSample_, source);
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t scaled = i * advance;
      const std::int64_t at = scaled / n;
      const double fraction = double(scaled % n) / double(n);
      const double a = source[std::size_t(at)];
      const double b = source[std::size_t(at + 1)];
      out[std::size_t(i)] = std::int16_t(std::lround(a + (b - a) * fraction));
    }
  }
  if (!tracePath_.empty() && blockTrace_.size() < kMaxTraceBlocks) blockTrace_.push_back({clockSample, nextSample_, advance});
  nextSample_ += advance;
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
    file << "block " << block.clockSample << ' ' << block.firstSample << ' ' << block.advance << "\n";
  for (const ScheduledTone& tone : toneTrace_)
    file << "tone " << tone.start << ' ' << tone.ticks << ' ' << tone.hz << ' ' << SampleAtTick(tone.start) << "\n";
}

}  // namespace guess::sdl
