// The browser backend: the emulated PC in a web page. Its clock is the page's performance clock in
// fine ticks, the picture goes to a canvas, the speaker to WebAudio and the keys come from the page.
// The program runs on the page's only thread: WaitUntil is the one place it yields to the browser
// (the build suspends and resumes it there), so keys, resizing and painting happen while it waits.
//
// The clock moves only inside WaitUntil (RealtimeCore), as the headless one does: a wait that runs
// out reads its deadline, one that a key ends reads the tick the key goes in at, and the program's
// own work between waits takes no time on it. The page hands over its raw key events as they come
// (guess_web_key); the window's rules (WindowKeys) make presses of them, stamped with the real
// clock, and the core gives each the tick it goes in at, as in the window. Deadlines are absolute,
// so a late wake-up is caught up by the waits that follow, and a game is the same as
// guess-game-replay's run of the same keys at the same ticks from the same time of day.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/realtime_core.h"
#include "platform/platform.h"
#include "platform/picture/picture_view.h"
#include "platform/picture/text_cursor.h"
#include "platform/realtime/window_keys.h"
#include "platform/records/recording.h"

namespace guess::web {

// The page's device hooks on the shared real-time core: its clock, a wait that yields to the
// browser, the canvas, WebAudio and its raw key events; and the page's own playback of a recording.
class WebPlatform : public RealtimeCore {
 public:
  struct Options {
    std::int64_t clockHundredths = 0;  // the time of day at tick 0
    // Records for the browser test: the event log and the screen at every pause, line read and
    // the end. (The game's recording is always kept.)
    bool recording = false;
    // A recorded game to play back (its clock is clockHundredths): its keys go in at their ticks
    // and the page's are not taken.
    const Recording* playback = nullptr;
  };
  explicit WebPlatform(const Options& options);
  ~WebPlatform() override;

  Tick Now() override { return playback_ ? playbackNow_ : RealtimeCore::Now(); }
  bool WaitUntil(Tick deadline, bool wakeOnPress) override;

  // After the run: the sounds the log still holds back.
  void Finish() { FlushEvents(); }

 private:
  // Hooks of the core.
  void Sound(Tick start, std::span<const Tone> tones) override;
  std::int64_t RealNanos() override;
  std::optional<std::int64_t> WhileWaiting(std::int64_t nanos) override;
  void SleepUntil(std::unique_lock<std::mutex>& lock, std::int64_t nanos) override;
  void LookAtKeys(Look look) override;

  // A press the rules made of the page's keys, as it comes.
  void KeyArrives(KeyPress key);
  // Hands the thread to the browser until `nanos` (negative: until news), with the core's lock
  // let go so that the page's keys can come in.
  void Yield(std::int64_t nanos);
  bool PlaybackWait(Tick deadline, bool wakeOnPress);
  // Yields to the page until the real clock reaches `tick`, then moves the game's clock there.
  void RunUntil(Tick tick);

  // The picture: uploaded at most once a frame, shown again when the room for it or the cursor
  // changes. Gives the moment (nanoseconds) it wants to be called again, if any.
  std::optional<std::int64_t> ShowIfDue(std::int64_t nanos, bool force);

  const bool recording_;
  const Recording* const playback_;
  std::size_t nextPress_ = 0;  // of the playback
  Tick playbackNow_ = 0;
  std::int64_t lastYield_ = 0;
  WindowKeys windowKeys_;

  PictureView view_;
  // The rows going to the page, RGBA: grown without clearing, as each row is written whole.
  std::unique_ptr<std::uint8_t[]> rgba_;
  std::size_t rgbaCapacity_ = 0;
  const Framebuffer* uploadedFrom_ = nullptr;
  int uploadedWidth_ = 0;  // the size last uploaded, which the page's canvas has
  int uploadedHeight_ = 0;
  std::uint64_t uploadedVersion_ = 0;
  std::optional<std::int64_t> lastUpload_;
  int viewportWidth_ = 0;
  int viewportHeight_ = 0;
  std::optional<CursorBar> shownCursor_;
  std::int64_t shownBlinkStart_ = 0;
  bool readingSeen_ = false;
  std::int64_t blinkStart_ = 0;  // nanoseconds: when the line read began, or the last key
  bool shownOnce_ = false;
};

}  // namespace guess::web
