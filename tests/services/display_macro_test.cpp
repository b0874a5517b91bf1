// Turtle macros: moves, the B prefix, absolute and relative M, colours, sub-macro references and
// the flood fill they run (its pixel rule: raster_test.cpp), with the banner-2 triangle as the case
// the game depends on.
#include <gtest/gtest.h>

#include <string>

#include "services/display_test_platform.h"
#include "services/stop.h"

namespace guess::testing {
namespace {

// Each macro string is judged by what it leaves behind: the pen position, the number of lit pixels
// and the colour at chosen points. A later macro goes on from the pen of the earlier one until a
// change of screen mode puts it back in the centre. InsideTriangle describes the strict interior
// of the banner triangle, without its edges, as the measure for the fill.
bool InsideTriangle(int x, int y) { return y > 100 && y < 160 && std::abs(x - 160) < y - 100; }

TEST_F(DisplayTest, BannerTwoTriangleIsClosedAndItsFillStaysInside) {
  display.SetScreenMode(1);
  // F60 runs from (160, 100) to (220, 160), L120 to (100, 160) and E60 back to the start, which
  // closes the outline.
  const MacroVariables variables{{"triangleMacro", "F60 L120 E60"}};
  display.DrawMacro("C2 X" + MacroReference("triangleMacro"), variables);
  EXPECT_EQ(display.state().pen, (Pixel{160, 100}));
  EXPECT_EQ(display.PixelAt(160, 100), 2);
  EXPECT_EQ(display.PixelAt(220, 160), 2);
  EXPECT_EQ(display.PixelAt(100, 160), 2);
  // The three corners belong to two sides each and count once.
  EXPECT_EQ(CountColour(display, 2), 61 + 121 + 61 - 3);

  // BD30 moves to (160, 130) without drawing, and P1,2 fills from there with 1 up to border colour
  // 2. Rows 101 to 159 hold 1, 3, 5 up to 117 inner pixels, 59 * 59 in all.
  display.DrawMacro("BD30 P1,2 C3 M-30,-30", variables);
  EXPECT_EQ(display.state().pen, (Pixel{130, 100}));
  // The white line runs from (160, 130) to (130, 100): 15 of its pixels lie inside the triangle.
  EXPECT_EQ(CountColour(display, 1), 59 * 59 - 15);
  for (const auto& [x, y] : LitPixels(display)) {
    if (display.PixelAt(x, y) == 1) {
      EXPECT_TRUE(InsideTriangle(x, y)) << x << "," << y;
    }
  }
  for (int i = 0; i <= 30; ++i) EXPECT_EQ(display.PixelAt(160 - i, 130 - i), 3) << i;
  EXPECT_EQ(display.PixelAt(145, 115), 3);  // where it crosses the left edge
  EXPECT_EQ(display.PixelAt(160, 99), 0);
  EXPECT_EQ(display.PixelAt(160, 161), 0);
}

TEST_F(DisplayTest, AFillFromTheBorderColourOrOutsideTheViewportDoesNothing) {
  display.SetScreenMode(9);
  display.DrawLine(Point(0, 10), Point(639, 10), 4);
  const auto before = display.framebuffer().pixels;
  // The pen stands on the line, whose colour 4 is also the border colour, so the fill cannot
  // start.
  display.DrawMacro("BM5,10 P1,4");
  EXPECT_EQ(display.framebuffer().pixels, before);
  display.SetViewport({100, 100}, {200, 200}, std::nullopt, std::nullopt, CoordinateMode::Absolute);
  display.DrawMacro("BM5,50 P1,4");
  EXPECT_EQ(display.framebuffer().pixels, before);
}

struct MoveCase {
  const char* macro;
  Pixel pen;       // from the screen centre (320, 175) of mode 9
  int lit;         // pixels drawn
};
void PrintTo(const MoveCase& c, std::ostream* out) { *out << '"' << c.macro << '"'; }


class MacroMove : public WithDisplay<::testing::TestWithParam<MoveCase>> {};

TEST_P(MacroMove, EndsAtItsPenWithItsPixels) {
  const MoveCase& c = GetParam();
  display.SetScreenMode(9);
  display.DrawMacro(c.macro);
  EXPECT_EQ(display.state().pen, c.pen);
  EXPECT_EQ(LitPixels(display).size(), std::size_t(c.lit));
}

// A drawn move lights its start pixel too: U10 gives 11, and L3 R3 only 4 as it retraces itself. A
// sign on the first number makes M relative, so BM-10,20 ends at (310, 195).
INSTANTIATE_TEST_SUITE_P(
    Commands, MacroMove,
    ::testing::Values(MoveCase{"U10", {320, 165}, 11}, MoveCase{"d10", {320, 185}, 11},
                      MoveCase{"L3 R3", {320, 175}, 4}, MoveCase{"E5", {325, 170}, 6}, MoveCase{"F5", {325, 180}, 6},
                      MoveCase{"G5", {315, 180}, 6}, MoveCase{"H5", {315, 170}, 6}, MoveCase{"U", {320, 174}, 2},
                      MoveCase{"BU10", {320, 165}, 0}, MoveCase{"BD30R", {321, 205}, 2},
                      MoveCase{"BR-5", {315, 175}, 0}, MoveCase{"U 10", {320, 165}, 11},
                      MoveCase{"BH3;BG2", {315, 174}, 0}, MoveCase{"M10,20", {10, 20}, 311},
                      MoveCase{"BM+10,-20", {330, 155}, 0}, MoveCase{"BM-10,20", {310, 195}, 0},
                      MoveCase{"bm 0 , 0", {0, 0}, 0}, MoveCase{"C0 U5 C2 BU1 U1", {320, 168}, 2}));

TEST_F(DisplayTest, MacroColourStartsAtTheForegroundAndIsClamped) {
  display.SetScreenMode(1);
  display.DrawMacro("R2");
  EXPECT_EQ(display.PixelAt(161, 100), 3);
  display.SetForeground(2);
  // Strokes share end pixels and the later one wins, so the middle columns are read. C20 is held
  // at 3 and C-1 returns to the foreground.
  display.DrawMacro("R2 C1 R2 C20 R2 C-1 R2");
  EXPECT_EQ(display.PixelAt(163, 100), 2);
  EXPECT_EQ(display.PixelAt(165, 100), 1);
  EXPECT_EQ(display.PixelAt(167, 100), 3);
  EXPECT_EQ(display.PixelAt(169, 100), 2);
  display.SetScreenMode(9);
  display.SetForeground(4);
  display.DrawMacro("L1");
  EXPECT_EQ(display.PixelAt(319, 175), 4);
}

TEST_F(DisplayTest, SubMacrosNestSixteenDeepAndNoFurther) {
  display.SetScreenMode(9);
  MacroVariables chain;
  // Each of the sixteen levels moves one pixel: 320 + 16 = 336.
  for (int i = 1; i <= 16; ++i) chain["n" + std::to_string(i)] = i < 16 ? "R1 Xn" + std::to_string(i + 1) + ";" : "R1";
  display.DrawMacro("X" + MacroReference("n1"), chain);
  EXPECT_EQ(display.state().pen, (Pixel{336, 175}));
  // n0 adds a level on top, which makes n16 the seventeenth.
  chain["n0"] = "X" + MacroReference("n1");
  EXPECT_THROW(display.DrawMacro("Xn0;", chain), ProgramStop);
  // A macro that runs itself stops on its seventeenth level, keeping the moves made so far.
  display.SetScreenMode(7);
  // The second Xself; would add moves if the stop ended only the innermost level.
  EXPECT_THROW(display.DrawMacro("Xself;", {{"self", "R1 Xself; Xself;"}}), ProgramStop);
  EXPECT_EQ(display.state().pen, (Pixel{176, 100}));
  EXPECT_EQ(LitPixels(display).size(), 17u);
}

}  // namespace
}  // namespace guess::testing
