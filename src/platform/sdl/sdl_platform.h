// The window backend: the emulated PC on the real machine. Real time on the monotonic clock, the
// picture in an SDL window, the speaker on an SDL audio stream and the keyboard from SDL's events.
// The game runs on a thread of its own, the game side (this class: the clock, the keys, the waits,
// the core's hooks); the program's main thread serves the window side (SdlWindow: the screen,
// events, screenshots, a lost display), so the window answers at once even while the game draws,
// and presenting never holds up the game's clock. The two meet in the picture handed over.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/realtime_core.h"
#include "platform/realtime/held_clock.h"
#include "platform/records/recording.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/sdl_speaker.h"
#include "platform/sdl/sdl_window.h"

namespace guess::sdl {

class SdlPlatform : public RealtimeCore {
 public:
  struct Options {
    SdlScreen::Options screen;
    SdlSpeaker::Options speaker;  // its tracePath: the speaker's timing, for measuring
    // Where the run's timing goes when it ends (start-up, first frame, each timed pause, in
    // nanoseconds; for measuring); empty: nowhere.
    std::string timingTracePath;
    // Receives the event log, one line at a time in tick order, from either thread (never two at
    // once); empty: no log. Nothing follows the exit record.
    EventLog::Sink eventSink;
    // Receives each key press with the tick at which it went into the emulated PC, in order, from
    // the game's thread; empty: none.
    std::function<void(const RecordedPress&)> pressSink;
    // Receives the program's end (the tick and status of the exit record) once, last.
    std::function<void(const RecordedEnd&)> endSink;
    // Where the screenshot keys save their PNG files; empty: the working directory.
    std::string screenshotDir;
    // The keys from SDL's own events even on X11, as on other displays (to test that path).
    bool sdlKeyEvents = false;
  };
  // On the program's main thread. Throws WindowUnavailable when there is no display to open a window
  // on. Without an audio device it warns once on standard error and plays silently.
  explicit SdlPlatform(const Options& options);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  // Runs `game` on its own thread, serving the window on this one until the game is over; gives
  // what the game returned, or throws again what it threw (PlatformExit after the window closed).
  int Run(const std::function<int(Platform&)>& game);
  // Ends the run from outside, from any thread (a signal): the game stops at its next wait and Run
  // throws PlatformExit{status, message}. The first stop, or the window's close, wins.
  void Stop(int status, const std::string& message);
  // The time of day at tick 0, in hundredths of a second since midnight.
  std::int64_t startTimeOfDay() const { return clockHundredths(); }

  // The wait is the core's, with the speaker readied for what follows a pause.
  bool WaitUntil(Tick deadline, bool wakeOnPress) override;

 private:
  Tick TickAt(Clock::time_point moment) const;
  std::int64_t NanosSinceStart(Clock::time_point moment) const;
  std::int64_t GameNanos(Clock::time_point moment) const { return held_->Game(NanosSinceStart(moment)); }
  // From the window's thread: the window was minimised or hidden (true), or is back.
  void Held(bool held);

  // The device hooks of the core.
  void Sound(Tick start, std::span<const Tone> tones) override { speaker_.Add(start, tones); }
  void Bell(Tick start, const Tone& tone) override { speaker_.AddBell(start, tone); }
  // The emulated PC's clock, standing still while the window is minimised or hidden.
  std::int64_t RealNanos() override { return GameNanos(Clock::now()); }
  std::optional<std::int64_t> WhileWaiting(std::int64_t nanos) override;
  void SleepUntil(std::unique_lock<std::mutex>& lock, std::int64_t nanos) override;
  void WaitsForTheEnd(bool waiting) override { window_.SayWaitsForTheEnd(waiting); }

  // Hands over the picture if it changed and the last one is a frame old; otherwise gives when to
  // try again, if a change waits.
  std::optional<Clock::time_point> PublishIfDue(Clock::time_point now);
  // A key from the window's keys, taken at `moment`.
  void Pressed(KeyPress key, Clock::time_point moment);
  // After the game's thread ended: the exit it was stopped with, the held-back sounds, the trace.
  void FinishRecords(const std::exception_ptr& failure);
  void WriteTimingTrace() const;

  struct PauseRecord {
    Clock::time_point begun, deadline, ended;
    bool byKey;
  };

  const std::string timingTracePath_;
  PictureHandOver handOver_;
  SdlWindow window_;
  const Clock::time_point start_;
  const std::shared_ptr<HeldClock> held_ = std::make_shared<HeldClock>();
  SdlSpeaker speaker_;

  // The game's thread only (read elsewhere once it has ended).
  const Framebuffer* publishedFrom_ = nullptr;
  std::uint64_t publishedVersion_ = 0;
  Clock::time_point lastPublished_{};
  bool publishedReading_ = false;
  bool readingSeen_ = false;  // readingLine when the game last waited
  Clock::time_point lineStart_{};
  std::vector<PauseRecord> pauseTrace_;
};

}  // namespace guess::sdl
