// The raster functions: lines, ellipses, boxes, the flood fill and block copies on a Surface.
// Every pixel rule here decides what the pictures look like, so each is an exact integer walk.
#include "services/raster.h"

#include <algorithm>
#include <cstdlib>

namespace guess {

Surface::Surface(std::span<std::uint8_t> pixels, int width, int height)
    : pixels_(pixels), width_(width), height_(height), clip_{0, 0, width - 1, height - 1} {}

void Surface::SetClip(ClipRect rect) {
  clip_ = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_ - 1),
           std::min(rect.bottom, height_ - 1)};
}

namespace raster {
namespace {

constexpr int kPixelsPerWord = 4;

std::size_t WordsPerRow(int width) { return (std::size_t(width) + kPixelsPerWord - 1) / kPixelsPerWord; }

std::int16_t PackWord(unsigned p0, unsigned p1, unsigned p2, unsigned p3) {
  return std::int16_t(std::uint16_t((p0 & 15u) << 12 | (p1 & 15u) << 8 | (p2 & 15u) << 4 | (p3 & 15u)));
}

// Writes the block's rows through `combine(destination, source)`: a whole word of four pixels at
// a time, then the used pixels of a row's last word.
template <typename Combine>
void PutRows(Surface& surface, Pixel topLeft, int width, int height, const std::int16_t* words, unsigned mask,
             Combine combine) {
  const int wholeWords = width / kPixelsPerWord;
  const int tail = width % kPixelsPerWord;
  const std::size_t rowWords = WordsPerRow(width);
  auto put = [&](std::uint8_t& out, unsigned source) {
    out = std::uint8_t(combine(unsigned(out), source & mask) & mask);
  };
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = surface.Row(topLeft.y + y) + topLeft.x;
    const std::int16_t* in = words + std::size_t(y) * rowWords;
    for (int w = 0; w < wholeWords; ++w, out += kPixelsPerWord) {
      const unsigned word = std::uint16_t(in[w]);
      put(out[0], word >> 12);
      put(out[1], word >> 8);
      put(out[2], word >> 4);
      put(out[3], word);
    }
    if (tail != 0) {
      const unsigned word = std::uint16_t(in[wholeWords]);
      for (int i = 0; i < tail; ++i) put(out[i], word >> (12 - 4 * i));
    }
  }
}

// Walks the line from `from` (its left end, or its top end when vertical) to `to` and hands each
// pixel to plot(x, y): max(|dx|, |dy|) + 1 of them, ends included.
template <typename Plot>
void WalkLine(Pixel from, Pixel to, Plot plot) {
  const int dx = to.x - from.x;
  const int dy = std::abs(to.y - from.y);
  const int stepY = to.y >= from.y ? 1 : -1;
  int x = from.x, y = from.y;
  if (dx >= dy) {
    int error = 2 * dy - dx;
    for (int i = 0; i <= dx; ++i, ++x) {
      plot(x, y);
      if (error > 0) {
        y += stepY;
        error -= 2 * dx;
      }
      error += 2 * dy;
    }
  } else {
    int error = 2 * dx - dy;
    for (int i = 0; i <= dy; ++i, y += stepY) {
      plot(x, y);
      if (error > 0) {
        ++x;
        error -= 2 * dy;
      }
      error += 2 * dx;
    }
  }
}

// Integer midpoint ellipse about (0, 0): one quadrant is walked from (0, ry) to (rx, 0), each step
// to one of the three neighbours towards the axis, so the ring has no gaps, and each pixel is
// handed to plot(x, y) with its mirror images, every one of them once.
template <typename Plot>
void WalkEllipse(int rx, int ry, Plot plot) {
  auto plotFour = [&](int x, int y) {
    plot(x, y);
    if (x != 0) plot(-x, y);
    if (y != 0) {
      plot(x, -y);
      if (x != 0) plot(-x, -y);
    }
  };
  const std::int64_t a2 = std::int64_t(rx) * rx;
  const std::int64_t b2 = std::int64_t(ry) * ry;
  int x = 0, y = ry;
  for (;;) {
    plotFour(x, y);
    if (x == rx && y == 0) break;
    if (x == rx) {
      --y;
    } else if (y == 0) {
      ++x;
    } else if (b2 * x < a2 * y) {
      // Flat part: x always advances; y follows when the midpoint below lies outside the curve.
      // Four times F(x + 1, y - 1/2), grouped so that 16-bit radii cannot overflow.
      const std::int64_t f = 4 * b2 * (std::int64_t(x + 1) * (x + 1) - a2) + a2 * (2 * std::int64_t(y) - 1) * (2 * y - 1);
      ++x;
      if (f > 0) --y;
    } else {
      // Steep part: y always goes down; x follows when the midpoint lies inside the curve.
      const std::int64_t f = 4 * a2 * (std::int64_t(y - 1) * (y - 1) - b2) + b2 * (2 * std::int64_t(x) + 1) * (2 * x + 1);
      --y;
      if (f < 0) ++x;
    }
  }
}

}  // namespace

// Both orders of the ends walk the same way, so a line and its reverse set the same pixels.
Written Line(Surface& surface, Pixel from, Pixel to, std::uint8_t colour) {
  if (to.x < from.x || (to.x == from.x && to.y < from.y)) std::swap(from, to);
  const ClipRect clip = surface.clip();
  // A line stays within the box of its ends: one wholly beside the clip rectangle sets nothing.
  if (to.x < clip.left || from.x > clip.right || std::max(from.y, to.y) < clip.top ||
      std::min(from.y, to.y) > clip.bottom) {
    return {};
  }
  std::uint8_t* const pixels = surface.Row(0);
  const std::ptrdiff_t width = surface.width();
  // With both ends inside, so is every pixel between them.
  if (clip.Contains(from.x, from.y) && clip.Contains(to.x, to.y)) {
    WalkLine(from, to, [&](int x, int y) { pixels[y * width + x] = colour; });
    return {std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)) + 1, std::min(from.y, to.y),
            std::max(from.y, to.y)};
  }
  std::int64_t written = 0;
  int firstY = 0, lastY = 0;  // y moves one way only, so these bound the rows written
  WalkLine(from, to, [&](int x, int y) {
    if (clip.Contains(x, y)) {
      pixels[y * width + x] = colour;
      if (written++ == 0) firstY = y;
      lastY = y;
    }
  });
  if (written == 0) return {};
  return {written, std::min(firstY, lastY), std::max(firstY, lastY)};
}

Written Ellipse(Surface& surface, Pixel centre, int rx, int ry, std::uint8_t colour) {
  const ClipRect clip = surface.clip();
  std::uint8_t* const pixels = surface.Row(0);
  const std::ptrdiff_t width = surface.width();
  // A ring wholly inside needs no pixel tested.
  if (clip.Contains(centre.x - rx, centre.y - ry) && clip.Contains(centre.x + rx, centre.y + ry)) {
    std::uint8_t* const middle = pixels + centre.y * width + centre.x;
    std::int64_t written = 0;
    WalkEllipse(rx, ry, [&](int x, int y) {
      middle[y * width + x] = colour;
      ++written;
    });
    return {written, centre.y - ry, centre.y + ry};
  }
  Written written;
  WalkEllipse(rx, ry, [&](int x, int y) {
    const int px = centre.x + x, py = centre.y + y;
    if (!clip.Contains(px, py)) return;
    pixels[py * width + px] = colour;
    if (written.pixels++ == 0) written.top = written.bottom = py;
    written.top = std::min(written.top, py);
    written.bottom = std::max(written.bottom, py);
  });
  return written;
}

Written Box(Surface& surface, Pixel corner1, Pixel corner2, std::uint8_t colour) {
  const ClipRect clip = surface.clip();
  const int left = std::max(std::min(corner1.x, corner2.x), clip.left);
  const int right = std::min(std::max(corner1.x, corner2.x), clip.right);
  const int top = std::max(std::min(corner1.y, corner2.y), clip.top);
  const int bottom = std::min(std::max(corner1.y, corner2.y), clip.bottom);
  if (left > right || top > bottom) return {};
  for (int y = top; y <= bottom; ++y) {
    std::uint8_t* row = surface.Row(y);
    std::fill(row + left, row + right + 1, colour);
  }
  return {std::int64_t(right - left + 1) * (bottom - top + 1), top, bottom};
}

// A pixel is visited once, tracked apart from its colour, so a fill colour already on the surface
// cannot make it loop; a diagonal line of the border colour holds, since 4-connected steps never
// pass between two diagonal neighbours.
Written FloodFill(Surface& surface, Pixel start, std::uint8_t fill, std::uint8_t border, FillScratch& scratch) {
  const ClipRect clip = surface.clip();
  if (!clip.Contains(start.x, start.y) || surface.At(start.x, start.y) == border) return {};
  const std::size_t width = std::size_t(surface.width());
  scratch.visited.assign(width * std::size_t(surface.height()), 0);
  // Plain pointers: the compiler need not reload them after every store.
  std::uint8_t* const pixels = surface.Row(0);
  std::uint8_t* const visited = scratch.visited.data();
  auto open = [&](int x, int y) {
    const std::size_t at = std::size_t(y) * width + std::size_t(x);
    return visited[at] == 0 && pixels[at] != border;
  };
  Written written;
  std::vector<Pixel>& stack = scratch.stack;
  stack.clear();
  stack.push_back(start);
  while (!stack.empty()) {
    const Pixel seed = stack.back();
    stack.pop_back();
    const int y = seed.y;
    if (!open(seed.x, y)) continue;
    int left = seed.x, right = seed.x;
    while (left > clip.left && open(left - 1, y)) --left;
    while (right < clip.right && open(right + 1, y)) ++right;
    const std::size_t rowStart = std::size_t(y) * width;
    std::fill(pixels + rowStart + left, pixels + rowStart + right + 1, fill);
    std::fill(visited + rowStart + left, visited + rowStart + right + 1, std::uint8_t{1});
    if (written.pixels == 0) written.top = written.bottom = y;
    written.top = std::min(written.top, y);
    written.bottom = std::max(written.bottom, y);
    written.pixels += right - left + 1;
    for (int ny : {y - 1, y + 1}) {
      if (ny < clip.top || ny > clip.bottom) continue;
      bool inRun = false;
      for (int x = left; x <= right; ++x) {
        const bool o = open(x, ny);
        if (o && !inRun) stack.push_back({x, ny});
        inRun = o;
      }
    }
  }
  return written;
}

std::size_t BlockWords(int width, int height) {
  if (width <= 0 || height <= 0) return 2;
  return 2 + std::size_t(height) * WordsPerRow(width);
}

void GetBlock(const Surface& surface, Pixel topLeft, int width, int height, std::span<std::int16_t> block) {
  block[0] = std::int16_t(width);
  block[1] = std::int16_t(height);
  const int wholeWords = width / kPixelsPerWord;
  const int tail = width % kPixelsPerWord;
  std::int16_t* out = block.data() + 2;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = surface.Row(topLeft.y + y) + topLeft.x;
    for (int w = 0; w < wholeWords; ++w, in += kPixelsPerWord) *out++ = PackWord(in[0], in[1], in[2], in[3]);
    if (tail != 0) {
      std::uint8_t last[kPixelsPerWord] = {};
      std::copy(in, in + tail, last);
      *out++ = PackWord(last[0], last[1], last[2], last[3]);
    }
  }
}

Written PutBlock(Surface& surface, Pixel topLeft, std::span<const std::int16_t> block, BlockAction action,
                 std::uint8_t mask) {
  const int width = block[0], height = block[1];
  const std::int16_t* rows = block.data() + 2;
  switch (action) {
    case BlockAction::Or: PutRows(surface, topLeft, width, height, rows, mask, [](unsigned d, unsigned s) { return d | s; }); break;
    case BlockAction::And: PutRows(surface, topLeft, width, height, rows, mask, [](unsigned d, unsigned s) { return d & s; }); break;
    case BlockAction::InvertedCopy: PutRows(surface, topLeft, width, height, rows, mask, [](unsigned, unsigned s) { return ~s; }); break;
    case BlockAction::Copy: PutRows(surface, topLeft, width, height, rows, mask, [](unsigned, unsigned s) { return s; }); break;
    case BlockAction::Xor: PutRows(surface, topLeft, width, height, rows, mask, [](unsigned d, unsigned s) { return d ^ s; }); break;
    default: return {};
  }
  return {std::int64_t(width) * height, topLeft.y, topLeft.y + height - 1};
}

}  // namespace raster
}  // namespace guess
