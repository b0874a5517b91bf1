// The framebuffer as the window shows it, in software, for a video of a fixed size: the 4:3 picture
// centred and letterboxed in black (FitPicture, as the window), either sharp and smooth (a
// whole-number nearest-neighbour upscale by UpscaleFactors, then a bilinear fit, sampled as the
// window's SampleTaps) or nearest-neighbour only, in colour numbers, for a palette video. The cursor
// bar goes over the fitted picture, as in the window.
//
// Only what changed is redone: the scaler keeps the last framebuffer it saw and compares it row by
// row, keeps the filtered source rows, and says which output rows differ from the last picture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/picture/frame_convert.h"
#include "platform/framebuffer.h"
#include "platform/picture/picture_geometry.h"
#include "platform/picture/text_cursor.h"

namespace guess::video {

class PictureScaler {
 public:
  enum class Filter {
    Smooth,   // RGB triples
    Nearest,  // colour numbers of kStandardPalette, one byte a pixel
  };
  PictureScaler(int width, int height, Filter filter);

  // Brings the picture up to `frame` and `cursor`; gives, for each output row, whether it changed
  // (every row at the first call).
  const std::vector<std::uint8_t>& Update(const Framebuffer& frame, const std::optional<CursorBar>& cursor);
  // Output row y as it now stands: width × 3 bytes (Smooth) or width bytes (Nearest).
  void Row(int y, std::span<std::uint8_t> out) const;

  int width() const { return width_; }
  int height() const { return height_; }
  Filter filter() const { return filter_; }
  Rect picture() const { return picture_; }
  int bytesPerPixel() const { return filter_ == Filter::Smooth ? 3 : 1; }

 private:
  void Fit(int sourceWidth, int sourceHeight);
  void Blend(int sourceRow);
  std::optional<Rect> BarRect(const std::optional<CursorBar>& cursor) const;
  void MarkRows(const std::optional<Rect>& bar);

  int width_;
  int height_;
  Filter filter_;
  Rect picture_;
  int sourceWidth_ = -1;
  int sourceHeight_ = -1;
  std::vector<SampleTap> columns_;  // for each picture column
  std::vector<SampleTap> rows_;     // for each picture row
  // The last framebuffer seen, and its colours: RGB for Smooth, palette positions for Nearest.
  std::vector<std::uint8_t> source_;
  std::array<std::uint32_t, 16> palette_{};
  std::array<std::uint8_t, 16> indices_{};
  // Smooth: each source row filtered across, picture.w RGB triples scaled by 256.
  std::vector<std::uint16_t> blended_;
  std::vector<std::uint8_t> sourceChanged_;
  std::optional<Rect> bar_;
  std::uint32_t barRgb_ = 0;
  std::uint8_t barIndex_ = 0;
  std::vector<std::uint8_t> changed_;
  bool first_ = true;
};

// The position in kStandardPalette of the colour nearest to `rgb` (the colour itself, for every
// colour the display uses).
std::uint8_t StandardColourIndex(std::uint32_t rgb);

}  // namespace guess::video
