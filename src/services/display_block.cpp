// Block copies between the screen and a buffer of 16-bit words (GetBlock, PutBlock): the limits
// a block must keep; the word layout is the raster's (raster::BlockWords).
#include <algorithm>
#include <cstdlib>

#include "services/display.h"
#include "services/stop.h"

namespace guess {

void Display::GetBlock(Point p1, Point p2, std::span<std::int16_t> buffer) {
  RequireGraphics();
  const Pixel a = ToPixel(p1);
  const Pixel b = ToPixel(p2);
  const ClipRect& clip = surface_.clip();
  // Both corners must lie inside the viewport, or the screen without one: the block is refused,
  // not clipped. Reading changes no pixels, so no rows are touched and no drawing time is charged
  // here.
  if (!clip.Contains(a.x, a.y) || !clip.Contains(b.x, b.y)) IllegalFunctionCall();
  // The corners may come in any order and are inclusive, hence the + 1: x from 13 to 10 gives a
  // width of 4.
  const int width = std::abs(a.x - b.x) + 1, height = std::abs(a.y - b.y) + 1;
  if (BlockWords(width, height) > buffer.size()) IllegalFunctionCall();
  raster::GetBlock(surface_, {std::min(a.x, b.x), std::min(a.y, b.y)}, width, height, buffer);
}

void Display::PutBlock(Point p, std::span<const std::int16_t> buffer, BlockAction action) {
  RequireGraphics();
  // The first two words hold the width and height, so they must exist before they are read.
  if (buffer.size() < 2) IllegalFunctionCall();
  const int width = buffer[0], height = buffer[1];
  if (width < 1 || height < 1 || BlockWords(width, height) > buffer.size()) IllegalFunctionCall();
  const Pixel origin = ToPixel(p);
  const int right = origin.x + width - 1, bottom = origin.y + height - 1;
  const ClipRect& clip = surface_.clip();
  // With width and height at least 1, two opposite corners inside the rectangle put the whole
  // block inside.
  if (!clip.Contains(origin.x, origin.y) || !clip.Contains(right, bottom)) IllegalFunctionCall();
  if (action < BlockAction::Or || action > BlockAction::Xor) IllegalFunctionCall();

  const auto mask = std::uint8_t(state_.mode->colours - 1);
  pendingCost_ += Touch(raster::PutBlock(surface_, origin, buffer, action, mask));
  MarkChanged();
  SettleCost();
}

}  // namespace guess
