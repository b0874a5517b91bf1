// Block copies through the display: the buffer layout GetBlock writes, the mode's colours an
// inverted copy keeps to, and the melt's copy of a square one pixel lower (the five actions pixel
// by pixel: raster_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/display_test_platform.h"

namespace guess::testing {
namespace {

int SourceColour(int x, int y) { return (x + 5 * y) % 16; }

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
