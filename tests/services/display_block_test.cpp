// Block copies: the buffer layout GetBlock writes, the five ways PutBlock combines pixels, and
// the melt's copy of a square one pixel lower.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/display_test_platform.h"

namespace guess::testing {
namespace {

int SourceColour(int x, int y) { return (x + 5 * y) % 16; }
int DestinationColour(int x, int y) { return (3 * x + 7 * y + 1) % 16; }

// Paints a 5 x 3 picture with its top-left pixel at (left, top).
void Paint(Display& display, int left, int top, int (*colour)(int, int)) {
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) display.DrawLine(Point(left + x, top + y), Point(left + x, top + y), colour(x, y));
}

TEST_F(DisplayTest, GetBlockWritesSizeThenRowsOfFourPixelsAWord) {
  display.SetScreenMode(7);
  Paint(display, 10, 10, SourceColour);
  EXPECT_EQ(Display::BlockWords(5, 3), 8u);
  std::vector<std::int16_t> buffer(8, 0x7777);
  display.GetBlock(Point(14, 12), Point(10, 10), buffer);  // corners in any order
  const std::vector<std::int16_t> expected = {
      5, 3, 0x0123, 0x4000, 0x5678, std::int16_t(0x9000), std::int16_t(0xABCD), std::int16_t(0xE000)};
  EXPECT_EQ(buffer, expected);
}

TEST_F(DisplayTest, BlockWordsCountsWholeWordsPerRow) {
  EXPECT_EQ(Display::BlockWords(1, 1), 3u);
  EXPECT_EQ(Display::BlockWords(4, 1), 3u);
  EXPECT_EQ(Display::BlockWords(5, 2), 6u);
  EXPECT_EQ(Display::BlockWords(49, 49), 2u + 49u * 13u);
}

struct ActionCase {
  BlockAction action;
  std::function<int(int destination, int source)> result;
  const char* name;
};

class BlockRoundTrip : public WithDisplay<::testing::TestWithParam<ActionCase>> {};

TEST_P(BlockRoundTrip, CombinesEveryPixel) {
  const ActionCase& c = GetParam();
  display.SetScreenMode(9);
  Paint(display, 10, 10, SourceColour);
  Paint(display, 40, 20, DestinationColour);
  std::vector<std::int16_t> buffer(Display::BlockWords(5, 3));
  display.GetBlock(Point(10, 10), Point(14, 12), buffer);
  display.PutBlock(Point(40, 20), buffer, c.action);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(display.PixelAt(40 + x, 20 + y), c.result(DestinationColour(x, y), SourceColour(x, y)))
          << x << "," << y;
  EXPECT_EQ(display.PixelAt(39, 20), 0);
  EXPECT_EQ(display.PixelAt(45, 22), 0);
  EXPECT_EQ(display.PixelAt(40, 23), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, BlockRoundTrip,
    ::testing::Values(ActionCase{BlockAction::Or, [](int d, int s) { return d | s; }, "Or"},
                      ActionCase{BlockAction::And, [](int d, int s) { return d & s; }, "And"},
                      ActionCase{BlockAction::InvertedCopy, [](int, int s) { return ~s & 15; }, "InvertedCopy"},
                      ActionCase{BlockAction::Copy, [](int, int s) { return s; }, "Copy"},
                      ActionCase{BlockAction::Xor, [](int d, int s) { return d ^ s; }, "Xor"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DisplayTest, InvertedCopyKeepsToTheColoursOfTheMode) {
  display.SetScreenMode(1);
  display.DrawLine(Point(0, 0), Point(2, 0), 1);
  std::vector<std::int16_t> buffer(Display::BlockWords(3, 1));
  display.GetBlock(Point(0, 0), Point(2, 0), buffer);
  display.PutBlock(Point(10, 10), buffer, BlockAction::InvertedCopy);
  EXPECT_EQ(display.PixelAt(10, 10), 2);
  EXPECT_EQ(display.PixelAt(12, 10), 2);
}

TEST_F(DisplayTest, AMeltStepMovesTheSquareDownOnePixel) {
  display.SetScreenMode(9);
  for (int y = 0; y < 60; ++y) display.DrawLine(Point(0, y), Point(60, y), y % 15 + 1);
  const Framebuffer before = display.framebuffer();
  std::vector<std::int16_t> meltBuffer(3001);
  display.GetBlock(Point(0, 0), Point(48, 48), meltBuffer);
  display.PutBlock(Point(0, 1), meltBuffer, BlockAction::Copy);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x <= 60; ++x) {
      const int expected = (x <= 48 && y >= 1 && y <= 49) ? before.At(x, y - 1) : before.At(x, y);
      ASSERT_EQ(display.PixelAt(x, y), expected) << x << "," << y;
    }
  // The lowest square the melt takes still fits the screen.
  display.GetBlock(Point(549, 199), Point(597, 247), meltBuffer);
  display.PutBlock(Point(549, 200), meltBuffer, BlockAction::Copy);
}

}  // namespace
}  // namespace guess::testing
