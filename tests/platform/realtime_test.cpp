// What the real-time backends share: the monotonic time base and the typed text that reaches the
// keyboard buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/realtime/held_clock.h"
#include "platform/realtime/realtime.h"

namespace guess {
namespace {

TEST(RealTime, TickMomentsRoundTripAndNeverRunAhead) {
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

TEST(RealTime, HeldClockStandsStillAndGoesOnWhereItStood) {
  HeldClock clock;
  clock.Resume(50);  // back without having gone: nothing stood still
  EXPECT_EQ(clock.Game(100), 100);
  clock.Hold(100);
  clock.Hold(150);  // minimised and hidden at once: the first moment counts
  EXPECT_TRUE(clock.held());
  EXPECT_EQ(clock.Game(180), 100);
  clock.Resume(400);
  clock.Resume(450);
  EXPECT_FALSE(clock.held());
  EXPECT_EQ(clock.Game(400), 100);
  EXPECT_EQ(clock.Game(500), 200);
  clock.Hold(600);
  EXPECT_EQ(clock.Stood(700), 400);
  clock.Resume(650);
  EXPECT_EQ(clock.Game(1000), 650);
}

TEST(RealTime, TypedTextKeepsPrintableLatin1Only) {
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
}  // namespace guess
