// The opening screens on the headless machine: rings, cascade and the three banners, checked
// pixel by pixel where the screens' layout fixes them.
#include <gtest/gtest.h>

#include <string>

#include "screens/opening.h"
#include "support/cells.h"
#include "support/recording_platform.h"
#include "support/test_support.h"

namespace guess {
namespace {

using testing::CellsShow;
using testing::KeepPicture;
using Kind = GameEvent::Kind;

struct Bench {
  testing::RecordingPlatform platform{HeadlessPlatform::Options{}};
  Machine machine{platform};
  const Framebuffer& fb() const { return machine.display.framebuffer(); }
  int At(int x, int y) const { return machine.display.PixelAt(x, y); }
};

TEST(WelcomeRings, RingRadiusRHasColourRMod16) {
  Bench b;
  ShowWelcomeRings(b.machine);
  int wrong = 0;
  for (int r = 1; r <= 230; ++r)
    for (int x : {315 - r, 315 + r}) {
      if (x >= 272 && x <= 359) continue;  // under "Wellcome to", which blacks out its cells
      wrong += b.At(x, 170) != r % 16;
    }
  EXPECT_EQ(wrong, 0) << KeepPicture(b.fb(), "rings");
  // The outermost (brown) ring reaches y 2 and 338 and x 85 and 545, and no further.
  EXPECT_EQ(b.At(315, 2), 6);
  EXPECT_EQ(b.At(315, 338), 6);
  EXPECT_EQ(b.At(85, 170), 6);
  EXPECT_EQ(b.At(545, 170), 6);
  for (int x = 0; x < 640; ++x) {
    EXPECT_EQ(b.At(x, 1), 0);
    EXPECT_EQ(b.At(x, 339), 0);
  }
  for (int y = 0; y < 350; ++y) {
    EXPECT_EQ(b.At(84, y), 0);
    EXPECT_EQ(b.At(546, y), 0);
  }
  EXPECT_TRUE(CellsShow(b.fb(), 13, 35, "Wellcome to", 15));
  EXPECT_EQ(b.platform.TextsAt(13, 35), std::vector<std::string>{"Wellcome to"});
}

TEST(Cascade, FifteenColouredLinesEachWithItsBell) {
  Bench b;
  ShowWelcomeRings(b.machine);
  ShowMadeByCascade(b.machine);
  EXPECT_EQ(b.fb().mode, 7);
  for (int i = 1; i <= 15; ++i)
    EXPECT_TRUE(CellsShow(b.fb(), i, i + 6, "A game made of:", i)) << "line " << i << " " << KeepPicture(b.fb(), "cascade");
  EXPECT_EQ(b.machine.display.state().foreground, 15);
  // A bell follows every line before the next one is written.
  auto bells = b.platform.bells();
  ASSERT_EQ(bells.size(), 15u);
  int line = 0;
  for (const auto& e : b.platform.events)
    if (e.event.kind == Kind::Text && e.event.text == "A game made of:") {
      ASSERT_LT(line, 15);
      EXPECT_GE(bells[std::size_t(line)], e.tick);
      if (line > 0) {
        EXPECT_LT(bells[std::size_t(line - 1)], e.tick);
      }
      ++line;
    }
  EXPECT_EQ(line, 15);
}

TEST(OrvandBanner, ZoomCirclesStayInTheSmallViewportAboutTheScreenCentre) {
  Bench b;
  std::int16_t zoomStep = 0;
  // Stop just before the pause's end to see the circles: take the screen at the pause.
  Framebuffer atPause;
  b.platform.SetScreenSink([&](std::string_view what) {
    if (what == "pause") atPause = b.fb();
  });
  ShowOrvandBanner(b.machine, zoomStep);
  const DisplayState& s = b.machine.display.state();
  ASSERT_TRUE(s.viewport.has_value());
  EXPECT_EQ(s.viewport->topLeft, (Pixel{80, 80}));
  EXPECT_EQ(s.viewport->bottomRight, (Pixel{200, 125}));

  // Frames, both texts, and white circle pixels only inside x 80..200, y 80..125.
  auto onFrame = [](int x, int y, int x1, int y1, int x2, int y2) {
    return ((x == x1 || x == x2) && y >= y1 && y <= y2) || ((y == y1 || y == y2) && x >= x1 && x <= x2);
  };
  int strays = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int c = atPause.At(x, y);
      bool frame = onFrame(x, y, 9, 9, 301, 181) || onFrame(x, y, 79, 79, 201, 126);
      bool text = (y <= 7 || (y >= 80 && y <= 87)) && x >= 80 && x <= 199;
      bool inside = x >= 80 && x <= 200 && y >= 80 && y <= 125;
      if (frame) {
        strays += c != 1;
      } else if (!text && !inside) {
        strays += c != 0;
      }
    }
  EXPECT_EQ(strays, 0) << KeepPicture(atPause, "banner1");
  EXPECT_TRUE(CellsShow(atPause, 1, 11, "ORVAND SOFTWARE", 3));
  // The second line is drawn before the circles, which cross its cells.
  // The first circle (10 across, 8 up and down) lies about the screen centre, (159 or 160, 99 or 100).
  bool centred = false;
  for (int cx : {159, 160})
    for (int cy : {99, 100})
      centred |= atPause.At(cx - 10, cy) == 3 && atPause.At(cx + 10, cy) == 3 && atPause.At(cx, cy + 8) == 3;
  EXPECT_TRUE(centred) << KeepPicture(atPause, "banner1-centre");

  // The clear after the pause blanks only the small viewport.
  const Framebuffer& after = b.fb();
  int changedOutside = 0, litInside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      bool inside = x >= 80 && x <= 200 && y >= 80 && y <= 125;
      if (inside) litInside += after.At(x, y) != 0;
      else changedOutside += after.At(x, y) != atPause.At(x, y);
    }
  EXPECT_EQ(litInside, 0);
  EXPECT_EQ(changedOutside, 0);
}

TEST(OrvandBanner, TheFifthZoomCircleLeavesNoPixel) {
  Bench b;
  Display& d = b.machine.display;
  d.SetScreenMode(1);
  d.SetViewport({80, 80}, {200, 125}, std::nullopt, std::nullopt, CoordinateMode::Absolute);
  d.SetWorldWindow(Point(-160.0f / 9, -100.0f / 9), Point(160.0f / 9, 100.0f / 9), YAxis::Up);
  d.DrawCircle(Point(0.0f, 0.0f), 10.0f, -1);
  int lit = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) lit += b.At(x, y) != 0;
  EXPECT_EQ(lit, 0);
}

TEST(KeldorianBanner, FillStaysInsideTheTriangle) {
  Bench b;
  b.machine.display.SetScreenMode(1);
  std::string triangleMacro;
  ShowKeldorianBanner(b.machine, triangleMacro);
  EXPECT_EQ(triangleMacro, "F60 L120 E60");
  // Inside the triangle (apex (160,100), base y 160 from x 100 to 220): light cyan, apart from
  // the white line, the frame and the text. Outside: no cyan but the frame.
  int leaks = 0, unfilled = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int c = b.At(x, y);
      bool frame = ((x == 79 || x == 201) && y >= 79 && y <= 126) || ((y == 79 || y == 126) && x >= 79 && x <= 201);
      bool text = y >= 80 && y <= 87 && x >= 80 && x <= 223;
      bool strictlyInside = y > 100 && y < 160 && std::abs(x - 160) < y - 100;
      bool onTriangle = y >= 100 && y <= 160 && std::abs(x - 160) <= y - 100 && !strictlyInside;
      if (frame || text) continue;
      if (strictlyInside) unfilled += c != 1 && c != 3;
      else if (!onTriangle) leaks += c == 1;
    }
  EXPECT_EQ(leaks, 0) << KeepPicture(b.fb(), "banner2");
  EXPECT_EQ(unfilled, 0) << KeepPicture(b.fb(), "banner2");
  // The white line was drawn after the fill and runs out of the triangle to (130,100).
  EXPECT_EQ(b.At(160, 130), 3);
  EXPECT_EQ(b.At(145, 115), 3);
  EXPECT_EQ(b.At(130, 100), 3);
  EXPECT_EQ(b.At(160, 100), 2);
  EXPECT_TRUE(CellsShow(b.fb(), 11, 11, "KELDORIAN SOFTWARE", 3));
}

TEST(TolmareBanner, ArcsAboutTheCentreOffTheRightEdge) {
  Bench b;
  b.machine.display.SetScreenMode(1);
  ShowTolmareBanner(b.machine);
  EXPECT_EQ(b.At(120, 100), 1) << KeepPicture(b.fb(), "banner3");
  EXPECT_EQ(b.At(121, 100), 2);
  EXPECT_EQ(b.At(220, 100), 3);  // the relative centre is the last circle's, (320,100)
  EXPECT_TRUE(CellsShow(b.fb(), 11, 10, "TOLMARE SOFTWARE", 3));
  EXPECT_EQ(b.machine.display.state().cursorRow, 12);
  EXPECT_EQ(b.machine.display.state().cursorColumn, 1);
}

TEST(Opening, KeyPressesEndEachPause) {
  HeadlessPlatform::Options options;
  options.script = ParseKeyScript("{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}");
  testing::RecordingPlatform platform(options);
  Machine machine(platform);
  ShowWelcomeRings(machine);
  ShowMadeByCascade(machine);
  ShowMakerBanners(machine);
  int byKey = 0;
  for (const auto& e : platform.events) byKey += e.event.kind == Kind::Resume && e.event.byKey;
  EXPECT_EQ(byKey, 5);
  EXPECT_EQ(machine.display.framebuffer().mode, 1);
}

}  // namespace
}  // namespace guess
