// Showing the picture: the 4:3 letterbox, the sharp-scaling factors, each scaling and aspect's
// placement, and the window's first size.
#include <gtest/gtest.h>

#include "platform/picture/picture_geometry.h"

#include <algorithm>
#include <string>

namespace guess {
namespace {

TEST(PictureGeometry, LargestCentredShape) {
  const struct {
    int w, h;
    Rect picture;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},      {1920, 1080, {240, 0, 1440, 1080}}, {800, 480, {80, 0, 640, 480}},
      {640, 800, {0, 160, 640, 480}},    {641, 481, {0, 0, 641, 480}},       {0, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FitShape(c.w, c.h, 4, 3), c.picture) << c.w << "x" << c.h;
  EXPECT_EQ(FitShape(960, 720, 640, 350), (Rect{0, 97, 960, 525})) << "square pixels";
}

TEST(PictureGeometry, UpscaleJustPastThePictureWithinTextureLimits) {
  const struct {
    int sourceW, sourceH;
    Rect picture;
    int maxTexture;
    Factors factors;
  } cases[] = {
      {640, 350, {0, 0, 640, 480}, 0, {1, 2}},       // mode 9 in the first window
      {320, 200, {0, 0, 640, 480}, 0, {2, 3}},       // modes 1 and 7
      {640, 350, {240, 0, 1440, 1080}, 0, {3, 4}},   // full HD
      {640, 350, {0, 0, 1280, 960}, 0, {2, 3}},      // an exact multiple across stays exact
      {640, 350, {0, 0, 320, 240}, 0, {1, 1}},       // a small window only shrinks
      {640, 350, {0, 0, 3840, 2880}, 2048, {3, 5}},  // held to the renderer's largest texture
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpscaleFactors(c.sourceW, c.sourceH, c.picture, c.maxTexture), c.factors) << c.picture.w << "x" << c.picture.h;
}

TEST(PictureGeometry, FirstWindowIsAScaleOrTheLargestStepWithinMostOfTheDesktop) {
  const struct {
    int desktopW, desktopH, scale, limit;
    Size size;
  } cases[] = {
      {1920, 1080, 0, 0, {960, 720}},      // 720 rows within 85% of 1080; 960 would not be
      {1280, 1024, 0, 0, {960, 720}},
      {2560, 1440, 0, 0, {1600, 1200}},
      {3840, 2160, 0, 0, {2240, 1680}},
      {800, 600, 0, 0, {640, 480}},        // never below 640 x 480
      {0, 0, 0, 0, {640, 480}},
      {1920, 1080, 2, 0, {1280, 960}},     // a scale is taken as asked where it fits
      {1920, 1050, 3, 0, {1280, 960}},     // and comes down to the largest that fits
      {2560, 1440, 8, 0, {1920, 1440}},
      {600, 400, 2, 0, {640, 480}},        // 1 at the least
      {0, 0, 3, 0, {1920, 1440}},          // an unknown desktop takes it as asked
      {0, 0, 64, 16384, {16384, 16384}},   // but held to what the renderer can draw
  };
  for (const auto& c : cases)
    EXPECT_EQ(InitialWindowSize(c.desktopW, c.desktopH, c.scale, c.limit), c.size)
        << c.desktopW << "x" << c.desktopH << " scale " << c.scale;
}

TEST(PictureGeometry, PlacementForEachScalingAndAspect) {
  constexpr Size kMode9{640, 350};
  constexpr Size kMode7{320, 200};
  const struct {
    Size output, source;
    Scaling scaling;
    Aspect aspect;
    int maxTexture;
    Placement placement;
  } cases[] = {
      // Sharp 4:3 is the fit and the factors above.
      {{960, 720}, kMode9, Scaling::Sharp, Aspect::FourByThree, 0, {{0, 0, 960, 720}, {2, 3}, true}},
      {{1920, 1080}, kMode7, Scaling::Sharp, Aspect::FourByThree, 0, {{240, 0, 1440, 1080}, {5, 6}, true}},
      // Smooth: one scale from the frame itself.
      {{960, 720}, kMode9, Scaling::Smooth, Aspect::FourByThree, 0, {{0, 0, 960, 720}, {1, 1}, true}},
      // Square pixels: the frame's own shape, 640 x 350 as 960 x 525 at a scale of 1.5.
      {{960, 720}, kMode9, Scaling::Sharp, Aspect::Square, 0, {{0, 97, 960, 525}, {2, 2}, true}},
      {{1280, 960}, kMode7, Scaling::Smooth, Aspect::Square, 0, {{0, 80, 1280, 800}, {1, 1}, true}},
      // Integer: 4:3 with rows a whole number of pixels high, the width fitted the sharp way.
      {{960, 720}, kMode9, Scaling::Integer, Aspect::FourByThree, 0, {{13, 10, 933, 700}, {2, 2}, true}},
      {{1920, 1440}, kMode9, Scaling::Integer, Aspect::FourByThree, 0, {{26, 20, 1867, 1400}, {3, 4}, true}},
      {{960, 720}, kMode7, Scaling::Integer, Aspect::FourByThree, 0, {{80, 60, 800, 600}, {3, 3}, true}},
      // Pixel: whole pixels both ways, the pair nearest 4:3 that fits.
      {{1920, 1080}, kMode9, Scaling::Pixel, Aspect::FourByThree, 0, {{320, 15, 1280, 1050}, {2, 3}, false}},
      {{1920, 1080}, kMode7, Scaling::Pixel, Aspect::FourByThree, 0, {{320, 40, 1280, 1000}, {4, 5}, false}},
      {{1600, 1200}, kMode7, Scaling::Pixel, Aspect::FourByThree, 0, {{0, 0, 1600, 1200}, {5, 6}, false}},
      // and one multiple for square pixels.
      {{1280, 960}, kMode9, Scaling::Integer, Aspect::Square, 0, {{0, 130, 1280, 700}, {2, 2}, false}},
      {{1280, 960}, kMode9, Scaling::Pixel, Aspect::Square, 0, {{0, 130, 1280, 700}, {2, 2}, false}},
      // Held to the renderer's largest texture.
      {{3840, 2880}, kMode9, Scaling::Integer, Aspect::FourByThree, 2048, {{753, 565, 2333, 1750}, {3, 5}, true}},
      // Smaller than the frame: whole pixels cannot fit, so it is shrunk smoothly.
      {{320, 240}, kMode9, Scaling::Integer, Aspect::FourByThree, 0, {{0, 0, 320, 240}, {1, 1}, true}},
      {{320, 240}, kMode9, Scaling::Pixel, Aspect::FourByThree, 0, {{0, 0, 320, 240}, {1, 1}, true}},
      {{0, 0}, kMode9, Scaling::Sharp, Aspect::FourByThree, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlacePicture(c.output, c.source, c.scaling, c.aspect, c.maxTexture), c.placement)
        << c.output.w << "x" << c.output.h << " from " << c.source.w << "x" << c.source.h << " scaling "
        << int(c.scaling) << " aspect " << int(c.aspect);
}

// Every scaling keeps the 4:3 picture's shape within 1% (Pixel within the figures --help gives), on
// the window's usual sizes and a wide desktop, for both frame sizes; Integer's rows and Pixel's
// pixels are whole, and each is the largest that fits.
TEST(PictureGeometry, EveryScalingKeepsTheShape) {
  const Size windows[] = {{640, 480}, {960, 720}, {1280, 960}, {1920, 1080}};
  const Size frames[] = {{640, 350}, {320, 200}};
  for (const Scaling scaling : {Scaling::Sharp, Scaling::Integer, Scaling::Pixel, Scaling::Smooth}) {
    for (const Size window : windows) {
      for (const Size frame : frames) {
        const Placement p = PlacePicture(window, frame, scaling, Aspect::FourByThree, 16384);
        const Rect& r = p.picture;
        const std::string what = std::to_string(frame.w) + "x" + std::to_string(frame.h) + " in " + std::to_string(window.w) +
                                 "x" + std::to_string(window.h) + " scaling " + std::to_string(int(scaling));
        ASSERT_GT(r.w, 0) << what;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= window.w && r.y + r.h <= window.h) << what;
        const double shape = double(r.w) * 3 / (double(r.h) * 4);
        const double off = std::max(shape, 1 / shape) - 1;
        if (scaling == Scaling::Pixel) {
          EXPECT_FALSE(p.smooth) << what;
          EXPECT_EQ(r.w, frame.w * p.factors.x) << what;
          EXPECT_EQ(r.h, frame.h * p.factors.y) << what;
          EXPECT_LE(off, kPixelShapeMost) << what;
          if (window.w >= kPixelShapeLarge.w && window.h >= kPixelShapeLarge.h) {
            EXPECT_LE(off, kPixelShapeFromLarge) << what;
          }
        } else {
          EXPECT_LE(off, 0.01) << what;
        }
        if (scaling == Scaling::Integer) {
          EXPECT_EQ(r.h, frame.h * p.factors.y) << what << ": rows a whole number of pixels high";
          const int taller = frame.h * (p.factors.y + 1);
          EXPECT_TRUE(taller > window.h || taller * 4 / 3 > window.w) << what << ": a larger one fits";
        }
      }
    }
  }
}

}  // namespace
}  // namespace guess
