// The blinking text cursor's rule: where the bar goes and when it shows.
#include "platform/picture/text_cursor.h"

#include <algorithm>

namespace guess {

TextCursor ShowTextCursor(const Framebuffer& frame, std::chrono::nanoseconds sinceBlinkStart) {
  if (!frame.readingLine) return {};
  const auto halves = std::max(sinceBlinkStart, std::chrono::nanoseconds::zero()) / kCursorBlinkHalfPeriod;
  TextCursor cursor{.nextChange = (halves + 1) * kCursorBlinkHalfPeriod};
  if (halves % 2 != 0) return cursor;
  // Every mode has 25 rows of cells 8 pixels wide.
  constexpr int kRows = 25;
  constexpr int kCellWidth = 8;
  const int columns = std::max(frame.width / kCellWidth, 1);
  const int cellHeight = frame.height / kRows;
  const int row = std::clamp(frame.cursorRow, 1, kRows);
  const int column = std::clamp(frame.cursorColumn, 1, columns);
  const int colour = frame.cursorColour >= 0 ? frame.cursorColour : frame.colours - 1;
  cursor.bar = CursorBar{{(column - 1) * kCellWidth, row * cellHeight - kCursorScanLines, kCellWidth, kCursorScanLines},
                         frame.palette[std::size_t(colour & 15)], colour & 15};
  return cursor;
}

}  // namespace guess
