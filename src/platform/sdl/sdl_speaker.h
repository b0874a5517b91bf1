// The speaker on an SDL audio stream: the tone synthesis rendered in the audio callback at the
// samples that belong to the game clock, so tones start on their tick. Plays silently (and says why
// through failure()) when no audio device can be opened.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/tone_synth.h"

namespace guess::sdl {

class SdlSpeaker {
 public:
  using Clock = std::chrono::steady_clock;

  // Samples per callback (10 ms), and how far the stream runs behind the clock: enough that a tone
  // scheduled for now has not been rendered yet even when the device asks for blocks early.
  static constexpr int kBlockSamples = 960;
  static constexpr std::int64_t kLatencySamples = 2 * kBlockSamples;

  struct Options {
    int volume = 100;  // percent of the normal level
    bool mute = false;
    // Where the stream's timing is written at the end (for measuring); empty: nowhere.
    std::string tracePath;
  };
  // `start` is the moment of tick 0.
  SdlSpeaker(Clock::time_point start, const Options& options);
  ~SdlSpeaker();
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  bool playing() const { return device_ != 0; }
  const std::string& failure() const { return failure_; }

  void Add(Tick start, std::span<const Tone> tones);
  void AddTone(Tick start, Tick ticks, int hz);

 private:
  static void Callback(void* self, Uint8* stream, int bytes);
  void Fill(std::span<std::int16_t> out);
  // True when no tone sounds anywhere in samples [from, to).
  bool SilentBetween(std::int64_t from, std::int64_t to) const;
  void WriteTrace() const;

  const Clock::time_point start_;
  const std::string tracePath_;
  std::string failure_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystemStarted_ = false;

  std::mutex mutex_;  // guards synth_ and the trace
  ToneSynth synth_;

  // The stream, touched by the audio thread only.
  std::int64_t nextSample_ = 0;  // synth sample of the next sample handed to the device
  std::uint64_t callbacks_ = 0;
  // How far the stream ran ahead of where the clock says it should be, at recent callbacks.
  std::array<std::int64_t, 8> lags_{};

  struct BlockRecord {
    std::int64_t clockSample;
    std::int64_t firstSample;
    std::int64_t count;
  };
  std::vector<BlockRecord> blockTrace_;
  std::vector<ScheduledTone> toneTrace_;
};

}  // namespace guess::sdl
