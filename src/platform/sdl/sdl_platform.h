// The window backend: the emulated PC on the real machine. Real time on the monotonic clock, the
// picture in an SDL window, the speaker on an SDL audio stream and the keyboard from SDL's events.
// The game runs on a thread of its own; this thread serves the window, so the window answers at
// once even while the game draws, and presenting never holds up the game's clock.
//
// The game's clock moves only inside WaitUntil, as the headless machine's does: to a deadline, or
// to the tick at which a key goes into the emulated PC. Keys the window takes wait in a small inbox
// until the game next looks at the keyboard, and each goes in at a tick chosen so that the headless
// machine, pressing the recorded keys at their ticks, plays the very same game.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/realtime_core.h"
#include "platform/records/recording.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/sdl_speaker.h"
#include "platform/sdl/x11_keyboard.h"
#include "platform/picture/text_cursor.h"
#include "platform/realtime/window_keys.h"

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

  // The game's side: the wait is the core's, with the speaker readied for what follows a pause.
  bool WaitUntil(Tick deadline, bool wakeOnPress) override;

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

  // The device hooks of the core.
  void Sound(Tick start, std::span<const Tone> tones) override { speaker_.Add(start, tones); }
  std::int64_t RealNanos() override;
  std::optional<std::int64_t> WhileWaiting(std::int64_t nanos) override;

  // Game side, with mutex() held: hands over the picture if it changed and the last one is a frame
  // old; otherwise gives when to try again, if a change waits.
  std::optional<Clock::time_point> PublishIfDue(Clock::time_point now);

  // Window side. With mutex_ held: brings the shown picture up to the published one, copying the
  // changed rows.
  void TakePicture();
  // On X11 the keys come from X11Keyboard's thread; elsewhere SDL's key events are
  // taken where SDL pumps them (an event filter), so no flood of keys can fill SDL's queue. Either
  // way SDL's queue holds only the few events the window serves.
  static int FilterEvent(void* self, SDL_Event* event);
  void FilterKey(const SDL_Event& event);
  void Serve();
  void Handle(const SDL_Event& event);
  // The window's own actions the keys asked for, before a new picture replaces the one shown.
  void ServeWindowKeys();
  // Something waits for the end of SDL's round of events: make sure this thread gets there.
  void ExpectEndOfEvents();
  // From whichever thread reads the keys.
  void Pressed(KeyPress key);
  void ShowIfDue(Clock::time_point now);
  std::optional<Clock::time_point> NextShowing(Clock::time_point now) const;
  TextCursor Cursor(Clock::time_point now) const;
  void SaveScreenshot(const Framebuffer& frame);
  void WakeWindow();

  // After the game's thread ended: the exit it was stopped with, the held-back sounds, the trace.
  void FinishRecords(const std::exception_ptr& failure);
  void WriteTimingTrace() const;
  // Xlib ends the program inside its own handler when the X server goes away, with the game still
  // running; this one closes the log first and says what happened.
  void WatchDisplayConnection();
  static int LostDisplay(void* display);
  [[noreturn]] void EndForLostDisplay();

  struct PauseRecord {
    Clock::time_point begun, deadline, ended;
    bool byKey;
  };

  Library library_;
  const std::string timingTracePath_;
  const std::string screenshotDir_;
  SdlScreen screen_;
  const Clock::time_point start_;
  SdlSpeaker speaker_;
  const Clock::duration frameInterval_;
  const Uint32 wakeEvent_;

  // Guarded by the core's mutex(): what both threads touch.
  bool gameOver_ = false;
  Picture published_;
  bool fresh_ = false;
  bool wakePending_ = false;

  // Game side (read elsewhere only once the game's thread has ended).
  const Framebuffer* publishedFrom_ = nullptr;
  std::uint64_t publishedVersion_ = 0;
  Clock::time_point lastPublished_{};
  bool publishedReading_ = false;
  bool readingSeen_ = false;  // readingLine when the game last waited
  Clock::time_point lineStart_{};
  std::vector<PauseRecord> pauseTrace_;

  // Window side only.
  Picture shown_;
  bool havePicture_ = false;
  bool newPicture_ = false;
  std::optional<CursorBar> shownCursor_;
  Clock::time_point lastShown_{};
  Clock::time_point lastKey_{};
  bool mustShow_ = true;  // exposed, resized or lost its textures
  std::optional<Clock::time_point> firstFrame_;  // the first showing of the game's picture
  bool endExpected_ = false;  // a wake is on its way to this thread

  // The keys' side: the thread that reads them (X11Keyboard's, or this one).
  WindowKeys windowKeys_;
  std::atomic<std::int64_t> lastKeyNanos_{0};  // when the last key reached the game (the cursor's blink)
  std::atomic<bool> keyInRound_{false};
  std::atomic<int> fullscreenToggles_{0};
  std::atomic<int> screenshotsWanted_{0};
  std::unique_ptr<X11Keyboard> x11Keys_;  // last: its thread is gone before the rest
};

}  // namespace guess::sdl
