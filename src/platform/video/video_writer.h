// A video file through FFmpeg's libraries: frames at 60 a second and the 48 kHz mono sound, as
// .mp4 (H.264 and AAC) or .gif (the framebuffer's colour numbers and its palette, no sound). WebM
// has a writer of its own (webm_writer.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/video/frame_writer.h"
#include "platform/video/video_options.h"

namespace guess::video {

class VideoWriter final : public FrameWriter {
 public:
  // Opens the file and its encoders; when that fails, error() says why and the other calls do
  // nothing. `width` and `height` are even.
  VideoWriter(const std::string& path, VideoFormat format, int width, int height);
  ~VideoWriter() override;
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  void AddFrame(std::span<const std::uint8_t> changed, const RowSource& rows, const std::array<std::uint32_t, 16>& palette) override;
  void AddSamples(std::span<const std::int16_t> samples) override;
  bool Finish() override;

  bool hasSound() const override;
  bool inColourNumbers() const override;
  const std::string& error() const override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The writer for the options' file and size.
std::unique_ptr<FrameWriter> OpenVideoWriter(const VideoOptions& options);

}  // namespace guess::video
