// The text cursor a video shows while a line is read: the window's rule (SdlPlatform::Cursor) on
// the virtual clock. A bar of two scan lines at the bottom of the cursor cell, shown from the line's
// start and after each key, then blinking with a 267 ms half period.
// TODO: take the window's shared helper once the rule has one home outside sdl/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/framebuffer.h"

namespace guess::video {

inline constexpr std::int64_t kBlinkHalfPeriodNanos = 267'000'000;
inline constexpr int kCursorScanLines = 2;

// A bar over the picture in framebuffer pixels, in a colour number of the framebuffer's palette.
struct CursorBar {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int colour = 0;
  friend bool operator==(const CursorBar&, const CursorBar&) = default;
};

struct LineRead {
  bool reading = false;
  int row = 1;  // where the line started, for a display that does not keep its cursor
  int column = 1;
  std::int64_t blinkStartNanos = 0;  // the line's start or the last key, whichever is later
};

inline std::optional<CursorBar> CursorAt(const Framebuffer& frame, const LineRead& line, std::int64_t nowNanos) {
  if (!line.reading) return std::nullopt;
  const std::int64_t elapsed = std::max<std::int64_t>(nowNanos - line.blinkStartNanos, 0);
  if ((elapsed / kBlinkHalfPeriodNanos) % 2 != 0) return std::nullopt;
  constexpr int kRows = 25;
  constexpr int kCellWidth = 8;
  const int columns = frame.width / kCellWidth;
  const int cellHeight = frame.height / kRows;
  int row = frame.cursorRow > 0 ? frame.cursorRow : line.row;
  int column = frame.cursorColumn > 0 ? frame.cursorColumn : line.column;
  if (column > columns) {  // a full row: the next character goes to the next one
    if (row < kRows) {
      ++row;
      column = 1;
    } else {
      column = columns;
    }
  }
  row = std::clamp(row, 1, kRows);
  column = std::clamp(column, 1, std::max(columns, 1));
  const int highest = frame.mode == 1 ? 3 : 15;
  const int colour = frame.cursorColour >= 0 ? frame.cursorColour : highest;
  return CursorBar{(column - 1) * kCellWidth, row * cellHeight - kCursorScanLines, kCellWidth, kCursorScanLines,
                   colour & 15};
}

}  // namespace guess::video
