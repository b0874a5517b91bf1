// Lines, boxes and circles, the coordinate mapping of viewports and world windows, and the time
// drawing takes: checked against pixels the pictures and banners depend on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "services/display_test_platform.h"

namespace guess::testing {
namespace {

// Lines, boxes and circles are drawn in screen, viewport or world coordinates and read back as
// sets of lit pixels, colour counts or single points. Calls build on each other: viewport and
// world window decide where the next point lands, and the pen left by one call is the base for a
// centre given with Origin::Pen. Asking for the mode already in force clears nothing, so a test
// that needs a black screen goes through another mode first. The parameterised suites state
// general rules for lines and rings, while the plain tests pin exact numbers.
struct LineCase {
  Pixel a, b;
};
void PrintTo(const LineCase& c, std::ostream* out) {
  *out << "(" << c.a.x << "," << c.a.y << ")-(" << c.b.x << "," << c.b.y << ")";
}


class LinePixels : public WithDisplay<::testing::TestWithParam<LineCase>> {};

TEST_P(LinePixels, SameBothWaysWithOnePixelPerStepOfTheLongerAxis) {
  const auto [a, b] = GetParam();
  display.SetScreenMode(9);
  display.DrawLine(Point(a.x, a.y), Point(b.x, b.y), 5);
  const PixelSet forward = LitPixels(display);
  EXPECT_EQ(display.state().pen, b);
  // Only a change of mode clears the screen. Without the detour the second line would be drawn
  // over the first, and backward would hold both.
  display.SetScreenMode(1);
  display.SetScreenMode(9);
  display.DrawLine(Point(b.x, b.y), Point(a.x, a.y), 5);
  const PixelSet backward = LitPixels(display);
  EXPECT_EQ(forward, backward);

  const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  EXPECT_EQ(forward.size(), std::size_t(std::max(dx, dy) + 1));
  EXPECT_TRUE(forward.contains({a.x, a.y}));
  EXPECT_TRUE(forward.contains({b.x, b.y}));
  // Along the longer axis every step has exactly one pixel, within half a pixel of the true line.
  for (const auto& [x, y] : forward) {
    if (dx >= dy) {
      // The guard covers the single point, where the divisor would be 0. The bound includes 0.5
      // because a pixel may lie exactly half a step away, as at x 1 of (0, 0)-(2, 1).
      const double exact = dx == 0 ? a.y : a.y + double(b.y - a.y) * (x - a.x) / (b.x - a.x);
      EXPECT_LE(std::abs(y - exact), 0.5) << x << "," << y;
    } else {
      const double exact = a.x + double(b.x - a.x) * (y - a.y) / (b.y - a.y);
      EXPECT_LE(std::abs(x - exact), 0.5) << x << "," << y;
    }
  }
}

// Several lines pass exactly between two pixels: (0, 0)-(10, 3) is at 1.5 when x is 5, and both
// directions must settle that alike. Steep, level, upright and right-to-left lines and a single
// point are covered too.
INSTANTIATE_TEST_SUITE_P(
    Slopes, LinePixels,
    ::testing::Values(LineCase{{0, 0}, {10, 3}}, LineCase{{3, 2}, {20, 11}}, LineCase{{0, 0}, {2, 1}},
                      LineCase{{5, 5}, {5, 20}}, LineCase{{7, 7}, {0, 0}}, LineCase{{100, 40}, {2, 1}},
                      LineCase{{10, 10}, {30, 0}}, LineCase{{50, 50}, {51, 80}}, LineCase{{20, 5}, {0, 5}},
                      LineCase{{416, 192}, {416, 192}}, LineCase{{402, 192}, {367, 220}},
                      LineCase{{129, 136}, {178, 24}}));

TEST_F(DisplayTest, LinesAndBoxesAreClippedWithoutError) {
  display.SetScreenMode(9);
  display.DrawLine(Point(-700, 227), Point(700, 227), 10);
  EXPECT_EQ(CountColour(display, 10), 640);
  // The bar of the playfield: a box reaching x -4 fills from the left edge.
  display.DrawBox(Point(297, 220), Point(-4, 234), 2);
  // Columns 0 to 297 and rows 220 to 234 remain. The pen still takes the second corner as given,
  // with its -4.
  EXPECT_EQ(CountColour(display, 2), 298 * 15);
  EXPECT_EQ(display.PixelAt(0, 220), 2);
  EXPECT_EQ(display.PixelAt(297, 234), 2);
  EXPECT_EQ(display.PixelAt(298, 227), 10);
  EXPECT_EQ(display.state().pen, (Pixel{-4, 234}));

  display.SetViewport({100, 100}, {109, 104}, std::nullopt, std::nullopt, CoordinateMode::Absolute);
  display.DrawBox(Point(0, 0), Point(639, 349), 4);
  display.DrawLine(Point(90, 90), Point(120, 120), 6);
  // The viewport is 10 by 5 pixels. The box fills all 50 and the line recolours five of them,
  // (100, 100) to (104, 104), so the sum is 45 + 5.
  EXPECT_EQ(CountColour(display, 4) + CountColour(display, 6), 50);
  for (const auto& [x, y] : LitPixels(display))
    if (display.PixelAt(x, y) == 4 || display.PixelAt(x, y) == 6) {
      EXPECT_TRUE(x >= 100 && x <= 109 && y >= 100 && y <= 104) << x << "," << y;
    }
  EXPECT_EQ(display.PixelAt(102, 102), 6);  // the line over the box
}

TEST_F(DisplayTest, ColoursAboveTheHighestAreDrawnInTheHighest) {
  display.SetScreenMode(1);
  // Colour 3 is the highest in mode 1, so 9 becomes 3. -1 selects the foreground, which is 3 at
  // first and 2 after SetForeground.
  display.DrawLine(Point(0, 0), Point(0, 0), 9);
  display.DrawLine(Point(1, 0), Point(1, 0), -1);
  display.SetForeground(2);
  display.DrawLine(Point(2, 0), Point(2, 0), -1);
  EXPECT_EQ(display.PixelAt(0, 0), 3);
  EXPECT_EQ(display.PixelAt(1, 0), 3);
  EXPECT_EQ(display.PixelAt(2, 0), 2);
}

TEST_F(DisplayTest, RealPointsRoundHalfToEven) {
  display.SetScreenMode(9);
  // 2.5 and 0.5 go down to 2 and 0, while 3.5 and 1.5 go up to 4 and 2. Rounding halves upwards
  // would put the first point at (3, 1).
  display.DrawLine(Point(2.5f, 0.5f), Point(2.5f, 0.5f), 1);
  display.DrawLine(Point(3.5f, 1.5f), Point(3.5f, 1.5f), 2);
  display.DrawLine(Point(6.49f, 5.51f), Point(6.49f, 5.51f), 3);
  EXPECT_EQ(display.PixelAt(2, 0), 1);
  EXPECT_EQ(display.PixelAt(4, 2), 2);
  EXPECT_EQ(display.PixelAt(6, 6), 3);
  EXPECT_EQ(LitPixels(display).size(), 3u);
}

struct RingCase {
  int mode;
  int radius;
};
void PrintTo(const RingCase& c, std::ostream* out) { *out << "mode " << c.mode << " radius " << c.radius; }


class RingShape : public WithDisplay<::testing::TestWithParam<RingCase>> {};

// The rings must fit on the screen around its centre, because a clipped ring would fail the
// symmetry check. A new radius in the list has to respect that.
TEST_P(RingShape, ReachesItsRadiiAndIsClosed) {
  const auto [mode, r] = GetParam();
  display.SetScreenMode(mode);
  const Pixel c = display.state().pen;
  display.DrawCircle(Point(c.x, c.y), float(r), 1);
  const int aspect = display.state().mode->aspectNumerator;
  // The radius counts columns, and the height is that radius scaled by the mode's aspect in
  // 256ths.
  const int ry = int(std::nearbyint(double(r) * aspect / 256.0));
  const PixelSet ring = LitPixels(display);
  for (const auto& [dx, dy] : {std::pair{r, 0}, {-r, 0}, {0, ry}, {0, -ry}})
    EXPECT_TRUE(ring.contains({c.x + dx, c.y + dy})) << dx << "," << dy;
  for (const auto& [x, y] : ring) {
    EXPECT_LE(std::abs(x - c.x), r);
    EXPECT_LE(std::abs(y - c.y), ry);
    // Symmetric about both axes, and no gaps: each pixel has at least two ring neighbours.
    EXPECT_TRUE(ring.contains({2 * c.x - x, y}) && ring.contains({x, 2 * c.y - y}));
    // Counts the eight surrounding pixels, not the pixel itself. Radius 1 is excused from this
    // rule and from the hollow centre below.
    int neighbours = 0;
    for (int ny = y - 1; ny <= y + 1; ++ny)
      for (int nx = x - 1; nx <= x + 1; ++nx) neighbours += (nx != x || ny != y) && ring.contains({nx, ny});
    if (r > 1) {
      EXPECT_GE(neighbours, 2) << x << "," << y;
    }
  }
  if (r > 1) {
    EXPECT_FALSE(ring.contains({c.x, c.y}));
  }
  EXPECT_EQ(display.state().pen, c);
}

INSTANTIATE_TEST_SUITE_P(Radii, RingShape,
                         ::testing::Values(RingCase{9, 1}, RingCase{9, 2}, RingCase{9, 5}, RingCase{9, 50},
                                           RingCase{9, 170}, RingCase{1, 10}, RingCase{1, 99}, RingCase{7, 3}),
                         [](const auto& test) {
                           return "Mode" + std::to_string(test.param.mode) + "Radius" + std::to_string(test.param.radius);
                         });

TEST_F(DisplayTest, TheOutermostWelcomeRingSpansItsStatedBox) {
  display.SetScreenMode(9);
  display.DrawCircle(Point(315, 170), 230.0f, 6);
  const PixelSet ring = LitPixels(display);
  // The limits start inside out, so a ring without any pixels fails the checks.
  int left = 640, right = -1, top = 350, bottom = -1;
  for (const auto& [x, y] : ring) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  EXPECT_EQ(left, 85);
  EXPECT_EQ(right, 545);
  // The aspect of mode 9 shrinks 230 columns to 168 rows: 170 - 168 = 2 and 170 + 168 = 338.
  EXPECT_EQ(top, 2);
  EXPECT_EQ(bottom, 338);
}

// rx and ry are the expected radii in pixels; the world window shrinks as step grows, so the same
// circle gets larger.
struct ZoomCase {
  int step;
  int rx, ry;
};
void PrintTo(const ZoomCase& c, std::ostream* out) { *out << "step " << c.step; }


class ZoomCircle : public WithDisplay<::testing::TestWithParam<ZoomCase>> {};

// Banner 1: a window of +-160/step by +-100/step over the whole screen, radius 10 world units.
TEST_P(ZoomCircle, HasTheRadiiOfTheBanner) {
  const ZoomCase& c = GetParam();
  display.SetScreenMode(1);
  display.SetWorldWindow(Point(-160.0f / float(c.step), -100.0f / float(c.step)),
                         Point(160.0f / float(c.step), 100.0f / float(c.step)), YAxis::Up);
  display.DrawCircle(Point(0.0f, 0.0f), 10.0f, -1);
  const Pixel centre = display.state().pen;
  // The middle of the window falls at 159.5 and 99.5, between two pixels, so either neighbour is
  // accepted and the ring is measured from the one chosen.
  EXPECT_TRUE(centre.x == 159 || centre.x == 160) << centre.x;
  EXPECT_TRUE(centre.y == 99 || centre.y == 100) << centre.y;
  // The world pen keeps the 0 it was given, where working back from the rounded pixel would give
  // about half a pixel's worth.
  EXPECT_EQ(display.state().penWorld.x, 0.0f);
  const PixelSet ring = LitPixels(display);
  int left = 320, right = -1, top = 200, bottom = -1;
  for (const auto& [x, y] : ring) {
    EXPECT_EQ(display.PixelAt(x, y), 3);
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  EXPECT_EQ(left, centre.x - c.rx);
  EXPECT_EQ(right, centre.x + c.rx);
  EXPECT_EQ(top, centre.y - c.ry);
  EXPECT_EQ(bottom, centre.y + c.ry);
}

// Ten units are about 10 * step pixels across. The height follows from that width and the aspect,
// not from the vertical scale of the window: at step 1 it is 8 rows, although ten units upwards
// would span about ten.
INSTANTIATE_TEST_SUITE_P(Steps, ZoomCircle,
                         ::testing::Values(ZoomCase{1, 10, 8}, ZoomCase{3, 30, 25}, ZoomCase{5, 50, 42},
                                           ZoomCase{7, 70, 58}, ZoomCase{9, 90, 75}),
                         [](const auto& test) { return "Step" + std::to_string(test.param.step); });

TEST_F(DisplayTest, BannerOneZoomIsCentredOnTheScreenAndClippedToTheSmallViewport) {
  display.SetScreenMode(1);
  display.SetViewport({10, 10}, {300, 180}, std::nullopt, 1, CoordinateMode::Relative);
  // A relative viewport puts the pen in its own middle: 10 + 291 / 2 = 155 and 10 + 171 / 2 = 95,
  // in whole numbers. The absolute one below uses the middle of the screen.
  EXPECT_EQ(display.state().pen, (Pixel{155, 95}));
  display.MoveCursor(1, 11);
  display.PrintText("ORVAND SOFTWARE", LineEnd::No);
  display.SetViewport({80, 80}, {200, 125}, std::nullopt, 1, CoordinateMode::Absolute);
  EXPECT_EQ(display.state().pen, (Pixel{160, 100}));
  display.MoveCursor(11, 11);
  display.PrintText("ORVAND SOFTWARE", LineEnd::No);
  // Mode 1 is already in force, so the small viewport, both texts and the frames survive this
  // call.
  display.SetScreenMode(1);
  for (int step = 1; step <= 7; step += 2) {
    display.SetWorldWindow(Point(-160.0f / float(step), -100.0f / float(step)),
                           Point(160.0f / float(step), 100.0f / float(step)), YAxis::Up);
    display.DrawCircle(Point(0.0f, 0.0f), 10.0f, -1);
  }
  // At step 9 the radii are 90 and 75. The viewport corner farthest from the centre, 80 columns
  // and 25 rows away, is still within the ring: 0.79 + 0.11 is below 1.
  const auto beforeFifth = display.framebuffer().pixels;
  display.SetWorldWindow(Point(-160.0f / 9, -100.0f / 9), Point(160.0f / 9, 100.0f / 9), YAxis::Up);
  display.DrawCircle(Point(0.0f, 0.0f), 10.0f, -1);
  EXPECT_EQ(display.framebuffer().pixels, beforeFifth);  // the fifth circle lies wholly outside

  // A frame lies one pixel outside its viewport, so (80, 80) has its corner at (79, 79).
  for (const Pixel frame : {Pixel{9, 9}, Pixel{301, 181}, Pixel{79, 79}, Pixel{201, 126}, Pixel{140, 79}})
    EXPECT_EQ(display.PixelAt(frame.x, frame.y), 1) << frame.x << "," << frame.y;
  EXPECT_TRUE(CellsShow(screen(), 1, 11, "ORVAND SOFTWARE", 3));
  // Circle pixels only inside the small viewport, below the text line that shares it.
  for (const auto& [x, y] : LitPixels(display)) {
    // Both texts are in colour 3 as well and must be skipped: rows 0 to 7 for the first, and 15
    // cells from x 80 to 199 for the second.
    if (display.PixelAt(x, y) != 3 || y < 8 || (y >= 80 && y < 88 && x >= 80 && x < 200)) continue;
    EXPECT_TRUE(x >= 80 && x <= 200 && y >= 80 && y <= 125) << x << "," << y;
  }
  // The first circle is whole (radii 10 and 8 about the screen centre).
  EXPECT_EQ(display.PixelAt(150, 100), 3);
  EXPECT_EQ(display.PixelAt(170, 100), 3);
  EXPECT_EQ(display.PixelAt(160, 108), 3);

  // The second text lies within the viewport and goes with the circles; the first text and both
  // frames lie outside it and stay.
  display.ClearScreen();
  for (int y = 80; y <= 125; ++y)
    for (int x = 80; x <= 200; ++x) ASSERT_EQ(display.PixelAt(x, y), 0) << x << "," << y;
  EXPECT_TRUE(CellsShow(screen(), 1, 11, "ORVAND SOFTWARE", 3));
  EXPECT_EQ(display.PixelAt(79, 79), 1);
  EXPECT_EQ(display.PixelAt(9, 9), 1);
}

TEST_F(DisplayTest, BannerThreeArcsAroundACentreBeyondTheEdge) {
  display.SetScreenMode(1);
  display.DrawCircle(Point(320, 100), 200.0f, 1);
  // The first circle left the pen at its centre, one column past the right edge. An offset of (0,
  // 0) therefore gives the same centre.
  display.DrawCircle(Point(0, 0), 100.0f, -1, Origin::Pen);
  EXPECT_EQ(display.state().pen, (Pixel{320, 100}));
  display.DrawCircle(Point(321, 100), 200.0f, 2);

  EXPECT_EQ(display.PixelAt(120, 100), 1);  // the cyan fringe left of the magenta arc
  EXPECT_EQ(display.PixelAt(121, 100), 2);
  EXPECT_EQ(display.PixelAt(220, 100), 3);
  // A radius of 100 makes 83 rows in this mode: 100 - 83 = 17 and 100 + 83 = 183.
  EXPECT_EQ(display.PixelAt(319, 17), 3);
  EXPECT_EQ(display.PixelAt(319, 183), 3);
  // The big arcs leave the screen at its top and bottom edges near x 160.
  for (int y : {0, 199}) {
    // The big arcs are about 167 rows high. At 100 rows from the centre they are 0.8 * 200 = 160
    // columns out, which is x 160.
    bool found = false;
    for (int x = 150; x <= 170; ++x) found = found || display.PixelAt(x, y) != 0;
    EXPECT_TRUE(found) << y;
  }
  // A circle wholly off the screen draws nothing and is no error.
  const auto before = display.framebuffer().pixels;
  display.DrawCircle(Point(-500, -500), 10.0f, 3);
  EXPECT_EQ(display.framebuffer().pixels, before);
}

TEST_F(DisplayTest, AWindowOverARelativeViewportSpansTheViewport) {
  display.SetScreenMode(9);
  display.SetViewport({10, 20}, {110, 70}, std::nullopt, std::nullopt, CoordinateMode::Relative);
  display.DrawLine(Point(5, 5), Point(5, 5), 1);  // without a window: offsets from the corner
  EXPECT_EQ(display.PixelAt(15, 25), 1);
  // The corners may come in either order. 100 units over 100 pixel steps make a unit one pixel, so
  // (50, 25) lands on (10 + 50, 20 + 25).
  display.SetWorldWindow(Point(100, 50), Point(0, 0), YAxis::Down);
  display.DrawLine(Point(0, 0), Point(0, 0), 2);
  display.DrawLine(Point(100, 50), Point(100, 50), 3);
  display.DrawLine(Point(50, 25), Point(50, 25), 4);
  EXPECT_EQ(display.PixelAt(10, 20), 2);
  EXPECT_EQ(display.PixelAt(110, 70), 3);
  EXPECT_EQ(display.PixelAt(60, 45), 4);
  EXPECT_EQ(display.state().pen, (Pixel{60, 45}));
  EXPECT_EQ(display.state().penWorld.x, 50.0f);
  EXPECT_EQ(display.state().penWorld.y, 25.0f);

  display.SetWorldWindow(Point(0, 0), Point(100, 50), YAxis::Up);
  display.DrawLine(Point(0, 0), Point(0, 0), 5);
  EXPECT_EQ(display.PixelAt(10, 70), 5);
  // A relative circle centre is measured in world units from the pen.
  display.DrawCircle(Point(50, 25), 0.0f, 6, Origin::Pen);
  // The pen was at world (0, 0) on row 70, so the centre is 25 rows above it. Offsets in pixels
  // would give (60, 95), outside the viewport.
  EXPECT_EQ(display.PixelAt(60, 45), 6);
}

TEST_F(DisplayTest, AWindowOverAnAbsoluteViewportSpansTheScreenAndStillClips) {
  display.SetScreenMode(1);
  display.SetViewport({80, 80}, {200, 125}, std::nullopt, std::nullopt, CoordinateMode::Absolute);
  // Units equal screen pixels here, and the viewport only clips: the point at (10, 10) lights
  // nothing but still moves the pen.
  display.SetWorldWindow(Point(0, 0), Point(319, 199), YAxis::Down);
  display.DrawLine(Point(100, 100), Point(100, 100), 2);
  display.DrawLine(Point(10, 10), Point(10, 10), 2);
  EXPECT_EQ(LitPixels(display), (PixelSet{{100, 100}}));
  EXPECT_EQ(display.state().pen, (Pixel{10, 10}));
  // The pen in world units follows a new viewport.
  display.SetViewport({0, 0}, {99, 49}, std::nullopt, std::nullopt, CoordinateMode::Relative);
  EXPECT_EQ(display.state().pen, (Pixel{50, 25}));
  // The window stays in force and now spans 99 pixel steps, so pen x 50 is about 161 units.
  EXPECT_FLOAT_EQ(display.state().penWorld.x, 50.0f * 319.0f / 99.0f);
}

TEST_F(DisplayTest, ViewportFillAndBorder) {
  display.SetScreenMode(7);
  display.SetViewport({20, 15}, {10, 10}, 4, 14, CoordinateMode::Absolute);
  // Both corners are included and may be reversed: 11 columns by 6 rows. The border around them
  // has two rows of 13 and two columns of 6.
  EXPECT_EQ(CountColour(display, 4), 11 * 6);
  EXPECT_EQ(CountColour(display, 14), 13 * 2 + 6 * 2);
  EXPECT_EQ(display.PixelAt(9, 9), 14);
  EXPECT_EQ(display.PixelAt(21, 16), 14);
  EXPECT_EQ(display.PixelAt(10, 10), 4);
  // A border along the screen edge is drawn where it fits.
  display.SetViewport({0, 0}, {30, 30}, std::nullopt, 1, CoordinateMode::Absolute);
  // The top and left edges fall off the screen. The bottom edge keeps 32 pixels with its corner,
  // the right edge 31 more.
  EXPECT_EQ(CountColour(display, 1), 32 + 31);
}

TEST_F(DisplayTest, DrawingTakesTimeAndTextDoesNot) {
  display.SetScreenMode(9);
  display.DrawLine(Point(0, 0), Point(639, 0), 1);
  // A tick stands for 800 pixels. These 640 do not fill one and are carried over.
  EXPECT_EQ(platform.Now(), 0);
  display.DrawLine(Point(0, 1), Point(639, 1), 1);  // 1280 pixels: one tick, 480 left over
  EXPECT_EQ(platform.Now(), 1);
  display.DrawBox(Point(0, 0), Point(639, 349), 2);  // 224000 / 8 = 28000 more
  // The carried 480 plus 28000 make 35 ticks and leave 480 again.
  EXPECT_EQ(platform.Now(), 36);
  display.DrawLine(Point(-100, 5), Point(-1, 5), 1);  // nothing written, nothing paid
  display.PrintText(std::string(500, 'x'), LineEnd::Yes);
  display.ClearScreen();
  display.SetScreenMode(7);
  display.SetScreenMode(9);
  EXPECT_EQ(platform.Now(), 36);
  display.DrawCircle(Point(320, 175), 100.0f, 3);
  const auto ring = LitPixels(display).size();
  // The calls in between left the carried 480 alone. The mode changes blanked the screen, so the
  // lit pixels are the ring's own.
  EXPECT_EQ(platform.Now(), 36 + std::int64_t(480 + ring) / 800);
}

}  // namespace
}  // namespace guess::testing
