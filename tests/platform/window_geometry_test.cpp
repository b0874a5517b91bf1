// The window backend's arithmetic: the monotonic time base, the 4:3 letterbox, the sharp-scaling
// factors, the window's first size and the typed text that reaches the keyboard buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/window_geometry.h"

namespace guess::sdl {
namespace {

TEST(WindowTimeBase, TickMomentsRoundTripAndNeverRunAhead) {
  // Up to the 99999-second pause and far beyond, without overflow.
  const Tick ticks[] = {0, 1, 31, 32, 582, 583, 1819982 * 32, 1'000'000'000'000};
  for (Tick tick : ticks) {
    const std::int64_t nanos = NanosAtTick(tick);
    EXPECT_EQ(TicksAtNanos(nanos), tick) << tick;
    if (tick > 0) {
      EXPECT_EQ(TicksAtNanos(nanos - 1), tick - 1) << tick;
    }
    // The audio stream's sample count agrees with the synthesis' sample of that tick.
    EXPECT_LE(std::abs(SamplesAtNanos(nanos) - SampleAtTick(tick)), 1) << tick;
  }
  EXPECT_EQ(TicksAtNanos(kNanosPerSecond), 582);  // 1193182 / 2048 = 582.6 fine ticks a second
  EXPECT_EQ(SamplesAtNanos(kNanosPerSecond * 3 / 2), 72000);
}

TEST(WindowPicture, LargestCentredFourByThree) {
  const struct {
    int w, h;
    Rect picture;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},      {1920, 1080, {240, 0, 1440, 1080}}, {800, 480, {80, 0, 640, 480}},
      {640, 800, {0, 160, 640, 480}},    {641, 481, {0, 0, 641, 480}},       {0, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FitPicture(c.w, c.h), c.picture) << c.w << "x" << c.h;
}

TEST(WindowPicture, UpscaleJustPastThePictureWithinTextureLimits) {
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

TEST(WindowPicture, FirstWindowIsAWholeMultipleWithinFourFifthsOfTheDesktop) {
  EXPECT_EQ(InitialWindowSize(1280, 1024), (Size{640, 480}));
  EXPECT_EQ(InitialWindowSize(1920, 1080), (Size{640, 480}));  // 960 rows would pass 80% of 1080
  EXPECT_EQ(InitialWindowSize(2560, 1440), (Size{1280, 960}));
  EXPECT_EQ(InitialWindowSize(3840, 2160), (Size{1920, 1440}));
  EXPECT_EQ(InitialWindowSize(800, 600), (Size{640, 480}));  // never below one multiple
  EXPECT_EQ(InitialWindowSize(0, 0), (Size{640, 480}));
}

TEST(WindowTypedText, PrintableLatin1Only) {
  using Bytes = std::vector<unsigned char>;
  const struct {
    std::string utf8;
    Bytes latin1;
  } cases[] = {
      {"a1 ~", {'a', '1', ' ', '~'}},
      {"\xC3\xA9\xC3\xBF", {0xE9, 0xFF}},     // e acute, y diaeresis
      {"\xC2\xA0", {0xA0}},                   // no-break space
      {"\x01\x1B\x7F", {}},                   // control characters
      {"\xC2\x85", {}},                       // a C1 control
      {"\xE2\x82\xAC", {}},                   // the euro sign is not Latin-1
      {"\xF0\x9F\x98\x80x", {'x'}},           // nor is an emoji
      {"\xC3", {}},                           // cut short
      {"\xC3(", {'('}},                       // a lead byte without its continuation
      {"\xC1\xA9", {}},                       // an overlong form
      {"\xA9z", {'z'}},                       // a stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableLatin1(c.utf8), c.latin1) << c.utf8;
}

}  // namespace
}  // namespace guess::sdl
