// Block copies between the screen and a buffer of 16-bit words (GetBlock, PutBlock). A block is
// its width and height, then its rows, each from a new word, four 4-bit pixels a word with the
// leftmost in the top bits.
#include <algorithm>
#include <cstdlib>

#include "services/display.h"
#include "services/stop.h"

namespace guess {
namespace {

constexpr int kPixelsPerWord = 4;

std::size_t WordsPerRow(int width) { return (std::size_t(width) + kPixelsPerWord - 1) / kPixelsPerWord; }

// Writes the block at `origin` through `combine(destination, source)`. Callers must do clipping.
template <typename Combine>
void Blit(Framebuffer& framebuffer, Pixel origin, int width, int height, std::span<const std::int16_t> rows,
          unsigned mask, Combine combine) {
  const std::size_t rowWords = WordsPerRow(width);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = framebuffer.pixels.data() + std::size_t(origin.y + y) * std::size_t(framebuffer.width) +
                        std::size_t(origin.x);
    const std::int16_t* in = rows.data() + std::size_t(y) * rowWords;
    for (int x = 0; x < width; ++x) {
      const unsigned word = std::uint16_t(in[x / kPixelsPerWord]);
      const unsigned source = (word >> (12 - 4 * (x % kPixelsPerWord))) & mask;
      out[x] = std::uint8_t(combine(unsigned(out[x]), source) & mask);
    }
  }
}

}  // namespace

std::size_t Display::BlockWords(int width, int height) {
  if (width <= 0 || height <= 0) return 2;
  return 2 + std::size_t(height) * WordsPerRow(width);
}

void Display::GetBlock(Point p1, Point p2, std::span<std::int16_t> buffer) {
  RequireGraphics();
  const Pixel a = ToPixel(p1);
  const Pixel b = ToPixel(p2);
  if (!clip_.Contains(a.x, a.y) || !clip_.Contains(b.x, b.y)) IllegalFunctionCall();
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int width = std::abs(a.x - b.x) + 1, height = std::abs(a.y - b.y) + 1;
  if (BlockWords(width, height) > buffer.size()) IllegalFunctionCall();

  buffer[0] = std::int16_t(width);
  buffer[1] = std::int16_t(height);
  std::int16_t* out = buffer.data() + 2;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = framebuffer_.pixels.data() + std::size_t(top + y) * std::size_t(framebuffer_.width) +
                             std::size_t(left);
    for (int x = 0; x < width; x += kPixelsPerWord) {
      unsigned word = 0;
      for (int i = 0; i < kPixelsPerWord; ++i) {
        const unsigned pixel = x + i < width ? in[x + i] & 15u : 0u;
        word |= pixel << (12 - 4 * i);
      }
      *out++ = std::int16_t(std::uint16_t(word));
    }
  }
}

void Display::PutBlock(Point p, std::span<const std::int16_t> buffer, BlockAction action) {
  RequireGraphics();
  if (buffer.size() < 2) IllegalFunctionCall();
  const int width = buffer[0], height = buffer[1];
  if (width < 1 || height < 1 || BlockWords(width, height) > buffer.size()) IllegalFunctionCall();
  const Pixel origin = ToPixel(p);
  const int right = origin.x + width - 1, bottom = origin.y + height - 1;
  if (!clip_.Contains(origin.x, origin.y) || !clip_.Contains(right, bottom)) IllegalFunctionCall();

  const unsigned mask = unsigned(state_.mode->colours - 1);
  const auto rows = buffer.subspan(2);
  switch (action) {
    case BlockAction::Or: Blit(framebuffer_, origin, width, height, rows, mask, [](unsigned d, unsigned s) { return d | s; }); break;
    case BlockAction::And: Blit(framebuffer_, origin, width, height, rows, mask, [](unsigned d, unsigned s) { return d & s; }); break;
    case BlockAction::InvertedCopy: Blit(framebuffer_, origin, width, height, rows, mask, [](unsigned, unsigned s) { return ~s; }); break;
    case BlockAction::Copy: Blit(framebuffer_, origin, width, height, rows, mask, [](unsigned, unsigned s) { return s; }); break;
    case BlockAction::Xor: Blit(framebuffer_, origin, width, height, rows, mask, [](unsigned d, unsigned s) { return d ^ s; }); break;
    default: IllegalFunctionCall();
  }
  pendingCost_ += std::int64_t(width) * height;
  ++framebuffer_.version;
  SettleCost();
}

}  // namespace guess
