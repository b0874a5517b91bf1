// The five picture tables on a real mode-9 display: their drawing lists, their bounds and colours,
// and every pixel that a straight line or a box decides, checked against a small reference
// rasteriser that knows only lines whose pixels follow from their end points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "screens/picture.h"
#include "support/keep_screen.h"

namespace guess {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 350;

enum Colour : int {
  Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGrey,
  DarkGrey, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White,
};

using XY = std::pair<int, int>;

struct Bounds {
  int left, top, right, bottom;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

std::ostream& operator<<(std::ostream& out, const Bounds& b) {
  return out << "x " << b.left << ".." << b.right << ", y " << b.top << ".." << b.bottom;
}

// A cleared mode-9 screen; a failing test leaves its picture behind under the test's name.
class PictureScreen : public testing::KeepsScreenOnFailure<> {
 protected:
  PictureScreen() { display.SetScreenMode(9); }
  const Framebuffer* KeptScreen() const override { return &display.framebuffer(); }
  int At(int x, int y) const { return display.PixelAt(x, y); }

  HeadlessPlatform platform{HeadlessPlatform::Options{}};
  Display display{platform};
};

// ---------------------------------------------------------------------------------------------
// What each table states about itself.

struct PictureFacts {
  std::string name;
  const PictureTable* table;
  std::size_t rows;
  int lines;
  std::vector<int> boxCalls;  // 1-based positions in the drawing list
  int slopedLines;            // lines neither horizontal, vertical nor at 45 degrees
  std::set<int> colours;
  Bounds bounds;              // of the non-black pixels on the screen
  std::set<int> hiddenColours;  // table colours that no pixel shows in the end
};

void PrintTo(const PictureFacts& facts, std::ostream* out) { *out << facts.name; }

std::vector<int> CallRanges(std::initializer_list<std::pair<int, int>> ranges) {
  std::vector<int> calls;
  for (auto [first, last] : ranges)
    for (int i = first; i <= last; ++i) calls.push_back(i);
  return calls;
}

std::vector<PictureFacts> AllPictures() {
  return {
      {"Title", &TitlePicture, 18, 69, {}, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {59, 3, 591, 304}, {}},
      {"Playfield", &PlayfieldPicture, 31, 61, {44, 45}, 0, {1, 2, 3, 4, 7, 8, 10, 11, 12, 14},
       {0, 31, 633, 318}, {}},
      {"Lose", &LosePicture, 20, 39, {}, 0, {1, 3, 9, 11}, {115, 38, 493, 269}, {}},
      // Brown (rows 27 and 28) is drawn again in light red by row 29; black is the background.
      {"Win", &WinPicture, 58, 57, CallRanges({{1, 5}, {17, 24}, {35, 38}, {54, 62}, {69, 69}, {74, 80}}), 0,
       {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 12, 13}, {52, 24, 570, 262}, {Black, Brown}},
      {"Credits", &CreditsPicture, 38, 60, {1, 2, 11, 20, 29, 38, 47, 59}, 4,
       {1, 2, 3, 9, 10, 11, 12, 14}, {17, 241, 619, 346}, {}},
  };
}

bool IsStraight(const DrawingCall& call) {
  int dx = std::abs(call.to.x - call.from.x);
  int dy = std::abs(call.to.y - call.from.y);
  return dx == 0 || dy == 0 || dx == dy;
}

// ---------------------------------------------------------------------------------------------
// The reference: replays a drawing list and keeps, per pixel, the colour of its last writer, or
// that nothing wrote it, or that a sloped line may have (its exact pixels are DrawLine's own).

constexpr int kUnwritten = -1;
constexpr int kUndecided = -2;

std::vector<int> ReferencePicture(const std::vector<DrawingCall>& calls) {
  std::vector<int> screen(std::size_t(kWidth) * kHeight, kUnwritten);
  auto set = [&](int x, int y, int colour) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) screen[std::size_t(y) * kWidth + x] = colour;
  };
  for (const DrawingCall& call : calls) {
    int x1 = call.from.x, y1 = call.from.y, x2 = call.to.x, y2 = call.to.y;
    if (call.kind == RowKind::FilledBox) {
      for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) set(x, y, call.colour);
    } else if (IsStraight(call)) {
      int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
      int sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
      for (int i = 0; i <= steps; ++i) set(x1 + i * sx, y1 + i * sy, call.colour);
    } else {
      // Any sensible rasteriser stays within one pixel of the ideal line across its minor axis.
      bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
      int a1 = xMajor ? x1 : y1, a2 = xMajor ? x2 : y2, b1 = xMajor ? y1 : x1, b2 = xMajor ? y2 : x2;
      for (int a = std::min(a1, a2); a <= std::max(a1, a2); ++a) {
        double b = b1 + double(b2 - b1) * (a - a1) / (a2 - a1);
        for (int m = int(std::ceil(b - 1)); m <= int(std::floor(b + 1)); ++m)
          xMajor ? set(a, m, kUndecided) : set(m, a, kUndecided);
      }
    }
  }
  return screen;
}

class EachPicture : public PictureScreen, public ::testing::WithParamInterface<PictureFacts> {};

TEST_P(EachPicture, ExpandsToItsStatedDrawingList) {
  const PictureFacts& facts = GetParam();
  const PictureTable table = *facts.table;
  ASSERT_EQ(table.size(), facts.rows);

  std::set<int> colours;
  for (const PictureRow& row : table) {
    colours.insert(row.colour);
    if (row.kind == RowKind::FilledBox) EXPECT_EQ(row.points.size(), 2u);
    else EXPECT_GE(row.points.size(), 2u);
  }
  EXPECT_EQ(colours, facts.colours);

  std::vector<DrawingCall> calls = ExpandPicture(table);
  std::vector<int> boxCalls;
  int lines = 0, sloped = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind == RowKind::FilledBox) {
      boxCalls.push_back(int(i) + 1);
    } else {
      ++lines;
      sloped += !IsStraight(calls[i]);
    }
  }
  EXPECT_EQ(lines, facts.lines);
  EXPECT_EQ(boxCalls, facts.boxCalls);
  EXPECT_EQ(calls.size(), std::size_t(facts.lines) + facts.boxCalls.size());
  EXPECT_EQ(sloped, facts.slopedLines);
}

TEST_P(EachPicture, DrawsExactlyItsDrawingListAndNothingElse) {
  const PictureFacts& facts = GetParam();
  display.SetForeground(LightMagenta);
  display.MoveCursor(5, 7);
  DrawPicture(display, *facts.table);
  EXPECT_EQ(display.state().foreground, LightMagenta);
  EXPECT_EQ(display.state().cursorRow, 5);
  EXPECT_EQ(display.state().cursorColumn, 7);

  // The same calls made by hand, in the same order, give the same screen (sloped lines included).
  HeadlessPlatform otherPlatform{HeadlessPlatform::Options{}};
  Display replay{otherPlatform};
  replay.SetScreenMode(9);
  std::vector<DrawingCall> calls = ExpandPicture(*facts.table);
  for (const DrawingCall& call : calls) {
    Point from(int{call.from.x}, int{call.from.y}), to(int{call.to.x}, int{call.to.y});
    if (call.kind == RowKind::FilledBox) replay.DrawBox(from, to, call.colour);
    else replay.DrawLine(from, to, call.colour, -1);
  }
  EXPECT_TRUE(display.framebuffer().pixels == replay.framebuffer().pixels);
  EXPECT_EQ(display.state().pen, (Pixel{calls.back().to.x, calls.back().to.y}));
}

TEST_P(EachPicture, StraightLinesAndBoxesSetTheirExactPixels) {
  const PictureFacts& facts = GetParam();
  DrawPicture(display, *facts.table);
  std::vector<int> reference = ReferencePicture(ExpandPicture(*facts.table));

  int checked = 0, wrong = 0;
  std::ostringstream firstWrong;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int want = reference[std::size_t(y) * kWidth + x];
      if (want == kUndecided) continue;
      if (want == kUnwritten) want = Black;
      ++checked;
      if (At(x, y) != want && ++wrong <= 10)
        firstWrong << " (" << x << "," << y << ") is " << At(x, y) << " not " << want << ";";
    }
  }
  EXPECT_EQ(wrong, 0) << firstWrong.str();
  // Only the pixels near the sloped lines are left to DrawLine's own rule.
  EXPECT_GT(checked, kWidth * kHeight - 2000);
}

TEST_P(EachPicture, CoversItsStatedBoundsInItsColours) {
  const PictureFacts& facts = GetParam();
  DrawPicture(display, *facts.table);
  Bounds bounds{kWidth, kHeight, -1, -1};
  std::set<int> colours;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (At(x, y) == Black) continue;
      colours.insert(At(x, y));
      bounds = {std::min(bounds.left, x), std::min(bounds.top, y), std::max(bounds.right, x),
                std::max(bounds.bottom, y)};
    }
  }
  EXPECT_EQ(bounds, facts.bounds);
  std::set<int> shown;
  std::set_difference(facts.colours.begin(), facts.colours.end(), facts.hiddenColours.begin(),
                      facts.hiddenColours.end(), std::inserter(shown, shown.end()));
  EXPECT_EQ(colours, shown);
}

INSTANTIATE_TEST_SUITE_P(Pictures, EachPicture, ::testing::ValuesIn(AllPictures()),
                         [](const auto& instance) { return instance.param.name; });

// ---------------------------------------------------------------------------------------------
// The facts the screens' layouts rely on.

using PictureFactsTest = PictureScreen;

TEST_F(PictureFactsTest, TitleLeavesTheTitleBandBlack) {
  DrawPicture(display, TitlePicture);
  for (int y = 144; y <= 170; ++y)
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(At(x, y), Black) << x << "," << y;
  EXPECT_EQ(At(416, 192), Red);  // the one-pixel line of the repeated point leaves no mark
}

TEST_F(PictureFactsTest, PlayfieldBarIsClippedAtTheLeftEdge) {
  EXPECT_NO_THROW(DrawPicture(display, PlayfieldPicture.subspan(19, 1)));  // row 20 alone, from x -4
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      bool inBar = x <= 297 && y >= 220 && y <= 234;
      ASSERT_EQ(At(x, y), inBar ? Green : Black) << x << "," << y;
    }
}

TEST_F(PictureFactsTest, PlayfieldBarAndArrowEndAtColumn633) {
  DrawPicture(display, PlayfieldPicture);
  for (int y = 220; y <= 234; ++y) {
    EXPECT_EQ(At(633, y), y == 220 || y == 234 ? LightGreen : Green) << y;
    for (int x = 634; x < kWidth; ++x) EXPECT_EQ(At(x, y), Black) << x << "," << y;
  }
  for (auto [x, y] : std::initializer_list<XY>{{3, 220}, {3, 234}, {633, 220}, {633, 234}})
    EXPECT_EQ(At(x, y), LightGreen) << x << "," << y;
  for (int y : {220, 234}) EXPECT_EQ(At(2, y), Green);  // the left tips stop at x 3 on the bar
}

TEST_F(PictureFactsTest, MessageFrameTopEdgeIsOneYellowLine) {
  DrawPicture(display, PlayfieldPicture.subspan(25, 2));  // rows 26 and 27, which share (157,276)
  for (int x = 150; x <= 486; ++x) EXPECT_EQ(At(x, 276), Yellow) << x;
  EXPECT_EQ(At(149, 276), Black);
  EXPECT_EQ(At(487, 276), Black);

  DrawPicture(display, PlayfieldPicture);
  for (int x = 151; x <= 485; ++x) EXPECT_EQ(At(x, 276), Yellow) << x;
  EXPECT_EQ(At(150, 276), LightRed);  // the corner lines come after it
  EXPECT_EQ(At(486, 276), LightRed);
}

TEST_F(PictureFactsTest, LoseCornersTakeTheColourOfTheStepStartingThere) {
  DrawPicture(display, LosePicture);
  struct Rectangle {
    Bounds box;
    int corners;
  };
  // Each rectangle's corners show the next one inwards; the innermost keeps its own colour.
  for (auto [box, corners] : {Rectangle{{115, 38, 493, 269}, Cyan}, Rectangle{{122, 45, 486, 262}, LightBlue},
                              Rectangle{{129, 52, 479, 255}, LightCyan}, Rectangle{{136, 59, 472, 248}, LightCyan}}) {
    for (auto [x, y] : std::initializer_list<XY>{
             {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}})
      EXPECT_EQ(At(x, y), corners) << box << " corner " << x << "," << y;
  }
}

// The win picture as five bevelled panels of one build, drawn from their description alone.
struct Panel {
  Bounds outer, inner;
  int band, line;
};
constexpr std::array<Panel, 5> kWinPanels = {{
    {{52, 24, 570, 262}, {59, 31, 563, 255}, Blue, LightBlue},
    {{87, 52, 318, 122}, {94, 59, 311, 115}, Green, LightGreen},
    {{409, 52, 493, 101}, {416, 59, 486, 94}, Red, LightRed},
    {{171, 171, 290, 220}, {178, 178, 283, 213}, LightGrey, DarkGrey},
    {{395, 157, 500, 206}, {402, 164, 493, 199}, Magenta, LightMagenta},
}};

TEST_F(PictureFactsTest, WinIsFiveBevelledPanels) {
  DrawPicture(display, WinPicture);

  std::vector<int> model(std::size_t(kWidth) * kHeight, Black);
  auto fill = [&](Bounds b, int colour) {
    for (int y = b.top; y <= b.bottom; ++y)
      for (int x = b.left; x <= b.right; ++x) model[std::size_t(y) * kWidth + x] = colour;
  };
  auto outline = [&](Bounds b, int colour) {
    fill({b.left, b.top, b.right, b.top}, colour);
    fill({b.left, b.bottom, b.right, b.bottom}, colour);
    fill({b.left, b.top, b.left, b.bottom}, colour);
    fill({b.right, b.top, b.right, b.bottom}, colour);
  };
  for (const Panel& p : kWinPanels) {
    fill(p.outer, p.band);
    fill(p.inner, Black);
    outline(p.outer, p.line);
    outline(p.inner, p.line);
    for (int i = 0; i <= 7; ++i) {
      for (auto [x, y] : std::initializer_list<XY>{{p.outer.left + i, p.outer.top + i},
                                                   {p.outer.right - i, p.outer.top + i},
                                                   {p.outer.right - i, p.outer.bottom - i},
                                                   {p.outer.left + i, p.outer.bottom - i}})
        model[std::size_t(y) * kWidth + x] = p.line;
    }
  }
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (At(x, y) != model[std::size_t(y) * kWidth + x] && ++wrong <= 10) {
        ADD_FAILURE() << "(" << x << "," << y << ") is " << At(x, y) << " not " << model[std::size_t(y) * kWidth + x];
      }
  EXPECT_EQ(wrong, 0);

  for (int x = 501; x <= 528; ++x) EXPECT_EQ(At(x, 164), Black) << x;  // row 52's overshoot, blacked out
  EXPECT_EQ(At(500, 164), LightMagenta);
  EXPECT_EQ(At(315, 118), Green);
  EXPECT_EQ(At(314, 118), LightGreen);

  // Inside every inner rectangle only black shows, apart from the four panels inside the frame.
  for (const Panel& p : kWinPanels) {
    for (int y = p.inner.top + 1; y < p.inner.bottom; ++y)
      for (int x = p.inner.left + 1; x < p.inner.right; ++x) {
        bool inPanel = std::any_of(kWinPanels.begin() + 1, kWinPanels.end(), [&](const Panel& q) {
          return &q != &p && x >= q.outer.left && x <= q.outer.right && y >= q.outer.top && y <= q.outer.bottom;
        });
        if (!inPanel) {
          ASSERT_EQ(At(x, y), Black) << x << "," << y;
        }
      }
  }
}

TEST_F(PictureFactsTest, CreditsBottomEdgeOfR6IsYellowEndToEnd) {
  DrawPicture(display, CreditsPicture);
  for (int x = 59; x <= 577; ++x) EXPECT_EQ(At(x, 311), Yellow) << x;  // rows 31 and 33 together
  EXPECT_NE(At(58, 311), Yellow);
  EXPECT_NE(At(578, 311), Yellow);
}

}  // namespace
}  // namespace guess
