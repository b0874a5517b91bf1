// Screen modes, text cells, the cursor, scrolling and clearing: what the game's screens rely on
// when they write texts and switch between screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/display_test_platform.h"

namespace guess::testing {
namespace {

// Text is written through the display, then checked in three places: the cells in the framebuffer,
// the cursor, and the events recorded by the platform. Rows and columns count from 1, and a cell
// is 8 pixels wide and as high as the mode says. A change of mode makes one event and a print
// another, so event counts also show when a call did nothing or stayed silent. Printing, echoing
// and MoveCursor work on one cursor. Text ignores the viewport, while drawing and clearing are
// confined to it.
TEST_F(DisplayTest, StartsOnTheClearedTextScreen) {
  EXPECT_EQ(platform.framebuffer(), &display.framebuffer());
  EXPECT_EQ(display.state().mode->mode, 0);
  EXPECT_EQ(display.framebuffer().width, 640);
  EXPECT_EQ(display.framebuffer().height, 350);
  EXPECT_EQ(display.state().foreground, 7);
  EXPECT_EQ(display.state().cursorRow, 1);
  EXPECT_EQ(display.state().cursorColumn, 1);
  EXPECT_TRUE(LitPixels(display).empty());
  display.PrintText("Hi", LineEnd::Yes);
  EXPECT_TRUE(CellsShow(screen(), 1, 1, "Hi", 7));
  EXPECT_EQ(display.state().cursorRow, 2);
}

// The sizes hang together: columns * 8 is the width and 25 * cellHeight the height, such as 80 * 8
// = 640 and 25 * 14 = 350 in mode 9.
struct ModeCase {
  int mode;
  int width, height, columns, cellHeight, foreground;
  std::uint32_t colour1;  // RGB of colour number 1
};
void PrintTo(const ModeCase& c, std::ostream* out) { *out << "mode " << c.mode; }


class ModeSwitch : public WithDisplay<::testing::TestWithParam<ModeCase>> {};

TEST_P(ModeSwitch, SetsTheModeDefaults) {
  const ModeCase& c = GetParam();
  display.SetScreenMode(c.mode);
  const Framebuffer& fb = display.framebuffer();
  EXPECT_EQ(fb.mode, c.mode);
  EXPECT_EQ(fb.width, c.width);
  EXPECT_EQ(fb.height, c.height);
  EXPECT_EQ(fb.palette[1], c.colour1);
  EXPECT_EQ(display.state().mode->columns, c.columns);
  EXPECT_EQ(display.state().mode->cellHeight, c.cellHeight);
  EXPECT_EQ(display.state().foreground, c.foreground);
  EXPECT_EQ(display.state().pen, (Pixel{c.width / 2, c.height / 2}));
  // This count has to come before the text below, which adds an event of its own.
  ASSERT_EQ(platform.events.size(), 1u);
  EXPECT_EQ(platform.events[0].kind, GameEvent::Kind::Mode);
  EXPECT_EQ(platform.events[0].number, c.mode);
  // The last text cell is on the grid and its glyph fills it exactly.
  display.MoveCursor(25, c.columns);
  display.PrintText("W", LineEnd::No);
  EXPECT_TRUE(CellShows(screen(), 25, c.columns, 'W', c.foreground));
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeSwitch,
                         ::testing::Values(ModeCase{1, 320, 200, 40, 8, 3, 0x55FFFF},
                                           ModeCase{7, 320, 200, 40, 8, 15, 0x0000AA},
                                           ModeCase{9, 640, 350, 80, 14, 15, 0x0000AA}),
                         [](const auto& test) { return "Mode" + std::to_string(test.param.mode); });

TEST_F(DisplayTest, TheModeInForceKeepsEverythingAndAnotherModeClearsIt) {
  display.SetScreenMode(7);
  display.SetForeground(9);
  display.SetViewport({10, 10}, {100, 80}, std::nullopt, 2, CoordinateMode::Relative);
  display.DrawLine(Point(0, 0), Point(20, 5), 4);
  display.MoveCursor(20, 3);
  display.PrintText("kept", LineEnd::No);
  // Pixels and state are copied here, because the display goes on changing its own.
  const std::vector<std::uint8_t> before = display.framebuffer().pixels;
  const DisplayState state = display.state();

  display.SetScreenMode(7);
  EXPECT_EQ(display.framebuffer().pixels, before);
  ASSERT_TRUE(display.state().viewport.has_value());
  EXPECT_EQ(display.state().viewport->topLeft, (Pixel{10, 10}));
  EXPECT_EQ(display.state().foreground, 9);
  EXPECT_EQ(display.state().pen, state.pen);
  EXPECT_EQ(display.state().cursorColumn, state.cursorColumn);
  EXPECT_EQ(platform.events.size(), 2u);  // the first switch and the text; no second switch

  // Mode 7 must be left and entered again to get the reset, since the repeated call above kept
  // everything.
  display.SetScreenMode(9);
  display.SetScreenMode(7);
  EXPECT_TRUE(LitPixels(display).empty());
  EXPECT_FALSE(display.state().viewport.has_value());
  EXPECT_FALSE(display.state().window.has_value());
  EXPECT_EQ(display.state().foreground, 15);
  EXPECT_EQ(display.state().pen, (Pixel{160, 100}));
  EXPECT_EQ(display.state().cursorRow, 1);
  EXPECT_EQ(display.state().cursorColumn, 1);
  // Drawing is no longer clipped to the old viewport.
  display.DrawLine(Point(0, 0), Point(0, 0), 4);
  // Under the old relative viewport this point would have landed on (10, 10).
  EXPECT_EQ(display.PixelAt(0, 0), 4);
}

TEST_F(DisplayTest, TextReplacesWholeCellsAndIsReported) {
  display.SetScreenMode(9);
  // The coloured ground shows up a cell written without its background, which would go unnoticed
  // on black.
  display.DrawBox(Point(0, 0), Point(639, 349), 4);
  display.SetViewport({300, 300}, {310, 310}, std::nullopt, std::nullopt, CoordinateMode::Absolute);
  display.SetForeground(14);
  display.MoveCursor(3, 5);
  display.PrintText("Ab", LineEnd::No);
  // Cells are written whole, background included, and the viewport does not clip them.
  EXPECT_TRUE(CellsShow(screen(), 3, 5, "Ab", 14));
  // Column 5 starts at x 32, column 6 ends at 47 and row 3 starts at y 28. The pixels at 31 and 48
  // must keep the box colour.
  EXPECT_EQ(display.PixelAt(8 * 4 - 1, 14 * 2), 4);  // just left of the first cell
  EXPECT_EQ(display.PixelAt(8 * 6, 14 * 2), 4);      // just right of the second
  EXPECT_EQ(display.state().cursorColumn, 7);
  // An empty text still ends the line and is reported at column 7, where the cursor stood. The
  // line end shows only in the cursor, not in the reported text.
  display.PrintText("", LineEnd::Yes);
  EXPECT_EQ(display.state().cursorRow, 4);
  EXPECT_EQ(display.state().cursorColumn, 1);

  ASSERT_EQ(platform.events.size(), 3u);
  const GameEvent& text = platform.events[1];
  EXPECT_EQ(text.kind, GameEvent::Kind::Text);
  EXPECT_EQ(text.row, 3);
  EXPECT_EQ(text.column, 5);
  EXPECT_EQ(text.text, "Ab");
  EXPECT_EQ(platform.events[2].text, "");
  EXPECT_EQ(platform.events[2].column, 7);

  // The line editor's echo writes the same cells but reports nothing.
  display.EchoCharacter('7');
  display.EndLine();
  EXPECT_TRUE(CellShows(screen(), 4, 1, '7', 14));
  EXPECT_EQ(display.state().cursorRow, 5);
  EXPECT_EQ(platform.events.size(), 3u);
}

// text is the whole output: a blank where a minus sign would be, the digits and one blank after
// them.
struct IntegerCase {
  std::int16_t value;
  const char* text;
};
void PrintTo(const IntegerCase& c, std::ostream* out) { *out << c.value; }


class PrintIntegerForm : public WithDisplay<::testing::TestWithParam<IntegerCase>> {};

TEST_P(PrintIntegerForm, WritesSignDigitsAndABlankThenEndsTheLine) {
  const IntegerCase& c = GetParam();
  display.SetScreenMode(9);
  // Row 11 covers y 140 to 153 and column 53 starts at x 416, so the box lies under all seven
  // cells of the longest number.
  display.DrawBox(Point(400, 140), Point(500, 153), 2);  // cells under the number must be replaced
  display.MoveCursor(11, 53);
  display.PrintInteger(c.value);
  EXPECT_TRUE(CellsShow(screen(), 11, 53, c.text, 15));
  EXPECT_EQ(display.state().cursorRow, 12);
  EXPECT_EQ(display.state().cursorColumn, 1);
  ASSERT_EQ(platform.events.size(), 2u);
  EXPECT_EQ(platform.events[1].text, c.text);
  EXPECT_EQ(platform.events[1].row, 11);
  EXPECT_EQ(platform.events[1].column, 53);
}

// The last two cases are the ends of the 16-bit range; -32768 has no positive counterpart in that
// type.
INSTANTIATE_TEST_SUITE_P(Values, PrintIntegerForm,
                         ::testing::Values(IntegerCase{-5, "-5 "}, IntegerCase{7, " 7 "}, IntegerCase{0, " 0 "},
                                           IntegerCase{10, " 10 "}, IntegerCase{-32768, "-32768 "},
                                           IntegerCase{32767, " 32767 "}));

TEST_F(DisplayTest, TextWrapsAndScrollsRowsOneToTwentyFour) {
  display.SetScreenMode(7);
  // The two words mark rows 1 and 2. One scroll must push the first off the top and bring the
  // second up to row 1.
  display.PrintText("first", LineEnd::Yes);
  display.PrintText("second", LineEnd::Yes);
  display.MoveCursor(25, 1);
  display.PrintText("bottom", LineEnd::No);
  display.MoveCursor(24, 39);
  display.PrintText("ABC", LineEnd::No);  // C goes past column 40: wrap, on row 24 a scroll

  EXPECT_TRUE(CellsShow(screen(), 1, 1, "second", 15));
  // A and B filled columns 39 and 40 of row 24 and moved up with the scroll, while C was written
  // on the fresh row.
  EXPECT_TRUE(CellsShow(screen(), 23, 39, "AB", 15));
  EXPECT_TRUE(CellShows(screen(), 24, 1, 'C', 15));
  EXPECT_TRUE(CellsShow(screen(), 24, 2, "      ", 15));  // the new row 24 starts blank
  EXPECT_TRUE(CellsShow(screen(), 25, 1, "bottom", 15));   // row 25 does not move
  EXPECT_EQ(display.state().cursorRow, 24);
  EXPECT_EQ(display.state().cursorColumn, 2);

  // A line end on row 25 scrolls the same band and leaves the cursor on row 24.
  display.MoveCursor(25, 10);
  display.PrintText("x", LineEnd::Yes);
  // C stood on row 24 until now, so finding it on row 23 proves that the band moved once more.
  EXPECT_TRUE(CellShows(screen(), 23, 1, 'C', 15));
  EXPECT_TRUE(CellsShow(screen(), 25, 1, "bottom", 15));
  EXPECT_TRUE(CellShows(screen(), 25, 10, 'x', 15));
  EXPECT_EQ(display.state().cursorRow, 24);
  EXPECT_EQ(display.state().cursorColumn, 1);
}

TEST_F(DisplayTest, AFullRowThenALineEndMovesDownOneRow) {
  display.SetScreenMode(7);
  display.MoveCursor(5, 1);
  // Forty characters fill the row and leave the wrap pending, so the line end goes to row 6.
  // Wrapping at once and then ending the line would give row 7.
  display.PrintText(std::string(40, '#'), LineEnd::Yes);
  EXPECT_TRUE(CellsShow(screen(), 5, 1, std::string(40, '#'), 15));
  EXPECT_EQ(display.state().cursorRow, 6);
  EXPECT_EQ(display.state().cursorColumn, 1);
  // This starts on row 6: forty characters fill it, and the next one carries out the wrap and
  // opens row 7.
  display.PrintText(std::string(41, '*'), LineEnd::No);
  EXPECT_TRUE(CellShows(screen(), 7, 1, '*', 15));
  EXPECT_EQ(display.state().cursorRow, 7);
  EXPECT_EQ(display.state().cursorColumn, 2);
}

TEST_F(DisplayTest, ClearScreenWithAViewportBlanksOnlyTheViewport) {
  display.SetScreenMode(1);
  display.MoveCursor(1, 11);
  display.PrintText("ORVAND SOFTWARE", LineEnd::No);
  // The border is drawn just outside the viewport, at (79, 79) and (201, 126) among others, so the
  // clear below must leave it standing.
  display.SetViewport({80, 80}, {200, 125}, std::nullopt, 1, CoordinateMode::Absolute);
  display.DrawBox(Point(0, 0), Point(319, 199), 2);  // clipped to the viewport
  // A place other than home shows that clearing a viewport leaves the cursor alone.
  display.MoveCursor(20, 5);
  display.ClearScreen();

  EXPECT_EQ(CountColour(display, 2), 0);
  EXPECT_TRUE(CellsShow(screen(), 1, 11, "ORVAND SOFTWARE", 3));
  EXPECT_EQ(display.PixelAt(79, 79), 1);
  EXPECT_EQ(display.PixelAt(201, 126), 1);
  EXPECT_EQ(display.state().cursorRow, 20);
  EXPECT_EQ(display.state().cursorColumn, 5);

  // Without a viewport the whole screen goes and the cursor goes home.
  display.SetScreenMode(9);
  // The change to mode 9 dropped the viewport. The text and the line give this clear something to
  // remove, and the cursor a row to return from.
  display.PrintText("gone", LineEnd::Yes);
  display.DrawLine(Point(0, 300), Point(639, 300), 3);
  display.ClearScreen();
  EXPECT_TRUE(LitPixels(display).empty());
  EXPECT_EQ(display.state().cursorRow, 1);
  EXPECT_EQ(display.state().cursorColumn, 1);
}

}  // namespace
}  // namespace guess::testing

namespace guess::testing {
namespace {

// The framebuffer carries the text cursor and its colour for a backend's blinking cursor.
TEST_F(DisplayTest, FramebufferFollowsTheTextCursor) {
  display.SetScreenMode(9);
  // Reads the framebuffer afresh at each call, in the order row, column, colour, so one comparison
  // checks all three.
  auto cursorOf = [&] {
    const Framebuffer& fb = display.framebuffer();
    return std::vector<int>{fb.cursorRow, fb.cursorColumn, fb.cursorColour};
  };
  EXPECT_EQ(cursorOf(), (std::vector<int>{1, 1, 15}));
  display.MoveCursor(6, 11);
  // The echoed character moves the cursor from column 11 to 12.
  display.EchoCharacter('4');
  EXPECT_EQ(cursorOf(), (std::vector<int>{6, 12, 15}));
  display.EndLine();
  EXPECT_EQ(cursorOf(), (std::vector<int>{7, 1, 15}));
  display.SetForeground(9);
  // Column 80 is the last in mode 9. The cursor must stay on it, since a backend could not show
  // one in column 81.
  display.MoveCursor(3, 80);
  display.PrintText("x", LineEnd::No);  // the wrap waits for the next character
  EXPECT_EQ(cursorOf(), (std::vector<int>{3, 80, 9}));
}

}  // namespace
}  // namespace guess::testing
