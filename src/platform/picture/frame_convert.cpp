// One table lookup a pixel: the palette with its alpha already in, so the loops do nothing else.
// Upscaled rows are written once and the copies of a row taken from the first.
#include "platform/picture/frame_convert.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace guess {
namespace {

// Built once for each conversion, so a palette change shows at the next one. Palette entries hold
// red, green and blue in their low 24 bits; the top byte is set to opaque.
std::array<std::uint32_t, 16> ArgbPalette(const Framebuffer& framebuffer) {
  std::array<std::uint32_t, 16> argb{};
  for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | framebuffer.palette[i];
  return argb;
}

// Copies the listed fields but not the pixels, which each caller handles itself. It overwrites the
// version, palette and size, so comparisons with the old copy must be made before it.
void CopyFields(const Framebuffer& frame, Framebuffer& copy) {
  copy.mode = frame.mode;
  copy.colours = frame.colours;
  copy.width = frame.width;
  copy.height = frame.height;
  copy.palette = frame.palette;
  copy.version = frame.version;
  copy.rowVersions = frame.rowVersions;
  copy.cursorRow = frame.cursorRow;
  copy.cursorColumn = frame.cursorColumn;
  copy.cursorColour = frame.cursorColour;
  copy.readingLine = frame.readingLine;
}

// The pixel counts are compared as well as the sizes, so that row copies stay inside both buffers.
bool SameShape(const Framebuffer& a, const Framebuffer& b) {
  return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size();
}

// The smallest of the picture's size, the pixels really held and the room in the output, so
// neither buffer is overrun. A negative width or height counts as 0.
std::size_t PixelCount(const Framebuffer& framebuffer, std::size_t room) {
  return std::min({std::size_t(std::max(framebuffer.width, 0)) * std::size_t(std::max(framebuffer.height, 0)),
                   framebuffer.pixels.size(), room});
}

// Counts whole rows only: 10 pixels at width 4 give 2 rows. The kMaxHeight cap limits the row
// numbers used to index row sets and rowVersions.
int RowsHeld(const Framebuffer& frame) {
  const std::size_t width = std::size_t(std::max(frame.width, 0));
  return std::min({frame.height, kMaxHeight, width > 0 ? int(frame.pixels.size() / width) : 0});
}

}  // namespace

void FrameToArgb(const Framebuffer& framebuffer, std::span<std::uint32_t> out) {
  const std::array<std::uint32_t, 16> argb = ArgbPalette(framebuffer);
  const std::size_t count = PixelCount(framebuffer, out.size());
  const std::uint8_t* pixels = framebuffer.pixels.data();
  std::uint32_t* target = out.data();
  // The mask keeps the index within the 16 palette entries, whatever the pixel's upper bits hold.
  for (std::size_t i = 0; i < count; ++i) target[i] = argb[pixels[i] & 15];
}

namespace {

// Writes bytes in the order red, green, blue, alpha, so the result does not depend on the
// machine's byte order. The caller makes sure that `first` and `count` stay within the pixels;
// only the output's room is checked here.
void PixelsToRgba(const Framebuffer& framebuffer, std::size_t first, std::size_t count, std::span<std::uint8_t> out) {
  std::array<std::array<std::uint8_t, 4>, 16> rgba{};
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const std::uint32_t rgb = framebuffer.palette[i];
    rgba[i] = {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 0xFF};
  }
  count = std::min(count, out.size() / 4);
  const std::uint8_t* pixels = framebuffer.pixels.data() + first;
  std::uint8_t* target = out.data();
  for (std::size_t i = 0; i < count; ++i) std::memcpy(target + 4 * i, rgba[pixels[i] & 15].data(), 4);
}

}  // namespace

void FrameToRgba(const Framebuffer& framebuffer, std::span<std::uint8_t> out) {
  PixelsToRgba(framebuffer, 0, PixelCount(framebuffer, out.size() / 4), out);
}

// The first row converted lands at the start of `out`, and an empty range leaves `out` untouched.
void RowsToRgba(const Framebuffer& framebuffer, int firstRow, int endRow, std::span<std::uint8_t> out) {
  const std::size_t width = std::size_t(std::max(framebuffer.width, 0));
  const int from = std::max(firstRow, 0);
  const int to = std::min(endRow, RowsHeld(framebuffer));
  if (from >= to) return;
  PixelsToRgba(framebuffer, std::size_t(from) * width, std::size_t(to - from) * width, out);
}

// `out` is where firstRow belongs, and `pitch` counts 32-bit pixels, not bytes. The caller must
// provide room for every scaled row, as no output size is passed in to check against.
void UpscaleRowsToArgb(const Framebuffer& framebuffer, Factors factors, int firstRow, int endRow,
                       std::uint32_t* out, std::size_t pitch) {
  const int width = std::max(framebuffer.width, 0);
  const int rowsHeld = width > 0 ? int(framebuffer.pixels.size() / std::size_t(width)) : 0;
  const int from = std::max(firstRow, 0);
  const int to = std::min({endRow, framebuffer.height, rowsHeld});
  if (from >= to || factors.x < 1 || factors.y < 1) return;
  const std::array<std::uint32_t, 16> argb = ArgbPalette(framebuffer);
  const std::size_t fx = std::size_t(factors.x);
  const std::size_t rowPixels = std::size_t(width) * fx;
  // Rows cut off at the top keep their place: with firstRow -2 and a vertical factor of 3, row 0
  // starts 6 output lines down.
  std::uint32_t* line = out + std::size_t(from - firstRow) * std::size_t(factors.y) * pitch;
  for (int y = from; y < to; ++y) {
    const std::uint8_t* pixels = framebuffer.pixels.data() + std::size_t(y) * std::size_t(width);
    // The three branches give the same kind of result; factors 1 and 2 just avoid a fill call for
    // each pixel.
    if (fx == 1) {
      for (int x = 0; x < width; ++x) line[x] = argb[pixels[x] & 15];
    } else if (fx == 2) {
      for (int x = 0; x < width; ++x) line[2 * x] = line[2 * x + 1] = argb[pixels[x] & 15];
    } else {
      std::uint32_t* target = line;
      for (int x = 0; x < width; ++x, target += fx) std::fill_n(target, fx, argb[pixels[x] & 15]);
    }
    std::uint32_t* copy = line + pitch;
    // Copies only the picture's width, so pixels between it and the pitch stay as they were. The
    // pitch must be at least rowPixels, since memcpy does not allow overlap.
    for (int k = 1; k < factors.y; ++k, copy += pitch) std::memcpy(copy, line, rowPixels * sizeof(std::uint32_t));
    line += std::size_t(factors.y) * pitch;
  }
}

// Gives each output pixel the two source pixels to mix, with the weight of `b` in 256ths. The
// source is first thought of as enlarged by `factor` into texels, so blending happens only where
// source pixels meet. Lengths or factors of 0 or less leave the taps at their defaults.
std::vector<SampleTap> SampleTaps(int sourceLength, int factor, int pictureLength, bool smooth) {
  std::vector<SampleTap> taps(std::size_t(std::max(pictureLength, 0)));
  if (sourceLength <= 0 || factor <= 0 || pictureLength <= 0) return taps;
  const std::int64_t texels = std::int64_t(sourceLength) * factor;
  const std::int64_t m = pictureLength;
  for (std::int64_t o = 0; o < m; ++o) {
    SampleTap& tap = taps[std::size_t(o)];
    if (!smooth) {
      // Takes the texel under the output pixel's centre. Two source pixels at factor 3 make 6
      // texels; for 4 output pixels the texels are 0, 2, 3 and 5, hence source pixels 0, 0, 1 and
      // 1.
      const std::int64_t texel = std::min((2 * o + 1) * texels / (2 * m), texels - 1);
      tap.a = tap.b = int(texel / factor);
      continue;
    }
    // The centre of output pixel o in texels, less half a texel, in 1/256 of a texel.
    const std::int64_t u = (2 * o + 1) * texels * 256 / (2 * m) - 128;
    // Division rounds towards zero, but this needs the floor: for u = -64 it gives -1, where plain
    // division would give 0.
    const std::int64_t below = u >= 0 ? u / 256 : -((-u + 255) / 256);
    // At the edges both neighbours are clamped onto the picture, so the border pixel is used
    // alone.
    const std::int64_t first = std::clamp<std::int64_t>(below, 0, texels - 1);
    const std::int64_t second = std::clamp<std::int64_t>(below + 1, 0, texels - 1);
    tap.a = int(first / factor);
    tap.b = int(second / factor);
    // Two texels of one source pixel need no mixing. With 6 texels from 2 source pixels and 3
    // output pixels, the middle one has u = 640 and below = 2, so it mixes sources 0 and 1 with
    // weight 128, half and half.
    tap.weight = tap.a == tap.b ? 0 : int(u - below * 256);
  }
  return taps;
}

// Brings `copy` up to date and gives the rows whose look changed, so a caller can redraw just
// those.
RowSet CopyChangedRows(const Framebuffer& frame, Framebuffer& copy) {
  // A new palette or mode can alter rows whose pixel values are the same, so the row comparison
  // would miss it. This and the next two values must be taken before CopyFields overwrites the
  // copy.
  const bool whole = !SameShape(frame, copy) || frame.mode != copy.mode || frame.palette != copy.palette;
  // The same framebuffer later on marks the rows it changed since the copy's version; only those
  // are compared (a row written again with the same pixels is no change).
  const bool marked = frame.version >= copy.version;
  const std::uint64_t since = copy.version;
  CopyFields(frame, copy);
  if (whole) {
    copy.pixels = frame.pixels;
    return AllRows();
  }
  RowSet changed;
  const std::size_t width = std::size_t(std::max(frame.width, 0));
  const int rows = RowsHeld(frame);
  for (int y = 0; y < rows; ++y) {
    // When the frame's version is lower than the copy's, the marks say nothing about this copy,
    // and every row is compared.
    if (marked && frame.rowVersions[std::size_t(y)] <= since) continue;
    const std::size_t at = std::size_t(y) * width;
    if (std::memcmp(frame.pixels.data() + at, copy.pixels.data() + at, width) == 0) continue;
    std::memcpy(copy.pixels.data() + at, frame.pixels.data() + at, width);
    changed.set(std::size_t(y));
  }
  return changed;
}

// Copies the given rows without comparing them. Rows left out keep their old pixels although the
// copy takes the new version, so `rows` must name each row that differs, or a later
// CopyChangedRows can pass over it.
void CopyRows(const Framebuffer& frame, const RowSet& rows, Framebuffer& copy) {
  const bool whole = !SameShape(frame, copy);
  CopyFields(frame, copy);
  if (whole) {
    copy.pixels = frame.pixels;
    return;
  }
  const std::size_t width = std::size_t(std::max(frame.width, 0));
  // Neighbouring rows go in one copy: a run with first 3 and end 6 moves rows 3, 4 and 5 together.
  ForEachRowRun(rows, RowsHeld(frame), [&](int first, int end) {
    std::memcpy(copy.pixels.data() + std::size_t(first) * width, frame.pixels.data() + std::size_t(first) * width,
                std::size_t(end - first) * width);
  });
}

}  // namespace guess
