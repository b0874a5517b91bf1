// The headless clock jumps from deadline to deadline and the framebuffer only changes between
// jumps, so every frame whose moment a jump passes shows the framebuffer as it stood before it.
// The sound follows the frames, rendered from the synth once the clock has passed it.
#include "platform/video/run_video.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/realtime/realtime.h"
#include "platform/sound/tone_synth.h"
#include "platform/video/video_clock.h"

namespace guess::video {
namespace {

constexpr std::size_t kBlockSamples = 1 << 14;

}  // namespace

VideoRecorder::VideoRecorder(HeadlessPlatform& platform, const VideoOptions& options, std::unique_ptr<FrameWriter> writer)
    : platform_(platform),
      writer_(std::move(writer)),
      // As the window shows it by default: sharp, 4:3; a GIF in colour numbers, nearest only.
      view_(ViewOptions{.nearest = options.format == VideoFormat::Gif}),
      size_{options.width, options.height},
      endFrame_(options.maxSeconds * kFramesPerSecond),
      block_(kBlockSamples) {
  if (!writer_->error().empty()) return;  // nothing to record into
  platform_.SetFrameSink([this](Tick from, Tick to) { ShowStretch(from, to); });
  platform_.SetNoteSink([this](Tick tick, const GameEvent& event) { Noted(tick, event); });
}

void VideoRecorder::Noted(Tick tick, const GameEvent& event) {
  // So that no run renders for a day; the game itself still waits out its pause.
  if (event.kind == GameEvent::Kind::Pause && event.number >= kEndlessPauseSeconds)
    endFrame_ = std::min(endFrame_, FirstFrameFrom(tick) + kEndlessPauseFrames);
}

void VideoRecorder::ShowStretch(Tick from, Tick to) {
  if (finished_) return;
  nextFrame_ = std::max(nextFrame_, std::min(FirstFrameFrom(from), endFrame_));
  const std::int64_t last = std::min(FirstFrameFrom(to), endFrame_);
  const std::int64_t heard = SampleAtTick(to);  // every sound that starts before `to` is known
  const Framebuffer* framebuffer = platform_.framebuffer();
  const Framebuffer& shown = framebuffer ? *framebuffer : black_;
  if (shown.readingLine && !readingSeen_) lineStart_ = from;
  readingSeen_ = shown.readingLine;
  for (; nextFrame_ < last; ++nextFrame_) {
    AddFrame(shown, nextFrame_);
    SoundUntil(std::min(heard, (nextFrame_ + 1) * kSamplesPerFrame));
  }
}

void VideoRecorder::AddFrame(const Framebuffer& shown, std::int64_t frame) {
  const std::int64_t blinkStart = NanosAtTick(std::max(lineStart_, platform_.lastPressTick()));
  const std::optional<CursorBar> cursor =
      ShowTextCursor(shown, std::chrono::nanoseconds(FrameNanos(frame) - blinkStart)).bar;
  if (shownAny_ && &shown == shownFrom_ && shown.version == shownVersion_ && cursor == shownCursor_) {
    writer_->AddFrame({}, {}, shown.palette);
    return;
  }
  Write(shown, cursor);
  shownAny_ = true;
  shownFrom_ = &shown;
  shownVersion_ = shown.version;
  shownCursor_ = cursor;
}

void VideoRecorder::Write(const Framebuffer& shown, const std::optional<CursorBar>& cursor) {
  view_.Look(shown, size_, cursor);
  if (writer_->inColourNumbers()) {
    writer_->AddFrame(view_.changedOutputRows(), [this](int y, std::span<std::uint8_t> out) { view_.MakeRowColours(y, out); },
                     shown.palette);
  } else {
    writer_->AddFrame(view_.changedOutputRows(), [this](int y, std::span<std::uint8_t> out) { view_.MakeRowRgb(y, out); },
                     shown.palette);
  }
}

void VideoRecorder::SoundUntil(std::int64_t sample) {
  if (!writer_->hasSound()) return;
  while (soundSent_ < sample) {
    const auto count = std::size_t(std::min<std::int64_t>(std::int64_t(block_.size()), sample - soundSent_));
    const std::span<std::int16_t> block(block_.data(), count);
    platform_.synth().Render(soundSent_, block);
    writer_->AddSamples(block);
    soundSent_ += std::int64_t(count);
  }
}

std::vector<std::string> VideoRecorder::Finish() {
  if (!finished_) {
    finished_ = true;
    platform_.SetFrameSink({});
    platform_.SetNoteSink({});
    if (writer_->error().empty()) {
      // A run that ended at once still gets its one picture.
      if (nextFrame_ == 0) {
        shownAny_ = false;
        Write(black_, std::nullopt);
        nextFrame_ = 1;
      }
      SoundUntil(nextFrame_ * kSamplesPerFrame);
    }
    writer_->Finish();
  }
  if (writer_->error().empty()) return {};
  return {writer_->error()};
}

}  // namespace guess::video
