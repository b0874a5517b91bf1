// The raster: a surface of colour numbers (one byte a pixel) and the free functions that paint
// into it. They know nothing of modes, viewports or world windows; the display maps its
// coordinates, checks its limits and hands them screen pixels. Each clips to the surface's one
// clip rectangle, or says that its caller must.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace guess {

struct Pixel {
  int x = 0;
  int y = 0;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

// How PutBlock combines a stored pixel with the one on the surface.
enum class BlockAction : int { Or = 0, And = 1, InvertedCopy = 2, Copy = 3, Xor = 4 };

// An inclusive rectangle of pixels.
struct ClipRect {
  int left = 0, top = 0, right = -1, bottom = -1;
  constexpr bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

// A view onto width x height pixels, row after row, and the rectangle drawing is limited to. The
// clip rectangle always lies on the surface (it may be empty).
class Surface {
 public:
  // `pixels` holds at least width x height bytes; the clip rectangle is the whole surface.
  Surface(std::span<std::uint8_t> pixels, int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  const ClipRect& clip() const { return clip_; }
  // Limits drawing to the part of `rect` that lies on the surface.
  void SetClip(ClipRect rect);

  std::uint8_t* Row(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
  const std::uint8_t* Row(int y) const { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
  std::uint8_t At(int x, int y) const { return Row(y)[x]; }

 private:
  std::span<std::uint8_t> pixels_;
  int width_;
  int height_;
  ClipRect clip_;
};

// What a raster function wrote: the pixel count (the drawing cost is counted from it) and the
// first and last rows it wrote in; top > bottom when it wrote nothing.
struct Written {
  std::int64_t pixels = 0;
  int top = 0;
  int bottom = -1;
  bool empty() const { return pixels == 0; }
  friend bool operator==(const Written&, const Written&) = default;
};

// Scratch storage for FloodFill, kept by its caller to spare an allocation a fill.
struct FillScratch {
  std::vector<std::uint8_t> visited;
  std::vector<Pixel> stack;
};

namespace raster {

// Integer Bresenham from the left end (the top one for a vertical line): either order of the
// ends sets the same max(|dx|, |dy|) + 1 pixels, ends included.
Written Line(Surface& surface, Pixel from, Pixel to, std::uint8_t colour);
// Integer midpoint ellipse of radii rx, ry >= 0 about `centre`: a closed ring through its four
// extreme pixels, each pixel set once; a radius of 0 gives a line or a single point.
Written Ellipse(Surface& surface, Pixel centre, int rx, int ry, std::uint8_t colour);
// The filled rectangle between two corners given in any order, both included.
Written Box(Surface& surface, Pixel corner1, Pixel corner2, std::uint8_t colour);
// 4-connected span fill from `start` over every pixel it reaches without crossing `border`:
// nothing when `start` is outside the clip rectangle or has the border colour.
Written FloodFill(Surface& surface, Pixel start, std::uint8_t fill, std::uint8_t border, FillScratch& scratch);

// Words a block of width x height pixels takes: word 0 the width, word 1 the height, then each
// row from a new word, four 4-bit pixels a word, the leftmost in the top bits (2 for an empty one).
std::size_t BlockWords(int width, int height);
// Copies the width x height pixels from `topLeft` into `block` (BlockWords of them); bits past a
// row's last pixel are 0. Callers must do clipping: the rectangle lies on the surface.
void GetBlock(const Surface& surface, Pixel topLeft, int width, int height, std::span<std::int16_t> block);
// Combines a block with the pixels from `topLeft` on; every result is kept to `mask` (the mode's
// highest colour). Callers must do clipping: the block lies on the surface and `block` holds
// all of its words.
Written PutBlock(Surface& surface, Pixel topLeft, std::span<const std::int16_t> block, BlockAction action,
                 std::uint8_t mask);

}  // namespace raster
}  // namespace guess
