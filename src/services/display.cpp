// The emulated display: screen modes, text cells, coordinate mapping, viewport and world window,
// and the lines, boxes and circles drawn through the raster functions into the framebuffer the
// platform presents. Drawing time is paid through the platform's clock.
#include "services/display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "services/font.h"
#include "services/stop.h"

namespace guess {
namespace {

// Text drawing relies on cells filling the screen exactly: 80 columns of 8 pixels make 640 and 25
// rows of 14 make 350; in the smaller modes 40 x 8 is 320 and 25 x 8 is 200. A new entry must keep
// this, or WriteCell would run past a row or the screen.
constexpr std::array<ModeInfo, 4> kModes = {{
    {0, 640, 350, 16, 80, 25, 14, 7, 187, false},
    {1, 320, 200, 4, 40, 25, 8, 3, 213, true},
    {7, 320, 200, 16, 40, 25, 8, 15, 213, true},
    {9, 640, 350, 16, 80, 25, 14, 15, 187, true},
}};

constexpr int kScrollRows = 24;  // the text window that scrolls; row 25 stays put

// Every coordinate the emulated PC handles is a 16-bit integer.
int CheckCoordinate(std::int64_t value) {
  // The value arrives as 64 bits so that a sum such as pixel plus viewport origin is formed
  // without overflow before it is tested.
  if (value < -32768 || value > 32767) IllegalFunctionCall();
  return int(value);
}

// Reals become integers by rounding half to even (the default rounding mode).
int RoundCoordinate(float value) {
  // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  float rounded = std::nearbyint(value);
  // Tested before the cast, because converting a float that does not fit an int is undefined.
  // Written as a negated range since every comparison with NaN is false.
  if (!(rounded >= -32768.0f && rounded <= 32767.0f)) IllegalFunctionCall();  // NaN included
  return int(rounded);
}

}  // namespace

// Gives a pointer into the static table, so it stays valid and two lookups of one mode give the
// same address; SetScreenMode compares such pointers. An unknown number gives nullptr.
const ModeInfo* FindMode(int mode) {
  for (const ModeInfo& info : kModes) {
    if (info.mode == mode) return &info;
  }
  return nullptr;
}

Display::Display(Platform& platform)
    : platform_(platform), surface_(framebuffer_.pixels, framebuffer_.width, framebuffer_.height) {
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
  // Attached last, once size, palette, clip and cursor are set, so the platform is not handed a
  // half-prepared framebuffer.
  platform_.AttachFramebuffer(&framebuffer_);
}

// A backend must not present a framebuffer that has gone.
Display::~Display() {
  // Detaches only its own framebuffer; if another one has been attached since, that one stays.
  if (platform_.framebuffer() == &framebuffer_) platform_.AttachFramebuffer(nullptr);
}

void Display::SetScreenMode(int mode) {
  const ModeInfo* info = FindMode(mode);
  if (info == nullptr) IllegalFunctionCall();
  // Selecting the mode in force changes nothing: the game draws on screens it relies on keeping.
  if (info == state_.mode) return;
  // Starts from default state, so it has to come before the mode, colour and pen are filled in,
  // and nothing set earlier in the old mode carries over.
  state_ = DisplayState{};
  state_.mode = info;
  state_.foreground = info->foreground;
  state_.pen = {info->width / 2, info->height / 2};
  state_.penWorld = Point(state_.pen.x, state_.pen.y);
  framebuffer_.mode = mode;
  framebuffer_.width = info->width;
  framebuffer_.height = info->height;
  framebuffer_.colours = info->colours;
  framebuffer_.palette = StartingPalette(info->colours);
  std::fill(framebuffer_.pixels.begin(), framebuffer_.pixels.end(), std::uint8_t{0});
  // The surface is rebuilt because the width of a pixel row changes with the mode. The new one
  // then needs its clip set, which the next call does.
  surface_ = Surface(framebuffer_.pixels, info->width, info->height);
  ResetClip();
  TouchRows(0, kMaxHeight - 1);
  MarkChanged();
  PublishCursor();
  platform_.Note(GameEvent{.kind = GameEvent::Kind::Mode, .number = mode});
}

void Display::SetForeground(int colour) {
  // An out-of-range colour is refused here, whereas ResolveColour lowers it to the last one. With
  // 4 colours the range is 0 to 3.
  if (colour < 0 || colour > state_.mode->colours - 1) IllegalFunctionCall();
  state_.foreground = colour;
  PublishCursor();
}

void Display::ClearScreen() {
  // With a viewport set, only its rectangle is blanked and the cursor stays put; without one the
  // whole buffer goes and the cursor returns to the top left. Neither case adds to the drawing
  // cost.
  if (state_.viewport) {
    Touch(raster::Box(surface_, state_.viewport->topLeft, state_.viewport->bottomRight, 0));
  } else {
    std::fill(framebuffer_.pixels.begin(), framebuffer_.pixels.end(), std::uint8_t{0});
    TouchRows(0, kMaxHeight - 1);
    state_.cursorRow = 1;
    state_.cursorColumn = 1;
  }
  MarkChanged();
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
  // The wrap waits for the next character. After column 80 the cursor stands at 81, so a text that
  // exactly fills a line and then ends it moves down one row, not two.
  if (state_.cursorColumn > mode.columns) NextLine();
  const int cellHeight = mode.cellHeight;
  const auto glyph = Glyph(character, cellHeight);
  // Cursor positions count from 1. Row 13, column 35 in mode 9 starts at x 272, y 168.
  const int x0 = 8 * (state_.cursorColumn - 1);
  const int y0 = cellHeight * (state_.cursorRow - 1);
  const auto ink = std::uint8_t(state_.foreground);
  for (int r = 0; r < cellHeight; ++r) {
    std::uint8_t* out = surface_.Row(y0 + r) + x0;
    const unsigned bits = glyph[std::size_t(r)];
    // The top bit is the leftmost pixel. Clear bits write 0, so a character replaces the picture
    // beneath its cell, and the direct writes are not clipped to the viewport.
    for (int b = 0; b < 8; ++b) out[b] = (bits & (0x80u >> b)) ? ink : std::uint8_t{0};
  }
  TouchRows(y0, y0 + cellHeight - 1);
  ++state_.cursorColumn;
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
  // Row 25 takes this path too: the band above scrolls and the cursor ends on row 24.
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
  // Source and destination overlap; a forward copy is correct because the destination starts
  // first.
  std::copy(band + cell, band + cell * kScrollRows, band);
  std::fill(band + cell * (kScrollRows - 1), band + cell * kScrollRows, std::uint8_t{0});
  TouchRows(0, state_.mode->cellHeight * kScrollRows - 1);
}

void Display::PrintText(std::string_view text, LineEnd lineEnd) {
  // Taken before writing, so the event reports where the text began and not where the cursor
  // ended.
  const int row = state_.cursorRow;
  const int column = state_.cursorColumn;
  for (char c : text) WriteCell(static_cast<unsigned char>(c));
  if (lineEnd == LineEnd::Yes) NextLine();
  MarkChanged();
  platform_.Note(GameEvent{.kind = GameEvent::Kind::Text, .row = row, .column = column, .text = std::string(text)});
}

void Display::PrintInteger(std::int16_t value) {
  const int wide = value;  // so that -32768 has a magnitude
  // A non-negative number gets a space where the minus would stand, and a space follows both: 42
  // prints as " 42 " and -5 as "-5 ".
  std::string text = wide < 0 ? "-" : " ";
  text += std::to_string(std::abs(wide));
  text += ' ';
  PrintText(text, LineEnd::Yes);
}

void Display::EchoCharacter(unsigned char character) {
  WriteCell(character);
  MarkChanged();
}

void Display::EndLine() {
  NextLine();
  MarkChanged();
}

// ---- Coordinates ----

void Display::RequireGraphics() const {
  if (!state_.mode->graphics) IllegalFunctionCall();
}

// -1 stands for the current foreground and lower values are refused. Colours above the range are
// lowered, so 20 becomes 15 with 16 colours.
std::uint8_t Display::ResolveColour(int colour) const {
  if (colour < -1) IllegalFunctionCall();
  if (colour == -1) return std::uint8_t(state_.foreground);
  return std::uint8_t(std::min(colour, state_.mode->colours - 1));
}

void Display::ResetClip() {
  if (state_.viewport) {
    const Viewport& v = *state_.viewport;
    surface_.SetClip({v.topLeft.x, v.topLeft.y, v.bottomRight.x, v.bottomRight.y});
  } else {
    surface_.SetClip({0, 0, surface_.width() - 1, surface_.height() - 1});
  }
}

// Spans are one less than the pixel count, so the window's far edge falls on the last pixel. Mode
// 9 gives 639 by 349; a relative viewport from (10, 10) to (300, 180) gives 290 by 170 with origin
// (10, 10).
Display::WindowSpan Display::CurrentSpan() const {
  if (state_.viewport && state_.viewport->coordinates == CoordinateMode::Relative) {
    const Viewport& v = *state_.viewport;
    return {float(v.bottomRight.x - v.topLeft.x), float(v.bottomRight.y - v.topLeft.y), v.topLeft.x, v.topLeft.y};
  }
  return {float(state_.mode->width - 1), float(state_.mode->height - 1), 0, 0};
}

// The one conversion every point goes through. The window mapping is done in single precision,
// operation by operation, as on the emulated PC, so the same pixels come out.
Pixel Display::ToPixel(Point point) const {
  if (state_.window) {
    const WorldWindow& w = *state_.window;
    const WindowSpan span = CurrentSpan();
    // With x from -160 to 160 in mode 1, world x 0 gives 160 * 319 / 320 = 159.5, which rounds to
    // 160. Multiplying before dividing is part of the result; reordering could move pixels.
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
  // The span cannot be zero, since SetViewport refuses corners that share a row or column.
  const float x = w.x1 + float(pixel.x - span.originX) * (w.x2 - w.x1) / span.width;
  const float dy = float(pixel.y - span.originY) * (w.y2 - w.y1) / span.height;
  return Point(x, w.y == YAxis::Up ? w.y2 - dy : w.y1 + dy);
}

void Display::SetPen(Pixel pixel, Point world) {
  state_.pen = pixel;
  // With a window the unrounded world point is kept, so pen-relative circles do not gather
  // rounding errors.
  state_.penWorld = state_.window ? world : Point(pixel.x, pixel.y);
}

// ---- Viewport and world window ----

void Display::SetViewport(Pixel corner1, Pixel corner2, std::optional<int> fill, std::optional<int> border,
                          CoordinateMode coordinates) {
  RequireGraphics();
  const ModeInfo& mode = *state_.mode;
  auto onScreen = [&](Pixel p) { return p.x >= 0 && p.x < mode.width && p.y >= 0 && p.y < mode.height; };
  // All checks, and the colour lookups after them, come before any change, so a refused call
  // leaves the old viewport and the picture untouched.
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

  // The previous viewport goes first, so the border (outside the new one) is clipped to the screen only.
  state_.viewport.reset();
  ResetClip();
  if (fillColour) {
    const std::int64_t pixels = Touch(raster::Box(surface_, viewport.topLeft, viewport.bottomRight, *fillColour));
    // Rounds up, so even a one-pixel box costs something.
    pendingCost_ += (pixels + kBoxPixelsPerCost - 1) / kBoxPixelsPerCost;
  }
  if (borderColour) {
    // Top and bottom include the corners and the sides run between them, so no corner is painted
    // or charged twice.
    pendingCost_ += Touch(raster::Line(surface_, {left - 1, top - 1}, {right + 1, top - 1}, *borderColour));
    pendingCost_ += Touch(raster::Line(surface_, {left - 1, bottom + 1}, {right + 1, bottom + 1}, *borderColour));
    pendingCost_ += Touch(raster::Line(surface_, {left - 1, top}, {left - 1, bottom}, *borderColour));
    pendingCost_ += Touch(raster::Line(surface_, {right + 1, top}, {right + 1, bottom}, *borderColour));
  }
  state_.viewport = viewport;
  ResetClip();
  const Pixel pen = coordinates == CoordinateMode::Relative
                        ? Pixel{left + (right - left + 1) / 2, top + (bottom - top + 1) / 2}
                        : Pixel{mode.width / 2, mode.height / 2};
  // Needs the new viewport already stored, because ToWorld measures by it.
  SetPen(pen, ToWorld(pen));
  MarkChanged();
  SettleCost();
}

void Display::SetWorldWindow(Point corner1, Point corner2, YAxis y) {
  RequireGraphics();
  const bool finite = std::isfinite(corner1.x) && std::isfinite(corner1.y) && std::isfinite(corner2.x) &&
                      std::isfinite(corner2.y);
  if (!finite || corner1.x == corner2.x || corner1.y == corner2.y) IllegalFunctionCall();
  // Corners are sorted so the divisions elsewhere see positive extents; the direction of y lives
  // in the separate flag.
  state_.window = WorldWindow{std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y),
                              std::max(corner1.x, corner2.x), std::max(corner1.y, corner2.y), y};
  state_.penWorld = ToWorld(state_.pen);
}

// ---- Raster operations ----

void Display::TouchRows(int top, int bottom) {
  auto& rows = framebuffer_.rowVersions;
  // Rows get the version MarkChanged is about to publish, so several touches in one operation
  // share a number. The bottom row is included.
  std::fill(rows.begin() + top, rows.begin() + bottom + 1, framebuffer_.version + 1);
  touched_ = true;
}

std::int64_t Display::Touch(const Written& written) {
  if (!written.empty()) TouchRows(written.top, written.bottom);
  return written.pixels;
}

void Display::MarkChanged() {
  // Runs after the drawing and before SettleCost, so the finished change is already published
  // while the platform waits.
  if (!touched_) return;
  ++framebuffer_.version;
  touched_ = false;
}

void Display::SettleCost() {
  if (pendingCost_ < kPixelsPerFineTick) return;
  const Tick ticks = pendingCost_ / kPixelsPerFineTick;
  // The remainder is carried over, so many small drawings still add up to whole ticks.
  pendingCost_ %= kPixelsPerFineTick;
  // Drawing that follows drawing is counted on from the last deadline, so the time the program
  // itself takes between operations is absorbed instead of adding up over the melt's 700 steps.
  constexpr Tick kAbsorbTicks = 8;
  const Tick now = platform_.Now();
  // With the last deadline at 100 and now at 105, 7 ticks of drawing end at 107 and wait 2; 3
  // ticks end at 103 and wait not at all. After a longer gap counting restarts from now.
  const Tick from = now - costDeadline_ <= kAbsorbTicks ? costDeadline_ : now;
  costDeadline_ = from + ticks;
  if (costDeadline_ > now) platform_.WaitUntil(costDeadline_, false);
}

void Display::DrawLine(Point p1, Point p2, int colour, int style) {
  RequireGraphics();
  if (style != -1) IllegalFunctionCall();
  const std::uint8_t ink = ResolveColour(colour);
  // Both ends are converted before drawing, so a bad second point leaves no partial line.
  const Pixel from = ToPixel(p1);
  const Pixel to = ToPixel(p2);
  pendingCost_ += Touch(raster::Line(surface_, from, to, ink));
  SetPen(to, p2);
  MarkChanged();
  SettleCost();
}

void Display::DrawBox(Point p1, Point p2, int colour) {
  RequireGraphics();
  const std::uint8_t ink = ResolveColour(colour);
  const Pixel a = ToPixel(p1);
  const Pixel b = ToPixel(p2);
  const std::int64_t pixels = Touch(raster::Box(surface_, a, b, ink));
  pendingCost_ += (pixels + kBoxPixelsPerCost - 1) / kBoxPixelsPerCost;
  SetPen(b, p2);
  MarkChanged();
  SettleCost();
}

void Display::DrawCircle(Point centre, float radius, int colour, Origin origin) {
  RequireGraphics();
  if (!(radius >= 0.0f)) IllegalFunctionCall();
  const std::uint8_t ink = ResolveColour(colour);
  Pixel middle;
  Point world = centre;
  if (origin == Origin::Pen) {
    // With a window the offset is in world units and goes through the mapping; without one it is
    // in pixels added to the pen.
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
  // Only the horizontal scale is used. Radius 10 in a window 320 wide on 320 pixels gives 9.97, so
  // 10.
  if (state_.window) scaled = radius * CurrentSpan().width / (state_.window->x2 - state_.window->x1);
  const int rx = RoundCoordinate(scaled);
  // The height follows from the rounded width, so circles look round on non-square pixels: 100
  // across with a numerator of 187 gives 73.
  const int ry = int(std::nearbyint(double(rx) * state_.mode->aspectNumerator / 256.0));
  pendingCost_ += Touch(raster::Ellipse(surface_, middle, rx, ry, ink));
  SetPen(middle, world);
  MarkChanged();
  SettleCost();
}

}  // namespace guess
