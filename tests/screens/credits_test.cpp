// The credits screen and the melt on the headless machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "screens/credits.h"
#include "services/stop.h"
#include "support/cells.h"
#include "support/recording_platform.h"
#include "support/test_support.h"

namespace guess {
namespace {

using testing::CellsShow;
using testing::KeepPicture;

// A clock whose time of day never moves, however long the melt runs.
class FrozenClock : public testing::RecordingPlatform {
 public:
  using RecordingPlatform::RecordingPlatform;
  // 4321000 hundredths of a second is 12:00:10. With the same answer on every call, squares placed
  // by the time alone would all land on one spot.
  std::int64_t TimeOfDayHundredths() override { return 4321000; }
};

struct CreditsRun {
  Framebuffer beforeMelt;  // as it stood when the credits' pause began
  Framebuffer afterMelt;
  std::vector<testing::RecordedEvent> events;
};

// Keeps the screen at the pause, the screen at the end and the recorded events. The sink has to be
// set before ShowCredits, or the pause passes unseen. The platform type is a parameter so that a
// test can swap in another clock.
template <typename PlatformType = testing::RecordingPlatform>
CreditsRun RunCredits() {
  PlatformType platform{HeadlessPlatform::Options{}};
  Machine machine(platform);
  machine.display.SetScreenMode(9);
  CreditsRun run;
  platform.SetScreenSink([&](std::string_view what) {
    if (what == "pause") run.beforeMelt = machine.display.framebuffer();
  });
  ShowCredits(machine);
  run.afterMelt = machine.display.framebuffer();
  run.events = platform.events;
  // These are EXPECT checks because gtest's ASSERT returns without a value and cannot stand in a
  // function that returns one. Row 13 is the one below the last line of text.
  const DisplayState& s = machine.display.state();
  EXPECT_EQ(s.foreground, 9);
  EXPECT_EQ(s.cursorRow, 13);
  EXPECT_EQ(s.cursorColumn, 1);
  return run;
}

TEST(Credits, LinesLandOnTheirRowsWithTheirLeadingBlanks) {
  CreditsRun run = RunCredits();
  const Framebuffer& fb = run.beforeMelt;
  struct Line {
    int row;
    int firstColumn;
    std::string text;
  };
  const std::array<Line, 6> lines = {{{1, 22, "Orvand Vantheim - Programming and Music"},
                                      {3, 23, "Keldorian Vantheim - Music and Testing"},
                                      {5, 28, "Tolmare Vantheim - Testing"},
                                      {8, 36, "Thanks to:"},
                                      {10, 29, "Selvie and Joru Vantheim"},
                                      {12, 22, "Thanks to everyone who plays this game!"}}};
  for (const Line& line : lines) {
    // The match starts at column 1 and takes in the blanks: for row 8, 35 of them come before the
    // text at column 36.
    EXPECT_TRUE(CellsShow(fb, line.row, 1, std::string(std::size_t(line.firstColumn - 1), ' ') + line.text, 9))
        << "row " << line.row << " " << KeepPicture(fb, "credits");
  }
  // A text row is 14 pixels high, so row 2 is y 14 to 27.
  for (int row : {2, 4, 6, 7, 9, 11})
    for (int y = (row - 1) * 14; y < row * 14; ++y)
      for (int x = 0; x < 640; ++x) ASSERT_EQ(fb.At(x, y), 0) << "row " << row;
  // The yellow bottom edge of the sixth rectangle.
  for (int x = 59; x <= 577; ++x) EXPECT_EQ(fb.At(x, 311), 14) << x;
}

TEST(Credits, MeltMovesOnlyTheUpperPartOfTheScreen) {
  CreditsRun run = RunCredits();
  int changed = 0;
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) {
      bool same = run.afterMelt.At(x, y) == run.beforeMelt.At(x, y);
      // The farthest corner is (549,199) and a step changes x to x + 48 and y + 1 to y + 49, so
      // nothing past x 597 or y 248 can move, nor can row 0.
      if (y == 0 || x >= 598 || y >= 249) ASSERT_TRUE(same) << x << "," << y << " " << KeepPicture(run.afterMelt, "melt");
      else changed += !same;
    }
  EXPECT_GT(changed, 1000) << KeepPicture(run.afterMelt, "melt");
  // Two reseeds a step.
  auto seeds = std::count_if(run.events.begin(), run.events.end(),
                             [](const auto& e) { return e.event.kind == GameEvent::Kind::Seed; });
  EXPECT_EQ(seeds, 2 * kMeltSteps);
}

TEST(Credits, SquaresStillMoveWithAFrozenClock) {
  CreditsRun run = RunCredits<FrozenClock>();
  // The box starts inside out, so the first changed pixel sets all four sides. With no change at
  // all the width comes to -1 - 640 = -641 and the checks fail.
  int minX = 640, maxX = -1, minY = 350, maxY = -1;
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x)
      if (run.afterMelt.At(x, y) != run.beforeMelt.At(x, y)) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  // One square repeated would change at most a 49 x 50 patch.
  EXPECT_GT(maxX - minX, 200) << KeepPicture(run.afterMelt, "melt-frozen");
  EXPECT_GT(maxY - minY, 100);
}

TEST(Melt, ExtremeDrawsGiveTheCornerSquares) {
  EXPECT_EQ(MeltSquare(0, 0), (Pixel{0, 0}));
  EXPECT_EQ(MeltSquare(16777215, 16777215), (Pixel{549, 199}));

  testing::RecordingPlatform platform{HeadlessPlatform::Options{}};
  Machine machine(platform);
  Display& d = machine.display;
  d.SetScreenMode(9);
  // A pattern where every pixel tells its row: colour y mod 16.
  for (int y = 0; y < 350; ++y) d.DrawLine(Point(0, y), Point(639, y), y % 16);
  std::array<std::int16_t, kMeltBufferWords> buffer{};
  for (Pixel corner : {Pixel{0, 0}, Pixel{549, 199}}) {
    // Taken afresh for each corner, because the second step works on the screen the first one
    // left.
    Framebuffer before = d.framebuffer();
    MeltStep(d, buffer, corner);
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x) {
        // A step shifts a patch of 49 x 49 pixels down by one row: for corner (0,0), rows 1 to 49
        // take what rows 0 to 48 held, and row 0 keeps its own. The lower bound on y also keeps y
        // - 1 from going negative.
        bool inSquare = x >= corner.x && x <= corner.x + 48 && y >= corner.y + 1 && y <= corner.y + 49;
        int expected = inSquare ? before.At(x, y - 1) : before.At(x, y);
        ASSERT_EQ(d.PixelAt(x, y), expected) << x << "," << y;
      }
  }
}

TEST(Melt, ABufferThatCannotBeObtainedStopsWithOutOfMemory) {
  testing::RecordingPlatform platform{HeadlessPlatform::Options{}};
  Machine machine(platform);
  machine.display.SetScreenMode(9);
  // An empty pointer plays the failed allocation. Only a ProgramStop is caught below, so an
  // exception of another type fails the test.
  auto refuse = [](std::size_t) { return std::unique_ptr<std::int16_t[]>(); };
  try {
    MeltScreen(machine, refuse);
    FAIL() << "the melt ran without its buffer";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.message, "Out of memory");
  }
}

}  // namespace
}  // namespace guess
