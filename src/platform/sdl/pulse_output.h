// A playback stream on the sound server itself, where there is one: a deep buffer refilled in small
// pieces, so it never runs near dry, and a sound that must start at once written over the silence
// already queued, which the server plays in place of it. SDL's stream can do neither (it refills a
// whole block at a time into a buffer of one block). libpulse is loaded when first asked for; where
// it or its server is missing, Connect says so and the speaker uses SDL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace guess::sdl {

class PulseOutput {
 public:
  // Fills what the server asks for, on the stream's own thread, with the output's lock held.
  using Source = std::function<void(std::span<std::int16_t>)>;

  // Loads libpulse and connects to the server (PULSE_SERVER, or the session's); null, and `why`,
  // when there is none.
  static std::unique_ptr<PulseOutput> Connect(std::string* why);
  ~PulseOutput();
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  // Starts a mono 48000 Hz stream that keeps `targetSamples` queued (the server may grant more),
  // asked for again when `refillSamples` have played. False (and `why`) when the server refuses.
  bool Start(int targetSamples, int refillSamples, Source source, std::string* why);
  void Stop();
  bool running() const;

  // With Lock held: the samples queued on the server that are not yet played, as the server's
  // timing reports them; negative when it has not reported yet.
  std::int64_t Queued() const;
  // With Lock held: how old the server's timing that Queued goes by is, in microseconds; negative
  // when there is none.
  std::int64_t TimingAge() const;
  // With Lock held: `samples` in place of the last of those queued, up to what was written last.
  void Overwrite(std::span<const std::int16_t> samples);
  void Lock();
  void Unlock();

  struct Granted {
    std::int64_t target = 0;  // samples the server keeps queued
    std::int64_t refill = 0;  // samples a request
    std::int64_t latency = 0;  // what the server measured, in microseconds, queue and device together
  };
  Granted granted() const;
  std::uint64_t underflows() const;  // times the server found the stream empty

  struct Impl;

 private:
  explicit PulseOutput(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace guess::sdl
