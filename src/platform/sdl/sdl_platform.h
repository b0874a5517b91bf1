// The window backend: the emulated PC on the real machine. Real time on the monotonic clock, the
// picture in an SDL window, the speaker on an SDL audio stream and the keyboard from SDL's events.
// Waits sleep until their deadline, the next frame due or an event, never in a busy loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/keyboard_buffer.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/sdl_speaker.h"

namespace guess::sdl {

class SdlPlatform : public Platform {
 public:
  struct Options {
    std::string title;
    bool fullscreen = false;
    // Where the speaker writes its timing when the run ends (for measuring); empty: nowhere.
    std::string audioTracePath;
  };
  // Throws WindowUnavailable when there is no display to open a window on. Without an audio device
  // it warns once on standard error and plays silently.
  explicit SdlPlatform(const Options& options);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  Tick Now() override;
  std::int64_t TimeOfDayHundredths() override;
  bool WaitUntil(Tick deadline, bool wakeOnPress) override;
  std::optional<KeyPress> TakeKey() override;
  void ClearKeys() override;
  void PlayTones(Tick start, std::span<const Tone> tones) override;
  void SoundBell(Tick start, Tick ticks, int hz) override;
  void Note(const GameEvent& event) override;

 private:
  using Clock = std::chrono::steady_clock;

  // Starts SDL's video and events first and shuts SDL down last.
  struct Library {
    Library();
    ~Library();
  };

  Tick TickAt(Clock::time_point moment) const;
  Clock::time_point MomentOfTick(Tick tick) const;
  void DrainEvents();
  void Handle(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& key);
  void Press(KeyPress key);
  void PresentIfDue(Clock::time_point now);
  // When the picture must next be shown (a frame held back, the cursor's next blink), if ever.
  std::optional<Clock::time_point> NextShowing(Clock::time_point now) const;
  std::optional<CursorBar> Cursor(Clock::time_point now) const;
  void SleepUntil(Clock::time_point wake);
  void SaveScreenshot();

  Library library_;
  SdlScreen screen_;
  const Clock::time_point start_;
  SdlSpeaker speaker_;
  KeyboardBuffer keys_;

  Clock::duration frameInterval_;
  Clock::time_point lastShown_{};
  const Framebuffer* shownFramebuffer_ = nullptr;
  std::uint64_t shownVersion_ = 0;
  std::optional<CursorBar> shownCursor_;
  bool mustShow_ = true;          // exposed, resized or lost its textures
  bool screenshotWanted_ = false;
  bool pressedDuringWait_ = false;
  Tick fullBellEnd_ = 0;

  // A line is read from an Input note to its Line note; the cursor blinks from blinkStart_.
  bool readingLine_ = false;
  int lineRow_ = 1;
  int lineColumn_ = 1;
  Clock::time_point blinkStart_{};
};

}  // namespace guess::sdl
