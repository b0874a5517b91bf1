// The one view of the framebuffer every output shows: the 4:3 fit and its letterbox, sharp edges (at
// most one blended pixel where a GPU would blend one), whole pixels where the scaling keeps them, the
// cursor bar where the window draws it, the changed rows taken from the row versions, and redoing
// only the rows that changed without ever drifting from a picture made afresh.
#include "platform/picture/picture_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace guess {
namespace {

enum class Format { Argb, Rgb, Colours };

Framebuffer Frame(int width, int height, int colour, const std::array<std::uint32_t, 16>& palette = kStandardPalette) {
  Framebuffer frame;
  frame.width = width;
  frame.height = height;
  frame.palette = palette;
  std::fill(frame.pixels.begin(), frame.pixels.end(), std::uint8_t(colour));
  return frame;
}

// Changes pixels as the display does: a new version, and their rows marked with it.
void Set(Framebuffer& frame, int x, int y, int colour) {
  frame.pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)] = std::uint8_t(colour);
  frame.rowVersions[std::size_t(y)] = frame.version + 1;
}
void Touched(Framebuffer& frame) { ++frame.version; }

// The whole output, a pixel an entry: 0xRRGGBB (Argb without its alpha, Rgb) or the colour number.
std::vector<std::uint32_t> Picture(const PictureView& view, Format format) {
  const std::size_t width = std::size_t(view.output().w);
  std::vector<std::uint32_t> picture;
  std::vector<std::uint32_t> argb(width);
  std::vector<std::uint8_t> bytes(width * 3);
  for (int y = 0; y < view.output().h; ++y) {
    switch (format) {
      case Format::Argb:
        view.MakeRowArgb(y, argb);
        for (std::uint32_t pixel : argb) {
          EXPECT_EQ(pixel >> 24, 0xFFu) << "full alpha";
          picture.push_back(pixel & 0xFFFFFF);
        }
        break;
      case Format::Rgb:
        view.MakeRowRgb(y, bytes);
        for (std::size_t x = 0; x < width; ++x)
          picture.push_back(std::uint32_t(bytes[3 * x]) << 16 | std::uint32_t(bytes[3 * x + 1]) << 8 | bytes[3 * x + 2]);
        break;
      case Format::Colours:
        view.MakeRowColours(y, std::span(bytes).first(width));
        picture.insert(picture.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(width));
        break;
    }
  }
  return picture;
}

ViewOptions Options(Format format) { return ViewOptions{.nearest = format == Format::Colours}; }

TEST(PictureView, FlatColourFillsThe43PictureAndTheLetterboxStaysBlack) {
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
  for (const Format format : {Format::Argb, Format::Rgb, Format::Colours}) {
    for (const auto& c : cases) {
      PictureView view(Options(format));
      const Framebuffer frame = Frame(c.sourceW, c.sourceH, 9);
      view.Look(frame, {c.width, c.height}, std::nullopt);
      ASSERT_EQ(view.placement().picture, c.picture);
      const std::vector<std::uint32_t> picture = Picture(view, format);
      const std::uint32_t inside = format == Format::Colours ? 9 : kStandardPalette[9];
      int wrong = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          const bool in = x >= c.picture.x && x < c.picture.x + c.picture.w && y >= c.picture.y && y < c.picture.y + c.picture.h;
          wrong += picture[std::size_t(y * c.width + x)] != (in ? inside : 0u);
        }
      EXPECT_EQ(wrong, 0) << c.sourceW << "x" << c.sourceH << " in " << c.width << "x" << c.height;
    }
  }
}

// A white square on black: along every row and column through it, the smooth picture blends at most
// one pixel at each edge (a plain bilinear stretch of 350 rows to 720 blends two), and the nearest
// picture none.
TEST(PictureView, EdgesStaySharp) {
  for (const Format format : {Format::Rgb, Format::Colours}) {
    for (const auto& [w, h] : {std::pair{640, 350}, std::pair{320, 200}}) {
      Framebuffer frame = Frame(w, h, 0);
      for (int y = h / 4; y < h / 2; ++y)
        for (int x = w / 4 + 1; x < w / 2; ++x) Set(frame, x, y, 15);
      PictureView view(Options(format));
      view.Look(frame, {960, 720}, std::nullopt);
      const std::vector<std::uint32_t> picture = Picture(view, format);
      auto at = [&](int x, int y) { return picture[std::size_t(y * 960 + x)]; };
      const std::uint32_t white = format == Format::Rgb ? 0xFFFFFFu : 15u;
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
      const int across = blendedRun([&](int x) { return at(x, 720 * 3 / 8); }, 960);
      const int down = blendedRun([&](int y) { return at(960 * 3 / 8, y); }, 720);
      EXPECT_LE(across, format == Format::Rgb ? 1 : 0) << w << "x" << h;
      EXPECT_LE(down, format == Format::Rgb ? 1 : 0) << w << "x" << h;
      // The square is where it should be, to a pixel.
      EXPECT_EQ(at((w / 4 + 1) * 960 / w + 1, 720 * 3 / 8), white);
      EXPECT_EQ(at((w / 4 + 1) * 960 / w - 2, 720 * 3 / 8), 0u);
    }
  }
}

// Where the scaling keeps whole pixels, the picture is the frame upscaled, pixel for pixel.
TEST(PictureView, WholePixelsAreTheUpscaledFrame) {
  Framebuffer frame = Frame(320, 200, 0);
  for (std::size_t i = 0; i < 320 * 200; ++i) frame.pixels[i] = std::uint8_t((i * 7 + i / 320) % 16);
  // Whole pixels both ways; and rows whole with the width an exact multiple too (5 x 6 is 4:3).
  for (const auto& [scaling, output] : {std::pair{Scaling::Pixel, Size{960, 720}}, std::pair{Scaling::Integer, Size{1600, 1200}}}) {
    PictureView view(ViewOptions{.scaling = scaling});
    view.Look(frame, output, std::nullopt);
    const Rect& picture = view.placement().picture;
    const Factors factors = view.placement().factors;
    ASSERT_EQ(picture.w, 320 * factors.x);
    ASSERT_EQ(picture.h, 200 * factors.y);
    std::vector<std::uint32_t> upscaled(std::size_t(picture.w) * std::size_t(picture.h));
    UpscaleRowsToArgb(frame, factors, 0, 200, upscaled.data(), std::size_t(picture.w));
    std::vector<std::uint32_t> row(std::size_t(output.w));
    int wrong = 0;
    for (int y = 0; y < picture.h; ++y) {
      view.MakeRowArgb(picture.y + y, row);
      for (int x = 0; x < picture.w; ++x) wrong += row[std::size_t(picture.x + x)] != upscaled[std::size_t(y * picture.w + x)];
    }
    EXPECT_EQ(wrong, 0) << int(scaling);
  }
}

TEST(PictureView, CursorBarGoesWhereTheWindowDrawsIt) {
  // Mode 9's cell (6, 11): the bar covers x 80-87, y 82-83; at 1.5 and 720/350 that is 12 × 4 from
  // (120, 168), the window's int() arithmetic.
  const CursorBar bar{{80, 82, 8, 2}, kStandardPalette[14], 14};
  for (const Format format : {Format::Argb, Format::Colours}) {
    PictureView view(Options(format));
    const Framebuffer frame = Frame(640, 350, 1);
    view.Look(frame, {960, 720}, bar);
    EXPECT_EQ(view.bar(), (Rect{120, 168, 12, 4}));
    const std::vector<std::uint32_t> picture = Picture(view, format);
    const std::uint32_t yellow = format == Format::Argb ? kStandardPalette[14] : 14u;
    int inBar = 0;
    int outside = 0;
    for (int y = 160; y < 180; ++y)
      for (int x = 110; x < 140; ++x) {
        const bool in = x >= 120 && x < 132 && y >= 168 && y < 172;
        (in ? inBar : outside) += (picture[std::size_t(y * 960 + x)] == yellow) == in;
      }
    EXPECT_EQ(inBar, 12 * 4);
    EXPECT_EQ(outside, 30 * 20 - 12 * 4);
  }
}

// The frame rows a look takes: those marked since the last look, every row for another frame, size,
// mode or palette, or a version older than the last; a new placement alone redoes the output only.
TEST(PictureView, ChangedFrameRowsComeFromTheRowVersions) {
  Framebuffer frame = Frame(640, 350, 0);
  frame.version = 4;
  PictureView view(ViewOptions{.software = false});
  view.Look(frame, {960, 720}, std::nullopt);
  EXPECT_EQ(view.changedFrameRows(), AllRows()) << "the first look";
  Set(frame, 3, 10, 5);
  Set(frame, 3, 300, 5);
  Touched(frame);
  frame.pixels[20 * 640] = 7;  // unmarked: the display marks everything it writes
  view.Look(frame, {960, 720}, std::nullopt);
  EXPECT_EQ(view.changedFrameRows(), RowSet().set(10).set(300));
  EXPECT_FALSE(view.placedAfresh());
  view.Look(frame, {960, 720}, std::nullopt);
  EXPECT_EQ(view.changedFrameRows(), RowSet()) << "nothing since";
  view.Look(frame, {1280, 960}, std::nullopt);
  EXPECT_EQ(view.changedFrameRows(), RowSet()) << "a new size of the output keeps the frame";
  EXPECT_TRUE(view.placedAfresh());


  Framebuffer another = frame;
  view.Look(another, {1280, 960}, std::nullopt);
  EXPECT_EQ(view.changedFrameRows(), AllRows()) << "another framebuffer";
  const struct {
    const char* what;
    void (*change)(Framebuffer&);
  } wholes[] = {
      {"a palette", [](Framebuffer& f) { f.palette = kMode1Palette; }},
      {"a mode", [](Framebuffer& f) { f.mode = 9; }},
      {"a size", [](Framebuffer& f) { f.width = 320, f.height = 200; }},
      {"an older version", [](Framebuffer& f) { f.version = 2; }},
  };
  for (const auto& whole : wholes) {
    Framebuffer changed = frame;
    PictureView fresh(ViewOptions{.software = false});
    fresh.Look(changed, {960, 720}, std::nullopt);
    whole.change(changed);
    fresh.Look(changed, {960, 720}, std::nullopt);
    EXPECT_EQ(fresh.changedFrameRows(), AllRows()) << whole.what;
  }
}

// A run of looks (a drawing, a melt-like block move, the cursor blinking and moving, a palette and a
// mode switch) must leave exactly the picture a fresh view makes, and flag every row that differs.
TEST(PictureView, ChangedRowsAreExactlyRedone) {
  struct Step {
    std::string what;
    std::function<void(Framebuffer&)> change;
    std::optional<CursorBar> cursor;
  };
  const CursorBar shown{{80, 82, 8, 2}, kStandardPalette[15], 15};
  const CursorBar moved{{88, 82, 8, 2}, kStandardPalette[15], 15};
  const CursorBar recoloured{{88, 82, 8, 2}, kStandardPalette[10], 10};
  const std::vector<Step> steps = {
      {"blank", [](Framebuffer&) {}, std::nullopt},
      {"a line", [](Framebuffer& f) { for (int x = 100; x < 300; ++x) Set(f, x, 40, 12); }, std::nullopt},
      {"the same again", [](Framebuffer&) {}, std::nullopt},
      {"a block moved down",
       [](Framebuffer& f) {
         for (int y = 200; y >= 30; --y)
           for (int x = 120; x < 169; ++x) Set(f, x, y + 1, f.pixels[std::size_t(y) * 640 + std::size_t(x)]);
       },
       std::nullopt},
      {"the cursor shows", [](Framebuffer&) {}, shown},
      {"the cursor moves", [](Framebuffer&) {}, moved},
      {"the cursor changes colour", [](Framebuffer&) {}, recoloured},
      {"the cursor hides", [](Framebuffer&) {}, std::nullopt},
      {"the palette changes", [](Framebuffer& f) { f.palette = kMode1Palette; }, std::nullopt},
      {"the mode changes",
       [](Framebuffer& f) {
         f = Frame(320, 200, 0, kMode1Palette);
         f.mode = 1;
         Set(f, 10, 10, 3);
       },
       CursorBar{{0, 190, 8, 2}, kMode1Palette[3], 3}},
  };
  for (const Format format : {Format::Argb, Format::Rgb, Format::Colours}) {
    Framebuffer frame = Frame(640, 350, 0);
    PictureView kept(Options(format));
    std::vector<std::uint32_t> before;
    for (const Step& step : steps) {
      const std::uint64_t version = frame.version;
      step.change(frame);
      frame.version = version + 1;
      kept.Look(frame, {960, 720}, step.cursor);
      const std::vector<std::uint8_t> changed = kept.changedOutputRows();
      const std::vector<std::uint32_t> after = Picture(kept, format);
      PictureView fresh(Options(format));
      fresh.Look(frame, {960, 720}, step.cursor);
      EXPECT_TRUE(after == Picture(fresh, format)) << step.what;
      if (!before.empty()) {
        int unflagged = 0;
        int flagged = 0;
        for (std::size_t y = 0; y < 720; ++y) {
          const bool differs = !std::equal(after.begin() + std::ptrdiff_t(y * 960), after.begin() + std::ptrdiff_t((y + 1) * 960),
                                           before.begin() + std::ptrdiff_t(y * 960));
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

// Blending left to the caller, in ranges that split the frame's rows anywhere (one on threads of
// its own), makes the picture Look makes; a view that blends nothing shows the filter's absence.
TEST(PictureView, DeferredBlendInRangesMakesThePictureLookMakes) {
  Framebuffer frame = Frame(640, 350, 0);
  for (int y = 0; y < 350; ++y)
    for (int x = (y * 7) % 13; x < 640; x += 13) Set(frame, x, y, 1 + (x + y) % 15);
  const CursorBar cursor{{80, 82, 8, 2}, kStandardPalette[15], 15};
  PictureView whole(Options(Format::Argb));
  whole.Look(frame, {960, 720}, cursor);
  for (const std::vector<int>& cuts : std::vector<std::vector<int>>{{0, 350}, {0, 1, 175, 349, 350}, {-5, 100, 400}}) {
    ViewOptions options = Options(Format::Argb);
    options.deferBlend = true;
    PictureView deferred(options);
    deferred.Look(frame, {960, 720}, cursor);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
      threads.emplace_back([&, i] { deferred.BlendRows(cuts[i], cuts[i + 1]); });
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(Picture(deferred, Format::Argb) == Picture(whole, Format::Argb)) << "cut at " << cuts[1];
  }
  ViewOptions options = Options(Format::Argb);
  options.deferBlend = true;
  PictureView unblended(options);
  unblended.Look(frame, {960, 720}, cursor);
  EXPECT_FALSE(Picture(unblended, Format::Argb) == Picture(whole, Format::Argb));
}

// A screenshot is the picture as the player sees it, 4:3 within 1% (or the frame's shape), at the
// multiple asked; in colour numbers exactly where every pixel is one frame pixel.
TEST(ShotPicture, TheSharpPictureAtAWholeMultipleIndexedWhereItKeepsTheColours) {
  Framebuffer mode9 = Frame(640, 350, 0);
  Framebuffer mode1 = Frame(320, 200, 0, kMode1Palette);
  mode1.mode = 1;
  mode1.colours = 4;
  for (Framebuffer* frame : {&mode9, &mode1})
    for (int y = 0; y < frame->height; ++y)
      for (int x = 0; x < frame->width; ++x) Set(*frame, x, y, (x / 3 + y / 2) % frame->colours);
  const struct {
    const char* what;
    const Framebuffer& frame;
    Aspect aspect;
    int multiple;
    Size size;
    bool indexed;
  } cases[] = {
      {"mode 9, twice", mode9, Aspect::FourByThree, 2, {1280, 960}, false},
      {"mode 1, three times", mode1, Aspect::FourByThree, 3, {960, 720}, false},
      {"mode 1, five times: 5 x 6 is 4:3", mode1, Aspect::FourByThree, 5, {1600, 1200}, true},
      {"mode 9, square pixels", mode9, Aspect::Square, 2, {1280, 700}, true},
  };
  for (const auto& c : cases) {
    const ShotPicture shot = MakeShotPicture(c.frame, c.aspect, c.multiple);
    EXPECT_EQ(shot.size, c.size) << c.what;
    ASSERT_EQ(shot.indexed.has_value(), c.indexed) << c.what;
    if (c.aspect == Aspect::FourByThree) {
      EXPECT_NEAR(double(shot.size.w) / shot.size.h, 4.0 / 3, 4.0 / 300) << c.what;
    }
    if (shot.indexed) {
      // The frame upscaled, in its own colour numbers and palette.
      const Framebuffer& indexed = *shot.indexed;
      EXPECT_EQ(indexed.colours, c.frame.colours);
      EXPECT_EQ(indexed.palette, c.frame.palette);
      const int fx = c.size.w / c.frame.width;
      const int fy = c.size.h / c.frame.height;
      int wrong = 0;
      for (int y = 0; y < c.size.h; ++y)
        for (int x = 0; x < c.size.w; ++x) wrong += indexed.At(x, y) != c.frame.At(x / fx, y / fy);
      EXPECT_EQ(wrong, 0) << c.what;
    } else {
      EXPECT_EQ(shot.rgb.size(), std::size_t(c.size.w) * std::size_t(c.size.h) * 3) << c.what;
    }
  }
}

}  // namespace
}  // namespace guess
