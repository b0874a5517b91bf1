// One view of the framebuffer on an output (the window, the page's canvas, a video frame): where
// the picture goes and how it is scaled (PlacePicture), how each output pixel samples the frame
// (SampleTaps), where the cursor bar goes, and what changed since the view last looked, from the
// framebuffer's row versions. An output with a GPU takes the changed frame rows and scales them
// itself; the others have the view make their changed output rows here, with the same taps and
// weights a GPU uses, so every output shows the same picture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/picture/frame_convert.h"
#include "platform/picture/picture_geometry.h"
#include "platform/picture/text_cursor.h"

namespace guess {

struct ViewOptions {
  Scaling scaling = Scaling::Sharp;
  Aspect aspect = Aspect::FourByThree;
  int maxTexture = 0;  // the most pixels a side of the upscaled frame (0: no limit)
  // The nearest frame pixel only, whatever the scaling: for outputs in colour numbers.
  bool nearest = false;
  // The view makes the output rows itself (MakeRow*); without, it only places and tracks.
  bool software = true;
  // Look leaves the frame rows' filtering to BlendRows, which the caller may spread over threads.
  bool deferBlend = false;
};

// Where a cursor bar `frameBar` (frame pixels) of a `source`-sized frame goes over `picture`
// (output pixels): its corners scaled as the picture is, never under a pixel, kept inside it.
std::optional<Rect> BarOnPicture(const Rect& picture, Size source, const Rect& frameBar);

class PictureView {
 public:
  PictureView() = default;
  explicit PictureView(ViewOptions options) : options_(options) {}

  // Takes what changed in `frame` since the last look and places it on an output of `output`
  // pixels, with `cursor` (in frame pixels) over it. The MakeRow calls read `frame`, so it must
  // stand as it is until the next look.
  void Look(const Framebuffer& frame, Size output, const std::optional<CursorBar>& cursor);
  // With deferBlend: filters the frame rows in [first, end) that the last look took, before any
  // MakeRow; calls for ranges that do not overlap may run at once.
  void BlendRows(int first, int end);
  // The next look takes the whole frame again, as if it were the first.
  void Forget() { looked_ = false; }

  // Where a frame of the last look's size would go on another output, for an output that places
  // the picture on its own between looks.
  Placement PlaceOn(Size output) const;
  Placement PlaceOn(Size output, Size source) const;

  Size output() const { return output_; }
  Size source() const { return source_; }
  const Placement& placement() const { return placement_; }
  bool smooth() const { return smooth_; }
  // The frame rows that changed at the last look: all of them for a first look, another frame, a
  // new size, mode or palette.
  const RowSet& changedFrameRows() const { return frameRows_; }
  // The cursor bar in output pixels, within the picture.
  const std::optional<Rect>& bar() const { return bar_; }
  // For each output row, whether it differs from the last look's: the rows that read changed frame
  // rows and those the bar covered or covers; every row when the placement changed.
  const std::vector<std::uint8_t>& changedOutputRows() const { return outputRows_; }
  bool placedAfresh() const { return placedAfresh_; }
  // Whether every output pixel is one frame pixel, its colour kept.
  bool keepsColours() const;

  // Output row y, the whole width: the letterbox black, the picture, the bar over it. `out` holds
  // output().w pixels: 0xAARRGGBB, R G B bytes, or colour numbers (the bar in its colour number).
  void MakeRowArgb(int y, std::span<std::uint32_t> out) const;
  void MakeRowRgb(int y, std::span<std::uint8_t> out) const;
  void MakeRowColours(int y, std::span<std::uint8_t> out) const;

 private:
  template <typename Pixel, typename Put>
  void MakeRow(int y, Pixel* out, std::size_t count, Put put) const;
  void Blend(int frameRow);
  void MarkBar(const std::optional<Rect>& bar);

  ViewOptions options_;
  bool looked_ = false;
  const Framebuffer* frame_ = nullptr;
  std::uint64_t version_ = 0;
  int mode_ = 0;
  std::array<std::uint32_t, 16> palette_{};
  Size output_;
  Size source_;
  Placement placement_;
  bool smooth_ = true;
  bool placedAfresh_ = true;
  std::vector<SampleTap> columns_;  // for each picture column
  std::vector<SampleTap> rows_;     // for each picture row
  // Each frame row filtered across, picture.w RGB triples in 1/256 (smooth, in software).
  std::vector<std::uint16_t> blended_;
  RowSet frameRows_;
  std::optional<Rect> bar_;
  CursorBar barColour_;
  std::vector<std::uint8_t> outputRows_;
};

// A screenshot as the player sees the picture: 4:3 (or the frame's shape, for square pixels) made
// the sharp way, `multiple` times the frame's width. Where every pixel is one frame pixel it holds
// the frame's colour numbers (`indexed`, a frame of the picture's size); else R G B triples.
struct ShotPicture {
  Size size;
  std::optional<Framebuffer> indexed;
  std::vector<std::uint8_t> rgb;
};
ShotPicture MakeShotPicture(const Framebuffer& frame, Aspect aspect, int multiple);

}  // namespace guess
