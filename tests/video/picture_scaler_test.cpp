// The video's picture: the 4:3 fit and its letterbox, sharp edges (at most one blended pixel where
// the window's GPU would blend one), the cursor bar where the window draws it, and redoing only the
// rows that changed without ever drifting from a picture made afresh.
#include "platform/video/picture_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace guess::video {
namespace {

using Filter = PictureScaler::Filter;

Framebuffer Frame(int width, int height, int colour, const std::array<std::uint32_t, 16>& palette = kStandardPalette) {
  Framebuffer frame;
  frame.width = width;
  frame.height = height;
  frame.palette = palette;
  std::fill(frame.pixels.begin(), frame.pixels.end(), std::uint8_t(colour));
  return frame;
}

void Set(Framebuffer& frame, int x, int y, int colour) {
  frame.pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)] = std::uint8_t(colour);
}

std::vector<std::uint8_t> Picture(const PictureScaler& scaler) {
  const std::size_t row = std::size_t(scaler.width()) * std::size_t(scaler.bytesPerPixel());
  std::vector<std::uint8_t> picture(row * std::size_t(scaler.height()));
  for (int y = 0; y < scaler.height(); ++y) scaler.Row(y, std::span(picture).subspan(std::size_t(y) * row, row));
  return picture;
}

// The pixel at (x, y): 0xRRGGBB for Smooth, the colour number for Nearest.
std::uint32_t At(const PictureScaler& scaler, const std::vector<std::uint8_t>& picture, int x, int y) {
  const std::size_t at = (std::size_t(y) * std::size_t(scaler.width()) + std::size_t(x)) * std::size_t(scaler.bytesPerPixel());
  if (scaler.filter() == Filter::Nearest) return picture[at];
  return std::uint32_t(picture[at]) << 16 | std::uint32_t(picture[at + 1]) << 8 | picture[at + 2];
}

TEST(VideoPicture, FlatColourFillsThe43PictureAndTheLetterboxStaysBlack) {
  const struct {
    int sourceW, sourceH, width, height;
    Rect picture;
  } cases[] = {
      {640, 350, 960, 720, {0, 0, 960, 720}},
      {320, 200, 960, 720, {0, 0, 960, 720}},
      {640, 350, 1280, 720, {160, 0, 960, 720}},  // pillarboxed
      {320, 200, 640, 800, {0, 160, 640, 480}},   // letterboxed
      {640, 350, 162, 100, {14, 0, 133, 100}},    // shrunk below the source
  };
  for (const Filter filter : {Filter::Smooth, Filter::Nearest}) {
    for (const auto& c : cases) {
      PictureScaler scaler(c.width, c.height, filter);
      scaler.Update(Frame(c.sourceW, c.sourceH, 9), std::nullopt);
      ASSERT_EQ(scaler.picture(), c.picture);
      const std::vector<std::uint8_t> picture = Picture(scaler);
      const std::uint32_t inside = filter == Filter::Smooth ? kStandardPalette[9] : 9;
      int wrong = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          const bool in = x >= c.picture.x && x < c.picture.x + c.picture.w && y >= c.picture.y && y < c.picture.y + c.picture.h;
          wrong += At(scaler, picture, x, y) != (in ? inside : 0u);
        }
      EXPECT_EQ(wrong, 0) << c.sourceW << "x" << c.sourceH << " in " << c.width << "x" << c.height;
    }
  }
}

// A white square on black: along every row and column through it, the smooth picture blends at most
// one pixel at each edge (a plain bilinear stretch of 350 rows to 720 blends two), and the nearest
// picture none.
TEST(VideoPicture, EdgesStaySharp) {
  for (const Filter filter : {Filter::Smooth, Filter::Nearest}) {
    for (const auto& [w, h] : {std::pair{640, 350}, std::pair{320, 200}}) {
      Framebuffer frame = Frame(w, h, 0);
      for (int y = h / 4; y < h / 2; ++y)
        for (int x = w / 4 + 1; x < w / 2; ++x) Set(frame, x, y, 15);
      PictureScaler scaler(960, 720, filter);
      scaler.Update(frame, std::nullopt);
      const std::vector<std::uint8_t> picture = Picture(scaler);
      const std::uint32_t white = filter == Filter::Smooth ? 0xFFFFFFu : 15u;
      auto blendedRun = [&](auto pixel, int length) {
        int longest = 0;
        int run = 0;
        for (int i = 0; i < length; ++i) {
          const std::uint32_t value = pixel(i);
          run = value != 0 && value != white ? run + 1 : 0;
          longest = std::max(longest, run);
        }
        return longest;
      };
      const int across = blendedRun([&](int x) { return At(scaler, picture, x, 720 * 3 / 8); }, 960);
      const int down = blendedRun([&](int y) { return At(scaler, picture, 960 * 3 / 8, y); }, 720);
      EXPECT_LE(across, filter == Filter::Smooth ? 1 : 0) << w << "x" << h;
      EXPECT_LE(down, filter == Filter::Smooth ? 1 : 0) << w << "x" << h;
      // The square is where it should be, to a pixel.
      EXPECT_EQ(At(scaler, picture, (w / 4 + 1) * 960 / w + 1, 720 * 3 / 8), white);
      EXPECT_EQ(At(scaler, picture, (w / 4 + 1) * 960 / w - 2, 720 * 3 / 8), 0u);
    }
  }
}

TEST(VideoPicture, CursorBarGoesWhereTheWindowDrawsIt) {
  // Mode 9's cell (6, 11): the bar covers x 80-87, y 82-83; at 1.5 and 720/350 that is 12 × 4 from
  // (120, 168), the window's int() arithmetic.
  const CursorBar bar{{80, 82, 8, 2}, kStandardPalette[14]};
  for (const Filter filter : {Filter::Smooth, Filter::Nearest}) {
    PictureScaler scaler(960, 720, filter);
    scaler.Update(Frame(640, 350, 1), bar);
    const std::vector<std::uint8_t> picture = Picture(scaler);
    const std::uint32_t yellow = filter == Filter::Smooth ? kStandardPalette[14] : 14u;
    int inBar = 0;
    int outside = 0;
    for (int y = 160; y < 180; ++y)
      for (int x = 110; x < 140; ++x) {
        const bool in = x >= 120 && x < 132 && y >= 168 && y < 172;
        (in ? inBar : outside) += (At(scaler, picture, x, y) == yellow) == in;
      }
    EXPECT_EQ(inBar, 12 * 4);
    EXPECT_EQ(outside, 30 * 20 - 12 * 4);
  }
}

// A run of updates (a drawing, a melt-like block move, the cursor blinking and moving, a palette and
// a mode switch) must leave exactly the picture a fresh scaler makes, and flag every row that differs.
TEST(VideoPicture, ChangedRowsAreExactlyRedone) {
  struct Step {
    std::string what;
    Framebuffer frame;
    std::optional<CursorBar> cursor;
  };
  std::vector<Step> steps;
  Framebuffer frame = Frame(640, 350, 0);
  steps.push_back({"blank", frame, std::nullopt});
  for (int x = 100; x < 300; ++x) Set(frame, x, 40, 12);
  steps.push_back({"a line", frame, std::nullopt});
  steps.push_back({"the same again", frame, std::nullopt});
  for (int y = 200; y >= 30; --y)
    for (int x = 120; x < 169; ++x) frame.pixels[std::size_t(y + 1) * 640 + std::size_t(x)] = frame.pixels[std::size_t(y) * 640 + std::size_t(x)];
  steps.push_back({"a block moved down", frame, std::nullopt});
  steps.push_back({"the cursor shows", frame, CursorBar{{80, 82, 8, 2}, kStandardPalette[15]}});
  steps.push_back({"the cursor moves", frame, CursorBar{{88, 82, 8, 2}, kStandardPalette[15]}});
  steps.push_back({"the cursor changes colour", frame, CursorBar{{88, 82, 8, 2}, kStandardPalette[10]}});
  steps.push_back({"the cursor hides", frame, std::nullopt});
  Framebuffer other = frame;
  other.palette = kMode1Palette;
  steps.push_back({"the palette changes", other, std::nullopt});
  Framebuffer small = Frame(320, 200, 0, kMode1Palette);
  Set(small, 10, 10, 3);
  steps.push_back({"the mode changes", small, CursorBar{{0, 190, 8, 2}, kMode1Palette[3]}});

  for (const Filter filter : {Filter::Smooth, Filter::Nearest}) {
    PictureScaler kept(960, 720, filter);
    std::vector<std::uint8_t> before;
    for (const Step& step : steps) {
      const std::vector<std::uint8_t> changed = kept.Update(step.frame, step.cursor);
      const std::vector<std::uint8_t> after = Picture(kept);
      PictureScaler fresh(960, 720, filter);
      fresh.Update(step.frame, step.cursor);
      EXPECT_TRUE(after == Picture(fresh)) << step.what;
      if (!before.empty()) {
        const std::size_t row = after.size() / 720;
        int unflagged = 0;
        int flagged = 0;
        for (std::size_t y = 0; y < 720; ++y) {
          const bool differs = !std::equal(after.begin() + std::ptrdiff_t(y * row), after.begin() + std::ptrdiff_t((y + 1) * row),
                                           before.begin() + std::ptrdiff_t(y * row));
          unflagged += differs && !changed[y];
          flagged += changed[y];
        }
        EXPECT_EQ(unflagged, 0) << step.what;
        if (step.what == "the same again") {
          EXPECT_EQ(flagged, 0);
        }
        if (step.what == "a line") {
          EXPECT_LE(flagged, 4) << "one source row touches at most four output rows";
        }
      }
      before = after;
    }
  }
}

TEST(VideoPicture, PaletteVideoColoursAreTheStandardOnes) {
  for (std::size_t i = 0; i < kStandardPalette.size(); ++i) EXPECT_EQ(StandardColourIndex(kStandardPalette[i]), i);
  // Mode 1's colours are standard colours too: light cyan, light magenta and white.
  EXPECT_EQ(StandardColourIndex(kMode1Palette[1]), 11);
  EXPECT_EQ(StandardColourIndex(kMode1Palette[2]), 13);
  EXPECT_EQ(StandardColourIndex(kMode1Palette[3]), 15);
  EXPECT_EQ(StandardColourIndex(0x0000A0), 1);  // anything else goes to the nearest
}

}  // namespace
}  // namespace guess::video
