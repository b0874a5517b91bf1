// What the recorder hands a video file: pictures row by row, only the rows that changed, and the
// sound. Each kind of file has its own writer (FFmpeg's for mp4 and gif, libvpx and libopus for
// webm), each in the program that makes that kind.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace guess::video {

class FrameWriter {
 public:
  virtual ~FrameWriter() = default;

  // Writes output row y of the picture into `out`: RGB triples, or colour numbers of the frame's
  // palette where inColourNumbers().
  using RowSource = std::function<void(int y, std::span<std::uint8_t> out)>;
  // Appends one frame: the last frame's picture with the rows marked in `changed` (one entry a row)
  // taken from `rows`, whose colour numbers mean the colours of `palette`; an empty `changed`
  // repeats the last picture.
  virtual void AddFrame(std::span<const std::uint8_t> changed, const RowSource& rows, const std::array<std::uint32_t, 16>& palette) = 0;
  // Appends sound, 16-bit mono at 48000 Hz from sample 0 on (a file without sound drops it).
  virtual void AddSamples(std::span<const std::int16_t> samples) = 0;
  // Ends the streams and closes the file. Gives false when anything failed (see error()).
  virtual bool Finish() = 0;

  virtual bool hasSound() const = 0;
  virtual bool inColourNumbers() const = 0;
  // Empty until something failed; then the file's name and why. A writer that failed to open does
  // nothing more.
  virtual const std::string& error() const = 0;
};

}  // namespace guess::video
