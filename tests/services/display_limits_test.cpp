// Where each display operation stops the program ("Illegal function call") and where it still
// works: the limit and its neighbour side by side.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "services/display_test_platform.h"
#include "services/stop.h"

namespace guess::testing {
namespace {

struct LimitCase {
  const char* name;
  int mode;  // set before the call (0: stay on the text screen)
  std::function<void(Display&)> call;
  bool illegal;
};

// Keeps test listings readable: a case shows as its name.
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class Limits : public WithDisplay<::testing::TestWithParam<LimitCase>> {};

TEST_P(Limits, StopOnlyBeyondTheLimit) {
  const LimitCase& c = GetParam();
  if (c.mode != 0) display.SetScreenMode(c.mode);
  if (c.illegal) {
    try {
      c.call(display);
      ADD_FAILURE() << "no stop";
    } catch (const ProgramStop& stop) {
      EXPECT_EQ(stop.message, "Illegal function call");
    }
  } else {
    EXPECT_NO_THROW(c.call(display));
  }
}

const std::vector<std::int16_t> kTwoByTwo = {2, 2, 0x1200, 0x3400};
const std::vector<std::int16_t> kHeaderOnly = {2, 2, 0x1200};

const LimitCase kCases[] = {
    // Modes and colours.
    {"UnknownMode", 0, [](Display& d) { d.SetScreenMode(2); }, true},
    {"NegativeMode", 0, [](Display& d) { d.SetScreenMode(-1); }, true},
    {"HighestForeground", 1, [](Display& d) { d.SetForeground(3); }, false},
    {"ForegroundTooHigh", 1, [](Display& d) { d.SetForeground(4); }, true},
    {"ForegroundTooHighMode9", 9, [](Display& d) { d.SetForeground(16); }, true},
    {"NegativeForeground", 9, [](Display& d) { d.SetForeground(-1); }, true},
    {"ColourAboveHighestIsDrawn", 1, [](Display& d) { d.DrawLine(Point(0, 0), Point(1, 1), 200); }, false},
    {"ColourBelowForeground", 9, [](Display& d) { d.DrawBox(Point(0, 0), Point(1, 1), -2); }, true},
    // The text cursor.
    {"LastCell", 1, [](Display& d) { d.MoveCursor(25, 40); }, false},
    {"RowBelowGrid", 1, [](Display& d) { d.MoveCursor(26, 1); }, true},
    {"RowZero", 9, [](Display& d) { d.MoveCursor(0, 1); }, true},
    {"ColumnZero", 9, [](Display& d) { d.MoveCursor(1, 0); }, true},
    {"ColumnPastMode1Grid", 1, [](Display& d) { d.MoveCursor(1, 41); }, true},
    {"LastColumnMode9", 9, [](Display& d) { d.MoveCursor(1, 80); }, false},
    {"ColumnPastMode9Grid", 9, [](Display& d) { d.MoveCursor(1, 81); }, true},
    // Viewport and world window corners.
    {"ViewportWholeScreen", 1, [](Display& d) { d.SetViewport({319, 199}, {0, 0}, 1, 2, CoordinateMode::Absolute); }, false},
    {"ViewportEqualX", 1, [](Display& d) { d.SetViewport({10, 10}, {10, 50}, {}, {}, CoordinateMode::Absolute); }, true},
    {"ViewportEqualY", 1, [](Display& d) { d.SetViewport({10, 10}, {50, 10}, {}, {}, CoordinateMode::Relative); }, true},
    {"ViewportOffScreenRight", 1, [](Display& d) { d.SetViewport({10, 10}, {320, 50}, {}, {}, CoordinateMode::Absolute); }, true},
    {"ViewportOffScreenTop", 9, [](Display& d) { d.SetViewport({10, -1}, {20, 50}, {}, {}, CoordinateMode::Absolute); }, true},
    {"WindowEqualX", 1, [](Display& d) { d.SetWorldWindow(Point(1.5f, 0.0f), Point(1.5f, 9.0f), YAxis::Up); }, true},
    {"WindowEqualY", 1, [](Display& d) { d.SetWorldWindow(Point(0.0f, 2.0f), Point(9.0f, 2.0f), YAxis::Down); }, true},
    {"WindowNotANumber", 1,
     [](Display& d) { d.SetWorldWindow(Point(0.0f, std::nanf("")), Point(9.0f, 2.0f), YAxis::Down); }, true},
    {"WindowReversedCorners", 1, [](Display& d) { d.SetWorldWindow(Point(9.0f, 9.0f), Point(-1.0f, 0.0f), YAxis::Up); }, false},
    // Coordinates beyond 16 bits.
    {"LineFarOffScreen", 9, [](Display& d) { d.DrawLine(Point(-32768, 0), Point(32767, 349), 1); }, false},
    {"LineBeyond16Bits", 9, [](Display& d) { d.DrawLine(Point(40000, 0), Point(0, 0), 1); }, true},
    {"WindowMapsBeyond16Bits", 1,
     [](Display& d) {
       d.SetWorldWindow(Point(0, 0), Point(1, 1), YAxis::Down);
       d.DrawLine(Point(1000, 0), Point(0, 0), 1);
     },
     true},
    {"RelativeViewportPushesBeyond16Bits", 1,
     [](Display& d) {
       d.SetViewport({100, 100}, {200, 150}, {}, {}, CoordinateMode::Relative);
       d.DrawBox(Point(32700, 0), Point(0, 0), 1);
     },
     true},
    // Lines and circles.
    {"SolidStyle", 9, [](Display& d) { d.DrawLine(Point(0, 0), Point(5, 5), 1, -1); }, false},
    {"OtherStyle", 9, [](Display& d) { d.DrawLine(Point(0, 0), Point(5, 5), 1, 0x5555); }, true},
    {"ZeroRadius", 7, [](Display& d) { d.DrawCircle(Point(5, 5), 0.0f, 1); }, false},
    {"NegativeRadius", 7, [](Display& d) { d.DrawCircle(Point(5, 5), -0.5f, 1); }, true},
    {"RadiusNotANumber", 7, [](Display& d) { d.DrawCircle(Point(5, 5), std::nanf(""), 1); }, true},
    {"HugeCircleOffScreen", 7, [](Display& d) { d.DrawCircle(Point(-30000, 100), 32767.0f, 1); }, false},
    // Blocks.
    {"BlockFitsItsBuffer", 9,
     [](Display& d) {
       std::vector<std::int16_t> buffer(Display::BlockWords(49, 49));
       d.GetBlock(Point(0, 0), Point(48, 48), buffer);
     },
     false},
    {"BlockTooBigForItsBuffer", 9,
     [](Display& d) {
       std::vector<std::int16_t> buffer(Display::BlockWords(49, 49) - 1);
       d.GetBlock(Point(0, 0), Point(48, 48), buffer);
     },
     true},
    {"BlockCornerOffScreen", 9,
     [](Display& d) {
       std::vector<std::int16_t> buffer(3001);
       d.GetBlock(Point(600, 300), Point(640, 310), buffer);
     },
     true},
    {"BlockCornerOutsideViewport", 9,
     [](Display& d) {
       std::vector<std::int16_t> buffer(3001);
       d.SetViewport({100, 100}, {200, 200}, {}, {}, CoordinateMode::Absolute);
       d.GetBlock(Point(150, 150), Point(201, 160), buffer);
     },
     true},
    {"PutFitsTheScreen", 9, [](Display& d) { d.PutBlock(Point(638, 348), kTwoByTwo, BlockAction::Copy); }, false},
    {"PutBottomRightOffScreen", 9, [](Display& d) { d.PutBlock(Point(639, 348), kTwoByTwo, BlockAction::Copy); }, true},
    {"PutTopLeftOffScreen", 9, [](Display& d) { d.PutBlock(Point(-1, 0), kTwoByTwo, BlockAction::Copy); }, true},
    {"PutBottomRightOutsideViewport", 9,
     [](Display& d) {
       d.SetViewport({100, 100}, {200, 200}, {}, {}, CoordinateMode::Absolute);
       d.PutBlock(Point(200, 150), kTwoByTwo, BlockAction::Xor);
     },
     true},
    {"PutHeaderLargerThanBuffer", 9, [](Display& d) { d.PutBlock(Point(0, 0), kHeaderOnly, BlockAction::Copy); }, true},
    {"PutZeroWidth", 9,
     [](Display& d) { d.PutBlock(Point(0, 0), std::vector<std::int16_t>{0, 2, 0, 0}, BlockAction::Copy); }, true},
    {"PutNegativeHeight", 9,
     [](Display& d) { d.PutBlock(Point(0, 0), std::vector<std::int16_t>{1, -1, 0}, BlockAction::Copy); }, true},
    {"PutNoHeader", 9, [](Display& d) { d.PutBlock(Point(0, 0), std::vector<std::int16_t>{1}, BlockAction::Copy); }, true},
    {"PutUnknownAction", 9, [](Display& d) { d.PutBlock(Point(0, 0), kTwoByTwo, BlockAction(5)); }, true},
    {"PutNegativeAction", 9, [](Display& d) { d.PutBlock(Point(0, 0), kTwoByTwo, BlockAction(-1)); }, true},
    // Macros.
    {"MacroUnknownCommand", 9, [](Display& d) { d.DrawMacro("U5 Q3"); }, true},
    {"MacroSignWithoutDigits", 9, [](Display& d) { d.DrawMacro("U-"); }, true},
    {"MacroMoveWithoutY", 9, [](Display& d) { d.DrawMacro("M10"); }, true},
    {"MacroMoveWithEmptyY", 9, [](Display& d) { d.DrawMacro("M10,"); }, true},
    {"MacroColourWithoutNumber", 9, [](Display& d) { d.DrawMacro("C"); }, true},
    {"MacroColourBelowForeground", 9, [](Display& d) { d.DrawMacro("C-2"); }, true},
    {"MacroFillWithoutBorder", 9, [](Display& d) { d.DrawMacro("P1"); }, true},
    {"MacroNumberBeyond16Bits", 9, [](Display& d) { d.DrawMacro("BU40000"); }, true},
    {"MacroMoveBeyond16Bits", 9, [](Display& d) { d.DrawMacro("BR32767"); }, true},
    {"MacroLongestMove", 9, [](Display& d) { d.DrawMacro("BL32767 BR-1"); }, false},
    {"MacroUnknownVariable", 9, [](Display& d) { d.DrawMacro("Xmissing;", {{"other", "R1"}}); }, true},
    {"MacroReferenceWithoutEnd", 9, [](Display& d) { d.DrawMacro("Xother", {{"other", "R1"}}); }, true},
    {"MacroEmpty", 9, [](Display& d) { d.DrawMacro(" ; "); }, false},
    // Graphics on the text screen; text works there.
    {"TextScreenLine", 0, [](Display& d) { d.DrawLine(Point(0, 0), Point(1, 1), 1); }, true},
    {"TextScreenBox", 0, [](Display& d) { d.DrawBox(Point(0, 0), Point(1, 1), 1); }, true},
    {"TextScreenCircle", 0, [](Display& d) { d.DrawCircle(Point(9, 9), 3.0f, 1); }, true},
    {"TextScreenViewport", 0, [](Display& d) { d.SetViewport({0, 0}, {9, 9}, {}, {}, CoordinateMode::Absolute); }, true},
    {"TextScreenWindow", 0, [](Display& d) { d.SetWorldWindow(Point(0, 0), Point(9, 9), YAxis::Up); }, true},
    {"TextScreenMacro", 0, [](Display& d) { d.DrawMacro("R1"); }, true},
    {"TextScreenGetBlock", 0,
     [](Display& d) {
       std::vector<std::int16_t> buffer(16);
       d.GetBlock(Point(0, 0), Point(1, 1), buffer);
     },
     true},
    {"TextScreenPutBlock", 0, [](Display& d) { d.PutBlock(Point(0, 0), kTwoByTwo, BlockAction::Copy); }, true},
    {"TextScreenText", 0,
     [](Display& d) {
       d.SetForeground(15);
       d.MoveCursor(25, 80);
       d.PrintText("ok", LineEnd::Yes);
       d.ClearScreen();
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Operations, Limits, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace guess::testing
