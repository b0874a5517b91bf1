// Records a headless run as a video: 60 frames for each second of the virtual clock, each the
// screen as the window would show it at that moment (the cursor blinking while a line is read),
// with the speaker's sound, until the run ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/picture/text_cursor.h"
#include "platform/picture/picture_view.h"
#include "platform/video/frame_writer.h"
#include "platform/video/video_clock.h"
#include "platform/video/video_options.h"

namespace guess::video {

// The pause after a win lasts 99999 seconds; a video shows its first ten (a key may end it sooner).
inline constexpr std::int64_t kEndlessPauseSeconds = 99999;
inline constexpr std::int64_t kEndlessPauseFrames = 10 * kFramesPerSecond;

// Attaches itself to the platform's frame and note sinks before the run starts, so it must outlive
// the run. A file that cannot be written never stops the run: the problem is kept and reported by
// Finish. The writer is the one for the options' file, opened on it.
class VideoRecorder {
 public:
  VideoRecorder(HeadlessPlatform& platform, const VideoOptions& options, std::unique_ptr<FrameWriter> writer);
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // After the run: the rest of the sound, and the file closed. Gives the problem met, if any.
  std::vector<std::string> Finish();

 private:
  void ShowStretch(Tick from, Tick to);
  void AddFrame(const Framebuffer& shown, std::int64_t frame);
  void Write(const Framebuffer& shown, const std::optional<CursorBar>& cursor);
  void Noted(Tick tick, const GameEvent& event);
  void SoundUntil(std::int64_t sample);

  HeadlessPlatform& platform_;
  std::unique_ptr<FrameWriter> writer_;
  PictureView view_;
  Size size_;
  // The blink starts with the line read, as the window sees it: at the first wait while it is on.
  bool readingSeen_ = false;
  Tick lineStart_ = 0;
  std::int64_t nextFrame_ = 0;
  std::int64_t endFrame_;  // the first frame not shown
  std::int64_t soundSent_ = 0;
  // What the last frame showed, so an unchanged frame costs nothing here.
  const Framebuffer* shownFrom_ = nullptr;
  std::uint64_t shownVersion_ = 0;
  std::optional<CursorBar> shownCursor_;
  bool shownAny_ = false;
  Framebuffer black_;  // until the display attaches its framebuffer
  std::vector<std::int16_t> block_;
  bool finished_ = false;
};

}  // namespace guess::video
