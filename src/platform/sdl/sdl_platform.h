// The window backend: the emulated PC on the real machine. Real time on the monotonic clock, the
// picture in an SDL window, the speaker on an SDL audio stream and the keyboard from SDL's events.
// The game runs on a thread of its own; this thread serves the window, so the window answers at
// once even while the game draws, and presenting never holds up the game's clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "platform/keyboard_buffer.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/sdl_speaker.h"
#include "platform/text_cursor.h"

namespace guess::sdl {

class SdlPlatform : public Platform {
 public:
  struct Options {
    SdlScreen::Options screen;
    SdlSpeaker::Options speaker;  // its tracePath: the speaker's timing, for measuring
    // Where the run's timing goes when it ends (start-up, first frame, each timed pause, in
    // nanoseconds; for measuring); empty: nowhere.
    std::string timingTracePath;
    // Receives the event log, one line at a time in tick order, from either thread (never two at
    // once); empty: no log.
    EventLog::Sink eventSink;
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

  // The game's side of the boundary, called from the game's thread.
  Tick Now() override;
  std::int64_t TimeOfDayHundredths() override;
  bool WaitUntil(Tick deadline, bool wakeOnPress) override;
  std::optional<KeyPress> TakeKey() override;
  void ClearKeys() override;
  void PlayTones(Tick start, std::span<const Tone> tones) override;
  Tick SoundBell(Tick earliest, Tick ticks, int hz) override;
  void Note(const GameEvent& event) override;

 private:
  using Clock = std::chrono::steady_clock;

  // Starts SDL's video and events first and shuts SDL down last.
  struct Library {
    Library();
    ~Library();
  };

  // A copy of the framebuffer, handed from the game to the window, when its line read began, and
  // the rows changed since the other side last took it.
  struct Picture {
    Framebuffer frame;
    Clock::time_point lineStart{};
    RowSet changed;
  };

  Tick TickAt(Clock::time_point moment) const;
  Clock::time_point MomentOfTick(Tick tick) const;

  // Game side, with mutex_ held: hands over the picture if it changed and the last one is a frame
  // old; otherwise gives when to try again, if a change waits.
  std::optional<Clock::time_point> PublishIfDue(Clock::time_point now);

  // Window side.
  // With mutex_ held: brings the shown picture up to the published one, copying the changed rows.
  void TakePicture();
  void Serve();
  void Handle(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& key);
  void Press(std::optional<KeyPress> key);
  void ShowIfDue(Clock::time_point now);
  std::optional<Clock::time_point> NextShowing(Clock::time_point now) const;
  TextCursor Cursor(Clock::time_point now) const;
  void SaveScreenshot(Clock::time_point now);
  void WakeWindow();

  // Either side.
  void LogSounds(Tick start, std::span<const Tone> tones);
  void LogBell(Tick start, Tick ticks);
  // After the game's thread ended: the exit it was stopped with, the held-back sounds, the trace.
  void FinishRecords(const std::exception_ptr& failure);
  void WriteTimingTrace() const;

  struct PauseRecord {
    Clock::time_point begun, deadline, ended;
    bool byKey;
  };

  Library library_;
  const std::string timingTracePath_;
  SdlScreen screen_;
  const Clock::time_point start_;
  SdlSpeaker speaker_;
  const Clock::duration frameInterval_;
  const Uint32 wakeEvent_;

  std::mutex mutex_;  // guards what both threads touch, below
  std::condition_variable changed_;  // a key was pressed, the window closed
  KeyboardBuffer keys_;
  std::uint64_t presses_ = 0;  // every press, modifiers alone included
  std::uint64_t seenPresses_ = 0;  // presses_ when the game last waited or read a key
  bool closing_ = false;
  bool gameOver_ = false;
  Picture published_;
  bool fresh_ = false;
  bool wakePending_ = false;

  // Game side only.
  const Framebuffer* publishedFrom_ = nullptr;
  std::uint64_t publishedVersion_ = 0;
  Clock::time_point lastPublished_{};
  bool publishedReading_ = false;
  bool readingSeen_ = false;  // readingLine when the game last waited
  Clock::time_point lineStart_{};
  std::vector<PauseRecord> pauseTrace_;

  std::mutex logMutex_;  // guards log_
  EventLog log_;

  // Window side only.
  Picture shown_;
  bool havePicture_ = false;
  bool newPicture_ = false;
  std::optional<CursorBar> shownCursor_;
  Clock::time_point lastShown_{};
  Clock::time_point lastKey_{};
  std::uint64_t unsentPresses_ = 0;  // presses of the events being handled
  bool mustShow_ = true;  // exposed, resized or lost its textures
  bool screenshotWanted_ = false;
  std::optional<Clock::time_point> firstFrame_;  // the first showing of the game's picture
};

}  // namespace guess::sdl
