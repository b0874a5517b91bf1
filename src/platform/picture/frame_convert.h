// Turning the emulated display memory into the 32-bit pixels a window or a canvas uploads, how a
// scaled picture samples it, and handing frames from the game to the window, a row at a time so
// only what changed is touched.
// Kept free of any window library so the benchmarks time the very code the window runs.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/picture/picture_geometry.h"

namespace guess {

// Rows of a frame, by number from the top.
using RowSet = std::bitset<kMaxHeight>;

inline RowSet AllRows() { return RowSet().set(); }

// Calls visit(first, end) for each run of consecutive rows of `rows` below `height`.
template <typename Visit>
void ForEachRowRun(const RowSet& rows, int height, Visit visit) {
  const int end = std::min(height, kMaxHeight);
  for (int y = 0; y < end; ++y) {
    if (!rows[std::size_t(y)]) continue;
    int last = y + 1;
    while (last < end && rows[std::size_t(last)]) ++last;
    visit(y, last);
    y = last;
  }
}

// Writes width × height pixels, row by row, as 0xAARRGGBB with full alpha. `out` must hold at
// least that many; nothing is written past them.
void FrameToArgb(const Framebuffer& framebuffer, std::span<std::uint32_t> out);
// The same as the bytes R, G, B, A of each pixel, as a canvas takes them.
void FrameToRgba(const Framebuffer& framebuffer, std::span<std::uint8_t> out);
// Frame rows [firstRow, endRow) alone, the first of them at the start of `out`.
void RowsToRgba(const Framebuffer& framebuffer, int firstRow, int endRow, std::span<std::uint8_t> out);

// Writes frame rows [firstRow, endRow) upscaled by whole factors (each pixel factors.x wide, each
// row factors.y high) as 0xAARRGGBB into `out`, whose first pixel is the top left of firstRow's
// block and whose rows are `pitch` pixels apart. Rows outside the frame are left alone.
void UpscaleRowsToArgb(const Framebuffer& framebuffer, Factors factors, int firstRow, int endRow,
                       std::uint32_t* out, std::size_t pitch);

// How picture pixel `o` along one axis samples the frame: frame pixels `a` and `b`, b's weight in
// 1/256. SampleTaps gives one for each of `pictureLength` pixels, each sampled at its centre from
// the frame upscaled by `factor`, between the two nearest texels with the edges clamped (linear
// filtering, as a GPU samples), or from the nearest texel when not `smooth`.
struct SampleTap {
  int a = 0;
  int b = 0;
  int weight = 0;
};
std::vector<SampleTap> SampleTaps(int sourceLength, int factor, int pictureLength, bool smooth);

// Makes `copy` equal to `frame`, copying only the rows that differ, and gives the rows that
// changed on the screen: every row when the mode, size or palette changed.
RowSet CopyChangedRows(const Framebuffer& frame, Framebuffer& copy);

// Makes `copy` equal to `frame` where only `rows` (every row, if the size changed) can differ.
void CopyRows(const Framebuffer& frame, const RowSet& rows, Framebuffer& copy);

}  // namespace guess
