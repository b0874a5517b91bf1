// The window's frame conversion and handover: every pixel through the palette with full alpha, only
// the frame's own width × height of the buffer (a 320 × 200 frame keeps the 640 × 350 buffer), never
// past `out`; upscaled rows as whole blocks, and only the rows that changed copied and reported.
#include "platform/picture/frame_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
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

namespace guess {
namespace {

// A 5 x 4 frame whose every pixel has its own colour number.
Framebuffer SmallFrame() {
  Framebuffer frame;
  frame.width = 5;
  frame.height = 4;
  frame.palette = kStandardPalette;
  frame.pixels.assign(20, 0);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = std::uint8_t((i * 7) % 16);
  return frame;
}

TEST(UpscaleRowsToArgb, EachPixelBecomesAWholeBlockOfTheRowsAskedFor) {
  const Framebuffer frame = SmallFrame();
  for (const Factors factors : {Factors{1, 1}, Factors{2, 3}, Factors{3, 2}}) {
    // Rows 1 and 2 only, into an image with a spare column and spare rows around them.
    const std::size_t pitch = std::size_t(frame.width * factors.x + 1);
    const std::size_t rows = std::size_t(4 * factors.y);
    std::vector<std::uint32_t> image(pitch * rows, 0x12345678u);
    UpscaleRowsToArgb(frame, factors, 1, 3, image.data() + pitch * std::size_t(factors.y), pitch);
    for (std::size_t y = 0; y < rows; ++y) {
      for (std::size_t x = 0; x < pitch; ++x) {
        const int sourceY = int(y) / factors.y;
        const int sourceX = int(x) / factors.x;
        const bool written = sourceY >= 1 && sourceY < 3 && sourceX < frame.width;
        const std::uint32_t want = written ? 0xFF000000u | frame.RgbAt(sourceX, sourceY) : 0x12345678u;
        ASSERT_EQ(image[y * pitch + x], want) << "factors " << factors.x << "x" << factors.y << " at " << x << "," << y;
      }
    }
  }
}

TEST(UpscaleRowsToArgb, RowsPastTheFrameAreLeftAlone) {
  const Framebuffer frame = SmallFrame();
  std::vector<std::uint32_t> image(5 * 6, 0u);
  UpscaleRowsToArgb(frame, {1, 1}, 3, 6, image.data(), 5);  // rows 3, 4 and 5 of a 4-row frame
  EXPECT_EQ(image[0], 0xFF000000u | frame.RgbAt(0, 3));
  EXPECT_EQ(image[5], 0u) << "wrote a row the frame does not have";
}

// Changes a pixel as the display does: a new version, and the row marked with it.
void Change(Framebuffer& frame, int x, int y, std::uint8_t colour) {
  frame.pixels[std::size_t(y * frame.width + x)] = colour;
  frame.rowVersions[std::size_t(y)] = ++frame.version;
}

TEST(CopyChangedRows, CopiesAndReportsJustTheRowsThatDiffer) {
  Framebuffer changed = SmallFrame();
  Framebuffer copy = changed;
  Change(changed, 4, 1, 9);
  Change(changed, 0, 3, 14);
  Change(changed, 2, 2, changed.pixels[2 * 5 + 2]);  // written again the same: no change
  changed.cursorRow = 7;
  changed.readingLine = true;
  const RowSet rows = CopyChangedRows(changed, copy);
  EXPECT_EQ(rows, RowSet().set(1).set(3));
  EXPECT_EQ(copy.pixels, changed.pixels);
  EXPECT_EQ(copy.version, changed.version);
  EXPECT_EQ(copy.cursorRow, 7);
  EXPECT_TRUE(copy.readingLine);
  EXPECT_EQ(CopyChangedRows(changed, copy), RowSet()) << "nothing differs any more";
}

TEST(CopyChangedRows, OnlyRowsMarkedSinceTheCopyAreReadUnlessTheFrameIsOlder) {
  Framebuffer frame = SmallFrame();
  frame.version = 10;
  Framebuffer copy = frame;
  frame.pixels[0] = 9;  // unmarked: the display always marks what it writes, so this is not read
  Change(frame, 1, 2, 9);
  EXPECT_EQ(CopyChangedRows(frame, copy), RowSet().set(2));
  // A frame older than the copy (another framebuffer) is compared row by row.
  Framebuffer other = SmallFrame();
  other.pixels[0] = 11;
  EXPECT_EQ(CopyChangedRows(other, copy), RowSet().set(0).set(2));
  EXPECT_EQ(copy.pixels, other.pixels);
}

TEST(CopyChangedRows, AWholeChangeOfModeSizeOrPaletteMarksEveryRow) {
  const Framebuffer frame = SmallFrame();
  Framebuffer palette = frame;
  palette.palette[3] = 0x123456;
  Framebuffer mode = frame;
  mode.mode = 7;
  Framebuffer size = frame;
  size.width = 4;
  for (const Framebuffer* next : {&palette, &mode, &size}) {
    Framebuffer copy = frame;
    EXPECT_EQ(CopyChangedRows(*next, copy), AllRows());
    EXPECT_EQ(copy.pixels, next->pixels);
    EXPECT_EQ(copy.palette, next->palette);
  }
}

TEST(CopyRows, BringsACopyUpToDateFromTheRowsGiven) {
  const Framebuffer frame = SmallFrame();
  Framebuffer copy = frame;
  Framebuffer changed = frame;
  for (int x = 0; x < 5; ++x) changed.pixels[std::size_t(2 * 5 + x)] = 9;
  CopyRows(changed, RowSet().set(2), copy);
  EXPECT_EQ(copy.pixels, changed.pixels);
  Framebuffer other = frame;
  other.height = 3;  // another size: everything comes across
  other.pixels.assign(15, 4);
  CopyRows(other, RowSet(), copy);
  EXPECT_EQ(copy.pixels, other.pixels);
  EXPECT_EQ(copy.height, 3);
}

TEST(ForEachRowRun, GivesEachRunOfRowsOnceWithinTheHeight) {
  const RowSet rows = RowSet().set(0).set(1).set(5).set(6).set(7).set(9).set(349);
  std::vector<std::pair<int, int>> runs;
  ForEachRowRun(rows, 350, [&](int first, int end) { runs.emplace_back(first, end); });
  EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{0, 2}, {5, 8}, {9, 10}, {349, 350}}));
  runs.clear();
  ForEachRowRun(rows, 7, [&](int first, int end) { runs.emplace_back(first, end); });
  EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{0, 2}, {5, 7}}));
}

}  // namespace
}  // namespace guess

namespace guess {
namespace {

// A frame of one row of black and white pixels (or one column, `tall`), scaled as a window would.
std::vector<std::uint32_t> ScaledLine(std::initializer_list<int> colours, Factors factors, int length, bool smooth,
                                      bool tall = false) {
  Framebuffer frame;
  frame.palette = kStandardPalette;
  frame.width = tall ? 1 : int(colours.size());
  frame.height = tall ? int(colours.size()) : 1;
  frame.pixels.assign(colours.begin(), colours.end());
  for (std::uint8_t& pixel : frame.pixels) pixel = pixel != 0 ? 15 : 0;
  const Size picture = tall ? Size{1, length} : Size{length, 1};
  const PictureScaler scaler({frame.width, frame.height}, {{0, 0, picture.w, picture.h}, factors, smooth});
  std::vector<std::uint32_t> out(std::size_t(length), 0);
  scaler.ScaleRows(frame, 0, picture.h, out.data(), tall ? 1 : std::size_t(length));
  return out;
}

TEST(PictureScaler, SamplesTheUpscaledFrameAtPixelCentresAsAGpuDoes) {
  // Smooth, two pixels to four: a quarter and three quarters of the way, the edges clamped.
  EXPECT_EQ(ScaledLine({0, 1}, {1, 1}, 4, true), (std::vector<std::uint32_t>{0xFF000000u, 0xFF404040u, 0xFFBFBFBFu, 0xFFFFFFFFu}));
  // Sharp: upscaled twice to four texels, then to three pixels: only the middle one is a blend.
  EXPECT_EQ(ScaledLine({0, 1}, {2, 2}, 3, true), (std::vector<std::uint32_t>{0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}));
  // The same down a column.
  EXPECT_EQ(ScaledLine({0, 1}, {2, 2}, 3, true, true), (std::vector<std::uint32_t>{0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}));
  // Whole pixels: each frame pixel exactly its factor's share, no blend.
  EXPECT_EQ(ScaledLine({0, 1, 0}, {2, 2}, 6, false),
            (std::vector<std::uint32_t>{0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u}));
}

TEST(PictureScaler, WholePixelsAreTheUpscaledFrameAndOnlyTheRowsAskedForAreWritten) {
  const Framebuffer frame = SmallFrame();
  const Factors factors{3, 2};
  const PictureScaler scaler({5, 4}, {{0, 0, 15, 8}, factors, false});
  std::vector<std::uint32_t> upscaled(15 * 8, 0);
  UpscaleRowsToArgb(frame, factors, 0, 4, upscaled.data(), 15);
  std::vector<std::uint32_t> scaled(15 * 8, 0x12345678u);
  scaler.ScaleRows(frame, 2, 6, scaled.data() + 2 * 15, 15);
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    const bool asked = i >= 2 * 15 && i < 6 * 15;
    ASSERT_EQ(scaled[i], asked ? upscaled[i] : 0x12345678u) << "pixel " << i;
  }
}

TEST(PictureScaler, AnOutputRowReadsTheFrameRowsItBlends) {
  // Four frame rows upscaled twice, then shrunk to six: rows 0, 2, 3 and 5 take one frame row each,
  // rows 1 and 4 blend two.
  const PictureScaler scaler({1, 4}, {{0, 0, 1, 6}, {2, 2}, true});
  const std::vector<std::vector<int>> reads = {{0}, {0, 1}, {1}, {2}, {2, 3}, {3}};
  for (int row = 0; row < 6; ++row) {
    for (int frameRow = 0; frameRow < 4; ++frameRow) {
      const bool expected = std::count(reads[std::size_t(row)].begin(), reads[std::size_t(row)].end(), frameRow) > 0;
      EXPECT_EQ(scaler.Reads(row, RowSet().set(std::size_t(frameRow))), expected) << "row " << row << ", frame row " << frameRow;
    }
  }
}

}  // namespace
}  // namespace guess
