// The emulated display: screen modes, text cells, coordinate mapping, viewport and world window,
// lines, boxes and circles. Pixels are colour numbers written straight into the framebuffer the
// platform presents; drawing time is paid through the platform's clock.
#include "services/display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "services/font.h"
#include "services/stop.h"

namespace guess {
namespace {

constexpr std::array<ModeInfo, 4> kModes = {{
    {0, 640, 350, 16, 80, 25, 14, 7, 187, false},
    {1, 320, 200, 4, 40, 25, 8, 3, 213, true},
    {7, 320, 200, 16, 40, 25, 8, 15, 213, true},
    {9, 640, 350, 16, 80, 25, 14, 15, 187, true},
}};

constexpr int kScrollRows = 24;  // the text window that scrolls; row 25 stays put

// Every coordinate the old machine handled was a 16-bit integer.
int CheckCoordinate(std::int64_t value) {
  if (value < -32768 || value > 32767) IllegalFunctionCall();
  return int(value);
}

// Reals become integers by rounding half to even (the default rounding mode).
int RoundCoordinate(float value) {
  float rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0f && rounded <= 32767.0f)) IllegalFunctionCall();  // NaN included
  return int(rounded);
}

}  // namespace

const ModeInfo* FindMode(int mode) {
  for (const ModeInfo& info : kModes) {
    if (info.mode == mode) return &info;
  }
  return nullptr;
}

Display::Display(Platform& platform) : platform_(platform) {
  const ModeInfo* text = FindMode(0);
  state_.mode = text;
  state_.foreground = text->foreground;
  state_.pen = {text->width / 2, text->height / 2};
  state_.penWorld = Point(state_.pen.x, state_.pen.y);
  framebuffer_.mode = 0;
  framebuffer_.width = text->width;
  framebuffer_.height = text->height;
  framebuffer_.palette = kStandardPalette;
  ResetClip();
  PublishCursor();
  platform_.AttachFramebuffer(&framebuffer_);
}

void Display::SetScreenMode(int mode) {
  const ModeInfo* info = FindMode(mode);
  if (info == nullptr) IllegalFunctionCall();
  // Selecting the mode in force changes nothing: the game draws on screens it relies on keeping.
  if (info == state_.mode) return;
  state_ = DisplayState{};
  state_.mode = info;
  state_.foreground = info->foreground;
  state_.pen = {info->width / 2, info->height / 2};
  state_.penWorld = Point(state_.pen.x, state_.pen.y);
  framebuffer_.mode = mode;
  framebuffer_.width = info->width;
  framebuffer_.height = info->height;
  framebuffer_.palette = mode == 1 ? kMode1Palette : kStandardPalette;
  std::fill(framebuffer_.pixels.begin(), framebuffer_.pixels.end(), std::uint8_t{0});
  ++framebuffer_.version;
  ResetClip();
  PublishCursor();
  GameEvent event;
  event.kind = GameEvent::Kind::Mode;
  event.number = mode;
  platform_.Note(event);
}

void Display::SetForeground(int colour) {
  if (colour < 0 || colour > state_.mode->colours - 1) IllegalFunctionCall();
  state_.foreground = colour;
  PublishCursor();
}

void Display::ClearScreen() {
  if (state_.viewport) {
    const Viewport& v = *state_.viewport;
    FillRect(v.topLeft.x, v.topLeft.y, v.bottomRight.x, v.bottomRight.y, 0);
  } else {
    std::fill(framebuffer_.pixels.begin(), framebuffer_.pixels.end(), std::uint8_t{0});
    state_.cursorRow = 1;
    state_.cursorColumn = 1;
  }
  ++framebuffer_.version;
  PublishCursor();
}

void Display::MoveCursor(int row, int column) {
  if (row < 1 || row > state_.mode->rows || column < 1 || column > state_.mode->columns) IllegalFunctionCall();
  state_.cursorRow = row;
  state_.cursorColumn = column;
  PublishCursor();
}

// ---- Text ----

void Display::WriteCell(unsigned char character) {
  const ModeInfo& mode = *state_.mode;
  if (state_.cursorColumn > mode.columns) NextLine();
  const int cellHeight = mode.cellHeight;
  const auto glyph = Glyph(character, cellHeight);
  const int x0 = 8 * (state_.cursorColumn - 1);
  const int y0 = cellHeight * (state_.cursorRow - 1);
  const auto ink = std::uint8_t(state_.foreground);
  for (int r = 0; r < cellHeight; ++r) {
    std::uint8_t* out = Row(y0 + r) + x0;
    const unsigned bits = glyph[std::size_t(r)];
    for (int b = 0; b < 8; ++b) out[b] = (bits & (0x80u >> b)) ? ink : std::uint8_t{0};
  }
  ++state_.cursorColumn;
  ++framebuffer_.version;
  PublishCursor();
}

void Display::PublishCursor() {
  // While a wrap is pending the cursor shows on the last column.
  framebuffer_.cursorRow = state_.cursorRow;
  framebuffer_.cursorColumn = std::min(state_.cursorColumn, state_.mode->columns);
  framebuffer_.cursorColour = state_.foreground;
}

void Display::NextLine() {
  state_.cursorColumn = 1;
  if (state_.cursorRow >= kScrollRows) {
    ScrollText();
    state_.cursorRow = kScrollRows;
  } else {
    ++state_.cursorRow;
  }
  PublishCursor();
}

// Moves the pixel band of rows 1-24 up one cell row, graphics included, and blanks row 24.
void Display::ScrollText() {
  const std::size_t width = std::size_t(framebuffer_.width);
  const std::size_t cell = std::size_t(state_.mode->cellHeight) * width;
  std::uint8_t* band = framebuffer_.pixels.data();
  std::copy(band + cell, band + cell * kScrollRows, band);
  std::fill(band + cell * (kScrollRows - 1), band + cell * kScrollRows, std::uint8_t{0});
  ++framebuffer_.version;
}

void Display::PrintText(std::string_view text, LineEnd lineEnd) {
  const int row = state_.cursorRow;
  const int column = state_.cursorColumn;
  for (char c : text) WriteCell(static_cast<unsigned char>(c));
  if (lineEnd == LineEnd::Yes) NextLine();
  GameEvent event;
  event.kind = GameEvent::Kind::Text;
  event.row = row;
  event.column = column;
  event.text = std::string(text);
  platform_.Note(event);
}

void Display::PrintInteger(std::int16_t value) {
  const int wide = value;  // so that -32768 has a magnitude
  std::string text = wide < 0 ? "-" : " ";
  text += std::to_string(std::abs(wide));
  text += ' ';
  PrintText(text, LineEnd::Yes);
}

void Display::EchoCharacter(unsigned char character) { WriteCell(character); }

void Display::EndLine() { NextLine(); }

// ---- Coordinates ----

void Display::RequireGraphics() const {
  if (!state_.mode->graphics) IllegalFunctionCall();
}

std::uint8_t Display::ResolveColour(int colour) const {
  if (colour < -1) IllegalFunctionCall();
  if (colour == -1) return std::uint8_t(state_.foreground);
  return std::uint8_t(std::min(colour, state_.mode->colours - 1));
}

void Display::ResetClip() {
  if (state_.viewport) {
    const Viewport& v = *state_.viewport;
    clip_ = {v.topLeft.x, v.topLeft.y, v.bottomRight.x, v.bottomRight.y};
  } else {
    clip_ = {0, 0, state_.mode->width - 1, state_.mode->height - 1};
  }
}

Display::WindowSpan Display::CurrentSpan() const {
  if (state_.viewport && state_.viewport->coordinates == CoordinateMode::Relative) {
    const Viewport& v = *state_.viewport;
    return {float(v.bottomRight.x - v.topLeft.x), float(v.bottomRight.y - v.topLeft.y), v.topLeft.x, v.topLeft.y};
  }
  return {float(state_.mode->width - 1), float(state_.mode->height - 1), 0, 0};
}

// The one conversion every point goes through. The window mapping is done in single precision,
// operation by operation, as the old machine did, so the same pixels come out.
Pixel Display::ToPixel(Point point) const {
  if (state_.window) {
    const WorldWindow& w = *state_.window;
    const WindowSpan span = CurrentSpan();
    const float fx = (point.x - w.x1) * span.width / (w.x2 - w.x1);
    const float fy = w.y == YAxis::Up ? (w.y2 - point.y) * span.height / (w.y2 - w.y1)
                                      : (point.y - w.y1) * span.height / (w.y2 - w.y1);
    return {CheckCoordinate(std::int64_t(RoundCoordinate(fx)) + span.originX),
            CheckCoordinate(std::int64_t(RoundCoordinate(fy)) + span.originY)};
  }
  Pixel pixel{RoundCoordinate(point.x), RoundCoordinate(point.y)};
  if (state_.viewport && state_.viewport->coordinates == CoordinateMode::Relative) {
    pixel.x = CheckCoordinate(std::int64_t(pixel.x) + state_.viewport->topLeft.x);
    pixel.y = CheckCoordinate(std::int64_t(pixel.y) + state_.viewport->topLeft.y);
  }
  return pixel;
}

// The inverse of the window mapping (without its rounding); the pixel itself without a window.
Point Display::ToWorld(Pixel pixel) const {
  if (!state_.window) return Point(pixel.x, pixel.y);
  const WorldWindow& w = *state_.window;
  const WindowSpan span = CurrentSpan();
  const float x = w.x1 + float(pixel.x - span.originX) * (w.x2 - w.x1) / span.width;
  const float dy = float(pixel.y - span.originY) * (w.y2 - w.y1) / span.height;
  return Point(x, w.y == YAxis::Up ? w.y2 - dy : w.y1 + dy);
}

void Display::SetPen(Pixel pixel, Point world) {
  state_.pen = pixel;
  state_.penWorld = state_.window ? world : Point(pixel.x, pixel.y);
}

// ---- Viewport and world window ----

void Display::SetViewport(Pixel corner1, Pixel corner2, std::optional<int> fill, std::optional<int> border,
                          CoordinateMode coordinates) {
  RequireGraphics();
  const ModeInfo& mode = *state_.mode;
  auto onScreen = [&](Pixel p) { return p.x >= 0 && p.x < mode.width && p.y >= 0 && p.y < mode.height; };
  if (!onScreen(corner1) || !onScreen(corner2) || corner1.x == corner2.x || corner1.y == corner2.y) {
    IllegalFunctionCall();
  }
  const std::optional<std::uint8_t> fillColour =
      fill ? std::optional<std::uint8_t>(ResolveColour(*fill)) : std::nullopt;
  const std::optional<std::uint8_t> borderColour =
      border ? std::optional<std::uint8_t>(ResolveColour(*border)) : std::nullopt;
  const Viewport viewport{{std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y)},
                          {std::max(corner1.x, corner2.x), std::max(corner1.y, corner2.y)},
                          coordinates};
  const int left = viewport.topLeft.x, top = viewport.topLeft.y;
  const int right = viewport.bottomRight.x, bottom = viewport.bottomRight.y;

  // The old viewport goes first, so the border (outside the new one) is clipped to the screen only.
  state_.viewport.reset();
  ResetClip();
  if (fillColour) {
    const std::int64_t pixels = FillRect(left, top, right, bottom, *fillColour);
    pendingCost_ += (pixels + kBoxPixelsPerCost - 1) / kBoxPixelsPerCost;
  }
  if (borderColour) {
    pendingCost_ += RasterLine({left - 1, top - 1}, {right + 1, top - 1}, *borderColour);
    pendingCost_ += RasterLine({left - 1, bottom + 1}, {right + 1, bottom + 1}, *borderColour);
    pendingCost_ += RasterLine({left - 1, top}, {left - 1, bottom}, *borderColour);
    pendingCost_ += RasterLine({right + 1, top}, {right + 1, bottom}, *borderColour);
  }
  state_.viewport = viewport;
  ResetClip();
  const Pixel pen = coordinates == CoordinateMode::Relative
                        ? Pixel{left + (right - left + 1) / 2, top + (bottom - top + 1) / 2}
                        : Pixel{mode.width / 2, mode.height / 2};
  SetPen(pen, ToWorld(pen));
  ++framebuffer_.version;
  SettleCost();
}

void Display::SetWorldWindow(Point corner1, Point corner2, YAxis y) {
  RequireGraphics();
  const bool finite = std::isfinite(corner1.x) && std::isfinite(corner1.y) && std::isfinite(corner2.x) &&
                      std::isfinite(corner2.y);
  if (!finite || corner1.x == corner2.x || corner1.y == corner2.y) IllegalFunctionCall();
  state_.window = WorldWindow{std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y),
                              std::max(corner1.x, corner2.x), std::max(corner1.y, corner2.y), y};
  state_.penWorld = ToWorld(state_.pen);
}

// ---- Raster operations ----

void Display::SettleCost() {
  if (pendingCost_ < kPixelsPerFineTick) return;
  const Tick ticks = pendingCost_ / kPixelsPerFineTick;
  pendingCost_ %= kPixelsPerFineTick;
  // Drawing that follows drawing is counted on from the last deadline, so the real machine's own
  // time between operations is absorbed instead of adding up over the melt's 700 steps.
  constexpr Tick kAbsorbTicks = 8;
  const Tick now = platform_.Now();
  const Tick from = now - costDeadline_ <= kAbsorbTicks ? costDeadline_ : now;
  costDeadline_ = from + ticks;
  if (costDeadline_ > now) platform_.WaitUntil(costDeadline_, false);
}

std::int64_t Display::FillRect(int left, int top, int right, int bottom, std::uint8_t colour) {
  for (int y = top; y <= bottom; ++y) {
    std::uint8_t* row = Row(y);
    std::fill(row + left, row + right + 1, colour);
  }
  return std::int64_t(right - left + 1) * (bottom - top + 1);
}

// Integer Bresenham, always walked from the left end (the top one for a vertical line), so that
// both orders of the ends set the same pixels: max(|dx|, |dy|) + 1 of them, ends included.
std::int64_t Display::RasterLine(Pixel from, Pixel to, std::uint8_t colour) {
  if (to.x < from.x || (to.x == from.x && to.y < from.y)) std::swap(from, to);
  const ClipRect clip = clip_;
  // A line stays within the box of its ends: one wholly beside the clip rectangle sets nothing.
  if (to.x < clip.left || from.x > clip.right || std::max(from.y, to.y) < clip.top ||
      std::min(from.y, to.y) > clip.bottom) {
    return 0;
  }
  const int dx = to.x - from.x;
  const int dy = std::abs(to.y - from.y);
  const int stepY = to.y >= from.y ? 1 : -1;
  std::int64_t written = 0;
  auto plot = [&](int x, int y) {
    if (clip.Contains(x, y)) {
      Row(y)[x] = colour;
      ++written;
    }
  };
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
  return written;
}

// Integer midpoint ellipse. One quadrant is walked from (0, ry) to (rx, 0), each step to one of the
// three neighbours towards the axis, so the ring has no gaps and always reaches its four extreme
// pixels; a radius of 0 gives a line or a single point. Each pixel is set once.
std::int64_t Display::RasterEllipse(Pixel centre, int rx, int ry, std::uint8_t colour) {
  const ClipRect clip = clip_;
  std::int64_t written = 0;
  auto plot = [&](int x, int y) {
    if (clip.Contains(x, y)) {
      Row(y)[x] = colour;
      ++written;
    }
  };
  auto plotFour = [&](int x, int y) {
    plot(centre.x + x, centre.y + y);
    if (x != 0) plot(centre.x - x, centre.y + y);
    if (y != 0) {
      plot(centre.x + x, centre.y - y);
      if (x != 0) plot(centre.x - x, centre.y - y);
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
  return written;
}

void Display::DrawLine(Point p1, Point p2, int colour, int style) {
  RequireGraphics();
  if (style != -1) IllegalFunctionCall();
  const std::uint8_t ink = ResolveColour(colour);
  const Pixel from = ToPixel(p1);
  const Pixel to = ToPixel(p2);
  pendingCost_ += RasterLine(from, to, ink);
  SetPen(to, p2);
  ++framebuffer_.version;
  SettleCost();
}

void Display::DrawBox(Point p1, Point p2, int colour) {
  RequireGraphics();
  const std::uint8_t ink = ResolveColour(colour);
  const Pixel a = ToPixel(p1);
  const Pixel b = ToPixel(p2);
  const int left = std::max(std::min(a.x, b.x), clip_.left);
  const int right = std::min(std::max(a.x, b.x), clip_.right);
  const int top = std::max(std::min(a.y, b.y), clip_.top);
  const int bottom = std::min(std::max(a.y, b.y), clip_.bottom);
  if (left <= right && top <= bottom) {
    const std::int64_t pixels = FillRect(left, top, right, bottom, ink);
    pendingCost_ += (pixels + kBoxPixelsPerCost - 1) / kBoxPixelsPerCost;
  }
  SetPen(b, p2);
  ++framebuffer_.version;
  SettleCost();
}

void Display::DrawCircle(Point centre, float radius, int colour, Origin origin) {
  RequireGraphics();
  if (!(radius >= 0.0f)) IllegalFunctionCall();
  const std::uint8_t ink = ResolveColour(colour);
  Pixel middle;
  Point world = centre;
  if (origin == Origin::Pen) {
    if (state_.window) {
      world = Point(state_.penWorld.x + centre.x, state_.penWorld.y + centre.y);
      middle = ToPixel(world);
    } else {
      middle = {CheckCoordinate(std::int64_t(state_.pen.x) + RoundCoordinate(centre.x)),
                CheckCoordinate(std::int64_t(state_.pen.y) + RoundCoordinate(centre.y))};
    }
  } else {
    middle = ToPixel(centre);
  }
  float scaled = radius;
  if (state_.window) scaled = radius * CurrentSpan().width / (state_.window->x2 - state_.window->x1);
  const int rx = RoundCoordinate(scaled);
  const int ry = int(std::nearbyint(double(rx) * state_.mode->aspectNumerator / 256.0));
  pendingCost_ += RasterEllipse(middle, rx, ry, ink);
  SetPen(middle, world);
  ++framebuffer_.version;
  SettleCost();
}

}  // namespace guess
