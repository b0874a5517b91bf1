// The window's frame conversion: every pixel through the palette with full alpha, only the frame's
// own width × height of the buffer (a 320 × 200 frame keeps the 640 × 350 buffer), never past `out`.
#include "platform/frame_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace guess {
namespace {

TEST(FrameToArgb, LooksUpEveryPixelAndStaysInsideTheFrameAndTheOutput) {
  Framebuffer frame;
  frame.width = 320;
  frame.height = 200;
  frame.palette = kStandardPalette;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = std::uint8_t(i % 16);
  frame.pixels[1] = 0xF3;  // only the low four bits choose a colour

  std::vector<std::uint32_t> out(320 * 200 + 1, 0x12345678u);
  FrameToArgb(frame, out);
  EXPECT_EQ(out[0], 0xFF000000u);
  EXPECT_EQ(out[1], 0xFF000000u | kStandardPalette[3]);
  EXPECT_EQ(out[15], 0xFFFFFFFFu);
  EXPECT_EQ(out[320 * 200 - 1], 0xFF000000u | kStandardPalette[(320 * 200 - 1) % 16]);
  EXPECT_EQ(out[320 * 200], 0x12345678u) << "wrote past the frame";

  std::vector<std::uint32_t> small(10, 0u);
  std::vector<std::uint32_t> guard(small.size() + 1, 0xDEADBEEFu);
  FrameToArgb(frame, std::span(guard).first(small.size()));
  EXPECT_EQ(guard.back(), 0xDEADBEEFu) << "wrote past the output";
}

// The canvas's byte order, checked against the window's pixels so both show the same colours.
TEST(FrameToRgba, GivesTheWindowsColoursAsBytesAndStaysInsideTheOutput) {
  Framebuffer frame;
  frame.width = 320;
  frame.height = 200;
  frame.palette = kStandardPalette;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = std::uint8_t((i * 7) % 256);

  std::vector<std::uint32_t> argb(320 * 200);
  FrameToArgb(frame, argb);
  std::vector<std::uint8_t> rgba(320 * 200 * 4 + 3, 0xAB);
  FrameToRgba(frame, rgba);
  for (std::size_t i = 0; i < argb.size(); ++i) {
    const std::uint32_t want = argb[i];
    ASSERT_EQ(rgba[4 * i], std::uint8_t(want >> 16)) << i;
    ASSERT_EQ(rgba[4 * i + 1], std::uint8_t(want >> 8)) << i;
    ASSERT_EQ(rgba[4 * i + 2], std::uint8_t(want)) << i;
    ASSERT_EQ(rgba[4 * i + 3], 0xFF) << i;
  }
  EXPECT_EQ(rgba[320 * 200 * 4], 0xAB) << "wrote past the frame";

  std::vector<std::uint8_t> guard(4 * 10 + 3, 0xCD);  // room for ten whole pixels
  FrameToRgba(frame, guard);
  EXPECT_EQ(guard[40], 0xCD) << "wrote past the output";
}

}  // namespace
}  // namespace guess
