// The framebuffer as its consumers see it: each operation that changes pixels moves the version on
// once and marks the rows it wrote, so a backend or recorder re-reads only those; and the platform
// is never left pointing at the framebuffer of a display that has gone.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "services/display_test_platform.h"
#include "services/stop.h"

namespace guess::testing {
namespace {

// The rows marked changed since a consumer took `version`.
std::vector<int> ChangedSince(const Framebuffer& fb, std::uint64_t version) {
  std::vector<int> rows;
  for (int y = 0; y < kMaxHeight; ++y)
    if (fb.rowVersions[std::size_t(y)] > version) rows.push_back(y);
  return rows;
}

std::vector<int> Rows(std::initializer_list<std::pair<int, int>> spans) {
  std::vector<int> rows;
  for (auto [top, bottom] : spans)
    for (int y = top; y <= bottom; ++y) rows.push_back(y);
  return rows;
}

struct RowsCase {
  const char* name;
  int mode;
  std::function<void(Display&)> setUp;  // may be empty
  std::function<void(Display&)> operation;
  std::vector<int> rows;  // empty: the operation changes nothing
};

void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }

class ChangedRows : public WithDisplay<::testing::TestWithParam<RowsCase>> {};

TEST_P(ChangedRows, MarkTheRowsWrittenWithOneNewVersion) {
  const RowsCase& c = GetParam();
  display.SetScreenMode(c.mode);
  if (c.setUp) c.setUp(display);
  const std::uint64_t taken = screen().version;
  c.operation(display);
  EXPECT_EQ(ChangedSince(screen(), taken), c.rows);
  EXPECT_EQ(screen().version, c.rows.empty() ? taken : taken + 1);
  for (int row : c.rows) EXPECT_EQ(screen().rowVersions[std::size_t(row)], screen().version) << row;
}

const std::vector<std::int16_t> kBlock = {2, 3, 0x1200, 0x3400, 0x5600};

const RowsCase kRowsCases[] = {
    {"Line", 9, {}, [](Display& d) { d.DrawLine(Point(5, 20), Point(300, 27), 1); }, Rows({{20, 27}})},
    {"LineClippedToTheViewport", 9,
     [](Display& d) { d.SetViewport({100, 100}, {200, 150}, {}, {}, CoordinateMode::Absolute); },
     [](Display& d) { d.DrawLine(Point(0, 0), Point(300, 300), 1); }, Rows({{100, 150}})},
    {"LineOffTheScreen", 9, {}, [](Display& d) { d.DrawLine(Point(-50, 10), Point(-1, 40), 1); }, {}},
    {"Box", 7, {}, [](Display& d) { d.DrawBox(Point(10, 35), Point(20, 30), 4); }, Rows({{30, 35}})},
    {"Circle", 9, {}, [](Display& d) { d.DrawCircle(Point(320, 175), 10.0f, 2); }, Rows({{168, 182}})},
    {"MacroMarksEachMoveNotTheRowsBetween", 9, {},
     [](Display& d) { d.DrawMacro("BM10,10 R5 BM10,40 D2"); }, Rows({{10, 10}, {40, 42}})},
    {"Fill", 9, [](Display& d) { d.DrawMacro("C4 BM10,10 R20 D20 L20 U20"); },
     [](Display& d) { d.DrawMacro("BM20,20 P1,4"); }, Rows({{11, 29}})},
    {"GetBlock", 9, {},
     [](Display& d) {
       std::vector<std::int16_t> buffer(Display::BlockWords(10, 5));
       d.GetBlock(Point(0, 0), Point(9, 4), buffer);
     },
     {}},
    {"PutBlock", 9, {}, [](Display& d) { d.PutBlock(Point(50, 60), kBlock, BlockAction::Copy); }, Rows({{60, 62}})},
    {"ViewportAlone", 7, {}, [](Display& d) { d.SetViewport({10, 20}, {30, 40}, {}, {}, CoordinateMode::Relative); }, {}},
    {"ViewportFillAndBorder", 7, {},
     [](Display& d) { d.SetViewport({10, 20}, {30, 40}, 2, 3, CoordinateMode::Relative); }, Rows({{19, 41}})},
    // Text writes whole cells: the rows of the cell row, and a scroll the whole band it moves.
    {"Text", 9, [](Display& d) { d.MoveCursor(3, 5); }, [](Display& d) { d.PrintText("Ab", LineEnd::No); },
     Rows({{28, 41}})},
    {"TextThatScrolls", 9, [](Display& d) { d.MoveCursor(24, 1); }, [](Display& d) { d.PrintText("x", LineEnd::Yes); },
     Rows({{0, 24 * 14 - 1}})},
    {"Echo", 7, [](Display& d) { d.MoveCursor(6, 11); }, [](Display& d) { d.EchoCharacter('4'); }, Rows({{40, 47}})},
    {"LineEndWithoutAScroll", 7, {}, [](Display& d) { d.EndLine(); }, {}},
    {"ClearScreenInAViewport", 7,
     [](Display& d) { d.SetViewport({10, 20}, {30, 40}, {}, {}, CoordinateMode::Absolute); },
     [](Display& d) { d.ClearScreen(); }, Rows({{20, 40}})},
    // A whole clear and a mode switch mark every row, those below a smaller mode's screen too.
    {"ClearScreen", 7, {}, [](Display& d) { d.ClearScreen(); }, Rows({{0, kMaxHeight - 1}})},
    {"ModeSwitch", 9, {}, [](Display& d) { d.SetScreenMode(1); }, Rows({{0, kMaxHeight - 1}})},
    {"TheModeInForce", 9, {}, [](Display& d) { d.SetScreenMode(9); }, {}},
};

INSTANTIATE_TEST_SUITE_P(Operations, ChangedRows, ::testing::ValuesIn(kRowsCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DisplayTest, RowsAStoppedOperationWroteAreMarkedByTheNext) {
  display.SetScreenMode(9);
  const std::uint64_t taken = screen().version;
  EXPECT_THROW(display.DrawMacro("BM10,10 D5 Q"), ProgramStop);
  display.MoveCursor(20, 1);
  display.PrintText("Illegal function call", LineEnd::No);
  EXPECT_EQ(ChangedSince(screen(), taken), Rows({{10, 15}, {266, 279}}));
  EXPECT_EQ(screen().version, taken + 1);
}

TEST(DisplayFramebuffer, IsDetachedWhenTheDisplayGoes) {
  TestPlatform platform;
  std::optional<Display> first(std::in_place, platform);
  EXPECT_EQ(platform.framebuffer(), &first->framebuffer());
  first.reset();
  EXPECT_EQ(platform.framebuffer(), nullptr);

  // A display that goes after another one attached its own leaves that one attached.
  first.emplace(platform);
  const Display second(platform);
  first.reset();
  EXPECT_EQ(platform.framebuffer(), &second.framebuffer());
}

}  // namespace
}  // namespace guess::testing
