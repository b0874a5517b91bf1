// Showing the picture: the 4:3 letterbox, the sharp-scaling factors, each scaling and aspect's
// placement, and the window's first size.
#include <gtest/gtest.h>

#include "platform/picture/picture_geometry.h"

namespace guess {
namespace {

TEST(PictureGeometry, LargestCentredFourByThree) {
  const struct {
    int w, h;
    Rect picture;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},      {1920, 1080, {240, 0, 1440, 1080}}, {800, 480, {80, 0, 640, 480}},
      {640, 800, {0, 160, 640, 480}},    {641, 481, {0, 0, 641, 480}},       {0, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FitPicture(c.w, c.h), c.picture) << c.w << "x" << c.h;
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
      {1920, 1080, 2, 0, {1280, 960}},     // a scale is taken as asked, desktop or not
      {640, 480, 3, 0, {1920, 1440}},
      {1920, 1080, 64, 16384, {16384, 16384}},  // but held to what the renderer can draw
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
      // Integer: whole multiples on each axis within the 4:3 picture, black around them.
      {{960, 720}, kMode9, Scaling::Integer, Aspect::FourByThree, 0, {{160, 10, 640, 700}, {1, 2}, false}},
      {{1920, 1440}, kMode9, Scaling::Integer, Aspect::FourByThree, 0, {{0, 20, 1920, 1400}, {3, 4}, false}},
      {{960, 720}, kMode7, Scaling::Integer, Aspect::FourByThree, 0, {{0, 60, 960, 600}, {3, 3}, false}},
      // and one multiple for square pixels.
      {{1280, 960}, kMode9, Scaling::Integer, Aspect::Square, 0, {{0, 130, 1280, 700}, {2, 2}, false}},
      // Held to the renderer's largest texture.
      {{3840, 2880}, kMode9, Scaling::Integer, Aspect::FourByThree, 2048, {{960, 565, 1920, 1750}, {3, 5}, false}},
      // Smaller than the frame: whole pixels cannot fit, so it is shrunk smoothly.
      {{320, 240}, kMode9, Scaling::Integer, Aspect::FourByThree, 0, {{0, 0, 320, 240}, {1, 1}, true}},
      {{0, 0}, kMode9, Scaling::Sharp, Aspect::FourByThree, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlacePicture(c.output, c.source, c.scaling, c.aspect, c.maxTexture), c.placement)
        << c.output.w << "x" << c.output.h << " from " << c.source.w << "x" << c.source.h << " scaling "
        << int(c.scaling) << " aspect " << int(c.aspect);
}

}  // namespace
}  // namespace guess
