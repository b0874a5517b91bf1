// A WebM video with libvpx, libopus and libmatroska, without FFmpeg: frames at 60 a
// second in VP9 and the 48 kHz mono sound in Opus. Only the program that makes WebM links it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/video/frame_writer.h"
#include "platform/video/video_options.h"

namespace guess::video {

// The slot of VP9's reference frames that holds a shown frame of profile 0 once it is decoded
// (from its uncompressed header: a key frame fills them all), or -1 when there is none to name.
int ShownFrameSlot(std::span<const std::uint8_t> frame);

class WebmWriter final : public FrameWriter {
 public:
  // Opens the file and its encoders; when that fails, error() says why and the other calls do
  // nothing. `width` and `height` are even.
  WebmWriter(const std::string& path, int width, int height);
  ~WebmWriter() override;
  WebmWriter(const WebmWriter&) = delete;
  WebmWriter& operator=(const WebmWriter&) = delete;

  void AddFrame(std::span<const std::uint8_t> changed, const RowSource& rows, const std::array<std::uint32_t, 16>& palette) override;
  void AddSamples(std::span<const std::int16_t> samples) override;
  bool Finish() override;

  bool hasSound() const override { return true; }
  bool inColourNumbers() const override { return false; }
  const std::string& error() const override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The writer for the options' file and size (a WebM whatever its name).
std::unique_ptr<FrameWriter> OpenWebmWriter(const VideoOptions& options);

}  // namespace guess::video
