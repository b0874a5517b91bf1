// The window backend's game side. The game's thread keeps the game's clock, waits on the core's
// condition variable and hands over a copy of the framebuffer at most once a frame; the
// framebuffer itself is only ever read on the game's thread, between its own changes.
#include "platform/sdl/sdl_platform.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/realtime/realtime.h"

namespace guess::sdl {

SdlPlatform::SdlPlatform(const Options& options)
    : timingTracePath_(options.timingTracePath),
      window_(options.screen, options.screenshotDir, handOver_, options.sdlKeyEvents),
      start_(Clock::now()),
      speaker_(start_, held_, options.speaker) {
  SetClockHundredths(LocalTimeOfDayHundredths());  // read at tick 0
  // The exit record ends the log (EventLog::End): sounds scheduled past it never sounded.
  if (options.eventSink) SetEventSink(options.eventSink);
  SetPressSink(options.pressSink);
  SetEndSink(options.endSink);
  // The sound device opens once the first picture is up, on the window's thread: it takes as long
  // as the window's start, and the game's sounds keep their ticks meanwhile.
  window_.Start(SdlWindow::Events{.press = [this](KeyPress key, Clock::time_point moment) { Pressed(key, moment); },
                                  .close = [this] { Stop(0, ""); },
                                  .lost = [this] { EndRun(1); },
                                  .shown = [this] {
                                    if (!speaker_.Open())
                                      std::fprintf(stderr, "guess-game: %s; playing without sound\n", speaker_.failure().c_str());
                                  },
                                  .held = [this](bool held) { Held(held); }},
                options.sdlKeyEvents);
}

// The keys reach the speaker: they stop before it goes.
SdlPlatform::~SdlPlatform() { window_.StopKeys(); }

int SdlPlatform::Run(const std::function<int(Platform&)>& game) {
  int status = 0;
  std::exception_ptr failure;
  std::thread player([&] {
    try {
      status = game(*this);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(handOver_.mutex);
      handOver_.gameOver = true;
    }
    window_.Wake();
  });
  try {
    window_.Serve([this] { return stopping(); });
  } catch (...) {
    Stop(1, "");
    player.join();
    FinishRecords(failure);
    throw;
  }
  player.join();
  FinishRecords(failure);
  if (failure) std::rethrow_exception(failure);
  return status;
}

void SdlPlatform::Stop(int status, const std::string& message) {
  // A hint only: the window's waits are short while the core is stopping.
  if (RealtimeCore::Stop(status, message)) window_.Wake();
}

void SdlPlatform::FinishRecords(const std::exception_ptr& failure) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const PlatformExit& exit) {
      // Stopped from outside: the log still ends with the program's status.
      EndRun(exit.status);
    } catch (...) {
      EndRun(1);  // the program reports the failure itself
    }
  }
  FlushEvents();
  if (!timingTracePath_.empty()) WriteTimingTrace();
}

void SdlPlatform::WriteTimingTrace() const {
  std::ofstream file(timingTracePath_);
  auto nanos = [this](Clock::time_point moment) { return NanosSinceStart(moment); };
  // Wall-clock nanoseconds of tick 0, so a script can set them against the moment it started us.
  const auto wallStart = std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(Clock::now() - start_);
  file << "start " << std::chrono::duration_cast<std::chrono::nanoseconds>(wallStart.time_since_epoch()).count() << "\n";
  if (const auto first = window_.firstFrame()) file << "first-frame " << nanos(*first) << "\n";
  for (const PauseRecord& pause : pauseTrace_)
    file << "pause " << nanos(pause.begun) << ' ' << nanos(pause.deadline) << ' ' << nanos(pause.ended) << ' '
         << (pause.byKey ? "key" : "time") << "\n";
  if (!file) std::fprintf(stderr, "guess-game: cannot write the timing trace %s\n", timingTracePath_.c_str());
}

std::int64_t SdlPlatform::NanosSinceStart(Clock::time_point moment) const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(moment - start_).count();
}

Tick SdlPlatform::TickAt(Clock::time_point moment) const { return TicksAtNanos(GameNanos(moment)); }

void SdlPlatform::Held(bool held) {
  const std::int64_t now = NanosSinceStart(Clock::now());
  if (held) {
    held_->Hold(now);
    return;
  }
  {
    // Under the wait's mutex, so that a wait that saw the clock held cannot miss its wake.
    std::lock_guard lock(mutex());
    held_->Resume(now);
  }
  WakeGame();
}

void SdlPlatform::SleepUntil(std::unique_lock<std::mutex>& lock, std::int64_t nanos) {
  // No moment of the emulated PC comes while its clock stands still: only a key, a stop or the
  // window back end this sleep.
  RealtimeCore::SleepUntil(lock, held_->held() ? kNeverNanos : nanos);
}

std::optional<std::int64_t> SdlPlatform::WhileWaiting(std::int64_t) {
  // The picture goes by the real clock, whether or not the emulated PC's stands still.
  const std::optional<Clock::time_point> retry = PublishIfDue(Clock::now());
  if (!retry) return std::nullopt;
  return GameNanos(*retry);
}

bool SdlPlatform::WaitUntil(Tick deadline, bool wakeOnPress) {
  // A timed pause is where sound comes next, once it ends.
  if (wakeOnPress && deadline != kNever) speaker_.Prepare(deadline);
  const bool traced = !timingTracePath_.empty() && wakeOnPress && deadline != kNever;
  const Clock::time_point begun = traced ? Clock::now() : Clock::time_point{};
  if (wakeOnPress && deadline == kNever) speaker_.AwaitKey();
  const bool byKey = RealtimeCore::WaitUntil(deadline, wakeOnPress);
  if (traced) {
    const std::int64_t end = NanosOf(deadline);
    // The real moment: the deadline's on the emulated PC's clock, moved on by the time it stood still.
    const std::int64_t stood = held_->Stood(NanosSinceStart(Clock::now()));
    const Clock::time_point due = end == kNeverNanos ? Clock::time_point::max()
                                                     : start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(end + stood));
    pauseTrace_.push_back({begun, due, Clock::now(), byKey});
  }
  return byKey;
}

std::optional<Clock::time_point> SdlPlatform::PublishIfDue(Clock::time_point now) {
  const Framebuffer* framebuffer = this->framebuffer();
  if (!framebuffer) return std::nullopt;
  // The cursor's blink starts with the line read.
  if (framebuffer->readingLine && !readingSeen_) lineStart_ = now;
  readingSeen_ = framebuffer->readingLine;
  if (framebuffer == publishedFrom_ && framebuffer->version == publishedVersion_ &&
      framebuffer->readingLine == publishedReading_)
    return std::nullopt;
  const Clock::duration frameInterval = window_.frameInterval();
  if (now - lastPublished_ < frameInterval) return lastPublished_ + frameInterval;
  bool wake = false;
  {
    // Only the rows that differ from the last copy are copied, and remembered until the window
    // takes them.
    std::lock_guard lock(handOver_.mutex);
    handOver_.changed |= CopyChangedRows(*framebuffer, handOver_.frame);
    handOver_.lineStart = lineStart_;
    // One wake for a picture the window has not yet seen; one it put off, it comes back for.
    wake = handOver_.showing.exchange(Showing::Handed) != Showing::Handed;
  }
  publishedFrom_ = framebuffer;
  publishedVersion_ = framebuffer->version;
  publishedReading_ = framebuffer->readingLine;
  lastPublished_ = now;
  if (wake) window_.Wake();
  return std::nullopt;
}

void SdlPlatform::Pressed(KeyPress key, Clock::time_point moment) {
  speaker_.KeyPressed(TickAt(moment));  // a key ends a pause or a line, and sound often follows
  Arrive(key, GameNanos(moment));
}

}  // namespace guess::sdl
