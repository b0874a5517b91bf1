// The window side of the window backend, on the program's main thread: the screen, SDL's events,
// the window's own keys (full screen, screenshots), and a display that went away. It sleeps in
// SDL's event wait, takes the keys as SDL pumps them (or from X11Keyboard's thread), and draws the
// latest picture the game side handed over (PictureHandOver).
#pragma once

#include "platform/sdl/sdl_library.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/picture/frame_convert.h"
#include "platform/picture/text_cursor.h"
#include "platform/realtime/window_keys.h"
#include "platform/sdl/early_window.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/x11_keyboard.h"

namespace guess::sdl {

using Clock = std::chrono::steady_clock;

// What the title adds while the game waits on its last screen for a key to end it. Plain ASCII:
// SDL sets no title at all that the locale's character set cannot hold (the C locale's is ASCII).
inline constexpr const char* kPressAKeyToEnd = " - press a key to end";
// How long the cursor, steady again after a key, waits for the key's echo to go out with it.
inline constexpr Clock::duration kEchoWait = std::chrono::milliseconds(5);

// What the window shows against what the game last handed over: one state for both threads. Each
// step goes one way only, and a newer picture from the game wins over whatever the window was at.
enum class Showing {
  Nothing,  // the game has handed over no picture yet: the window stays black
  Shown,    // the screen shows the latest picture
  Lost,     // the screen lost it (exposed, resized, its textures gone): draw it again
  Taken,    // the window took a new picture: draw it
  Handed,   // the game handed over a newer picture: take it
};

// A copy of the framebuffer, handed from the game to the window, when its line read began, and the
// rows changed since the window last took it.
struct PictureHandOver {
  std::mutex mutex;  // guards the rest but `showing`
  Framebuffer frame;
  Clock::time_point lineStart{};
  RowSet changed;
  bool gameOver = false;
  std::atomic<Showing> showing{Showing::Nothing};
};

class SdlWindow {
 public:
  struct Events {
    std::function<void(KeyPress, Clock::time_point)> press;  // a key for the game, from the keys' thread
    std::function<void()> close;   // the window was closed
    std::function<void()> lost;    // the display went away: the program ends next
    std::function<void()> shown;   // the game's first picture went up (once)
    std::function<void(bool)> held;  // minimised or hidden (true), or back (false)
  };
  // Opens SDL's video and the window (for the keys from SDL's events if `sdlKeyEvents`, as Start
  // is told). Throws WindowUnavailable when there is no display.
  SdlWindow(const SdlScreen::Options& options, std::string screenshotDir, PictureHandOver& handOver, bool sdlKeyEvents);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Starts taking events and keys (the X11 key reader unless `sdlKeyEvents`).
  void Start(Events events, bool sdlKeyEvents);
  // Stops taking keys and events (before what they reach goes away).
  void StopKeys();
  // Serves the window until the game is over; `stopping` makes the window look for that often.
  void Serve(const std::function<bool()>& stopping);
  // From any thread: brings this thread out of its wait.
  void Wake();
  // From any thread: the title says whether the game waits on its last screen for a key to end.
  void SayWaitsForTheEnd(bool waiting);

  Clock::duration frameInterval() const { return Clock::duration(frameInterval_.load()); }
  // The first showing of the game's picture, once there was one.
  std::optional<Clock::time_point> firstFrame() const { return firstFrame_; }

 private:
  // Starts SDL's video and events first and shuts SDL down last.
  struct Library {
    explicit Library(bool sdlKeyEvents);
    ~Library();
  };

  // On X11 the keys come from X11Keyboard's thread; elsewhere SDL's key events are taken where SDL
  // pumps them (an event filter), so no flood of keys can fill SDL's queue. Either way SDL's queue
  // holds only the few events the window serves.
  static int FilterEvent(void* self, SDL_Event* event);
  void FilterKey(const SDL_Event& event);
  void Handle(const SDL_Event& event);
  // The emulated PC stands still while the window is minimised or unmapped.
  void Seen(bool minimised, bool hidden);
  // The window's own actions the keys asked for, before a new picture replaces the one shown.
  void ServeWindowKeys();
  // Something waits for the end of SDL's round of events: make sure this thread gets there.
  void ExpectEndOfEvents();
  void Pressed(KeyPress key);
  // The early window's start: the game's first picture into it, then SDL takes it over; false when
  // the game ended before it had a picture.
  bool ServeEarly(const std::function<bool()>& stopping);
  // SDL's video, the screen and the events, on the window made (the early one, or SDL's own).
  void StartSdl(bool sdlKeyEvents);
  void TakeSdlEvents();
  // With the hand-over's mutex held: brings the shown picture up to the handed one.
  void TakePicture();
  // Moves `showing` from `from` to `to`, unless the game handed over a newer picture meanwhile.
  void Step(Showing from, Showing to);
  bool HasPicture() const;
  void ShowIfDue(Clock::time_point now);
  // When the next showing is due, if anything is to be shown.
  std::optional<Clock::time_point> ShowingDue(Clock::time_point now, const std::optional<CursorBar>& cursor) const;
  std::optional<Clock::time_point> NextShowing(Clock::time_point now) const;
  TextCursor Cursor(Clock::time_point now) const;
  void SaveScreenshot(const Framebuffer& frame);
  // Xlib ends the program inside its own handler when the X server goes away, with the game still
  // running; this one closes the log first and says what happened.
  void WatchDisplayConnection();
  static int LostDisplay(void* display);
  [[noreturn]] void EndForLostDisplay();

  std::optional<Library> library_;
  std::unique_ptr<EarlyWindow> early_;  // after the screen: the window goes with its connection
  const std::string title_;
  const std::string screenshotDir_;
  SdlScreen::Options screenOptions_;
  std::optional<SdlScreen> screen_;
  PictureHandOver& handOver_;
  std::atomic<Clock::rep> frameInterval_;
  Uint32 wakeEvent_ = 0;
  std::atomic<bool> sdlUp_{false};  // SDL's events take the wakes
  Events events_;
  // The wakes before SDL is up.
  std::mutex earlyMutex_;
  std::condition_variable earlyWake_;
  bool earlyWoken_ = false;

  // This thread only.
  Framebuffer shown_;
  Clock::time_point lineStart_{};
  std::optional<CursorBar> shownCursor_;
  Clock::time_point lastShown_{};    // the last showing, of the cursor alone too
  Clock::time_point lastPicture_{};  // the last showing of a picture taken or lost
  Clock::time_point lastKey_{};
  std::optional<Clock::time_point> firstFrame_;
  bool endExpected_ = false;  // a wake is on its way to this thread

  // The keys' side: the thread that reads them (X11Keyboard's, or this one).
  WindowKeys windowKeys_;
  std::atomic<std::int64_t> lastKeyNanos_{0};  // when the last key reached the game (the cursor's blink)
  std::atomic<bool> keyInRound_{false};
  std::atomic<int> fullscreenToggles_{0};
  std::atomic<int> screenshotsWanted_{0};
  std::atomic<bool> waitsForTheEnd_{false};
  bool titleSaysEnd_ = false;  // this thread's
  bool minimised_ = false, hidden_ = false;  // this thread's
  std::unique_ptr<X11Keyboard> x11Keys_;  // last: its thread is gone before the rest
};

}  // namespace guess::sdl
