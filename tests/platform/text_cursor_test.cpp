// The blinking text cursor every view of the framebuffer shows while a line is read: where its bar
// goes, in which colour, and when it shows and hides.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/picture/text_cursor.h"

namespace guess {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Row and column count from 1, with 0 for no cursor kept, and a colour of -1 means none kept.
// Modes 0 and 9 get 640 by 350 pixels, every other mode 320 by 200.
Framebuffer Screen(int mode, int row, int column, int colour) {
  Framebuffer frame;
  frame.mode = mode;
  frame.width = mode == 9 || mode == 0 ? 640 : 320;
  frame.height = mode == 9 || mode == 0 ? 350 : 200;
  frame.colours = mode == 1 ? 4 : 16;
  // Needs the colour count set just above.
  frame.palette = StartingPalette(frame.colours);
  frame.cursorRow = row;
  frame.cursorColumn = column;
  frame.cursorColour = colour;
  frame.readingLine = true;
  return frame;
}

// A cell is 8 pixels wide and a 25th of the screen high: 14 lines of 350, or 8 of 200. Row 6,
// column 11 in mode 9 gives x = (11 - 1) * 8 = 80 and y = 6 * 14 - 2 = 82.
TEST(TextCursor, TwoScanLinesAtTheFootOfTheCursorCellInItsColour) {
  const struct {
    const char* what;
    Framebuffer frame;
    CursorBar bar;
  } cases[] = {
      {"mode 9, the guess's cell", Screen(9, 6, 11, 15), {{80, 82, 8, 2}, 0xFFFFFF, 15}},
      {"mode 7, the corner", Screen(7, 1, 1, 14), {{0, 6, 8, 2}, 0xFFFF55, 14}},
      {"mode 1, the last cell", Screen(1, 25, 40, 2), {{312, 198, 8, 2}, 0xFF55FF, 2}},
      {"mode 0, grey", Screen(0, 8, 1, 7), {{0, 110, 8, 2}, 0xAAAAAA, 7}},
      {"no colour kept: the highest of mode 1", Screen(1, 2, 2, -1), {{8, 14, 8, 2}, 0xFFFFFF, 3}},
      {"no colour kept: the highest of mode 9", Screen(9, 2, 2, -1), {{8, 26, 8, 2}, 0xFFFFFF, 15}},
      {"no cursor kept: the first cell", Screen(9, 0, 0, 15), {{0, 12, 8, 2}, 0xFFFFFF, 15}},
      {"past the screen: held to the last cell", Screen(7, 30, 41, 15), {{312, 198, 8, 2}, 0xFFFFFF, 15}},
  };
  for (const auto& c : cases) EXPECT_EQ(ShowTextCursor(c.frame, nanoseconds(0)).bar, c.bar) << c.what;
}

// The bar shows in even periods and hides in odd ones. At 600 ms two whole periods have passed, so
// it shows until 3 * 267 = 801 ms. The next change is counted from the blink's start, not from the
// moment asked about, and a negative time is treated as 0.
TEST(TextCursor, BlinksEvery267MillisecondsFromItsStartAndOnlyWhileALineIsRead) {
  const Framebuffer reading = Screen(9, 6, 11, 15);
  const CursorBar bar{{80, 82, 8, 2}, 0xFFFFFF, 15};
  const struct {
    nanoseconds since;
    bool shows;
    nanoseconds nextChange;
  } cases[] = {
      {milliseconds(0), true, milliseconds(267)},
      {milliseconds(267) - nanoseconds(1), true, milliseconds(267)},
      {milliseconds(267), false, milliseconds(534)},
      {milliseconds(600), true, milliseconds(801)},
      {milliseconds(-5), true, milliseconds(267)},  // a key pressed just after the moment asked about
  };
  for (const auto& c : cases) {
    const TextCursor cursor = ShowTextCursor(reading, c.since);
    EXPECT_EQ(cursor.bar, c.shows ? std::optional(bar) : std::nullopt) << c.since.count();
    EXPECT_EQ(cursor.nextChange, c.nextChange) << c.since.count();
  }
  // Asked at moment 0, when the same frame would show its bar, so the flag alone makes the
  // difference.
  Framebuffer idle = reading;
  idle.readingLine = false;
  EXPECT_EQ(ShowTextCursor(idle, milliseconds(0)), TextCursor{});
}

}  // namespace
}  // namespace guess
