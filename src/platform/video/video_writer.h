// A video file through FFmpeg's libraries: frames at 60 a second and the 48 kHz mono sound, as
// .mp4 (H.264 and AAC), .webm (VP9 and Opus) or .gif (the framebuffer's colour numbers and its
// palette, no sound). The caller hands over pictures row by row and only the rows that changed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/video_options.h"

namespace guess::video {

class VideoWriter {
 public:
  // Opens the file and its encoders; when that fails, error() says why and the other calls do
  // nothing. `width` and `height` are even.
  VideoWriter(const std::string& path, VideoFormat format, int width, int height);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Writes output row y of the picture into `out`: RGB triples (mp4, webm) or colour numbers of
  // the frame's palette (gif, inColourNumbers()).
  using RowSource = std::function<void(int y, std::span<std::uint8_t> out)>;
  // Appends one frame: the last frame's picture with the rows marked in `changed` (one entry a row)
  // taken from `rows`, whose colour numbers mean the colours of `palette`; an empty `changed`
  // repeats the last picture.
  void AddFrame(std::span<const std::uint8_t> changed, const RowSource& rows, const std::array<std::uint32_t, 16>& palette);
  // Appends sound, 16-bit mono at 48000 Hz from sample 0 on (a gif drops it).
  void AddSamples(std::span<const std::int16_t> samples);
  // Ends the streams and closes the file. Gives false when anything failed (see error()).
  bool Finish();

  bool hasSound() const;
  bool inColourNumbers() const;
  const std::string& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace guess::video
