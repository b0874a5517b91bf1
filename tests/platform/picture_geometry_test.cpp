// Showing the picture: the 4:3 letterbox, the sharp-scaling factors and the window's first size.
#include <gtest/gtest.h>

#include "platform/picture_geometry.h"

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

TEST(PictureGeometry, FirstWindowIsAWholeMultipleWithinFourFifthsOfTheDesktop) {
  EXPECT_EQ(InitialWindowSize(1280, 1024), (Size{640, 480}));
  EXPECT_EQ(InitialWindowSize(1920, 1080), (Size{640, 480}));  // 960 rows would pass 80% of 1080
  EXPECT_EQ(InitialWindowSize(2560, 1440), (Size{1280, 960}));
  EXPECT_EQ(InitialWindowSize(3840, 2160), (Size{1920, 1440}));
  EXPECT_EQ(InitialWindowSize(800, 600), (Size{640, 480}));  // never below one multiple
  EXPECT_EQ(InitialWindowSize(0, 0), (Size{640, 480}));
}

}  // namespace
}  // namespace guess
