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

  // Rows alone: rows 198 and 199 (and none past the frame) from the start of the output.
  std::vector<std::uint8_t> rows(320 * 3 * 4, 0xAB);
  RowsToRgba(frame, 198, 201, rows);
  EXPECT_TRUE(std::equal(rows.begin(), rows.begin() + 320 * 2 * 4, rgba.begin() + 320 * 198 * 4));
  EXPECT_EQ(rows[320 * 2 * 4], 0xAB) << "wrote a row the frame does not have";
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
  changed.rowVersions[2] = changed.version = 5;
  CopyRows(changed, RowSet().set(2), copy);
  EXPECT_EQ(copy.pixels, changed.pixels);
  EXPECT_EQ(copy.rowVersions, changed.rowVersions) << "a view of the copy takes its changes from them";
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

struct Tap {
  int a, b, weight;
  friend bool operator==(const Tap&, const Tap&) = default;
};

TEST(SampleTaps, SampleTheUpscaledFrameAtPixelCentresAsAGpuDoes) {
  const struct {
    const char* what;
    int source, factor, length;
    bool smooth;
    std::vector<Tap> taps;
  } cases[] = {
      // A quarter and three quarters of the way between two pixels, the edges clamped.
      {"smooth, 2 to 4", 2, 1, 4, true, {{0, 0, 0}, {0, 1, 64}, {0, 1, 192}, {1, 1, 0}}},
      // Upscaled twice to four texels, then to three pixels: only the middle one is a blend.
      {"sharp, 2 x 2 to 3", 2, 2, 3, true, {{0, 0, 0}, {0, 1, 128}, {1, 1, 0}}},
      // An exact whole multiple blends nothing.
      {"whole, 3 x 2", 3, 2, 6, true, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 2, 0}}},
      {"nearest, 3 to 4", 3, 2, 4, false, {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 2, 0}}},
      {"nothing to sample", 0, 1, 2, true, {{0, 0, 0}, {0, 0, 0}}},
  };
  for (const auto& c : cases) {
    std::vector<Tap> taps;
    for (const SampleTap& tap : SampleTaps(c.source, c.factor, c.length, c.smooth)) taps.push_back({tap.a, tap.b, tap.weight});
    EXPECT_EQ(taps, c.taps) << c.what;
  }
}

}  // namespace
}  // namespace guess
