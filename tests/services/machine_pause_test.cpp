// Pauses: their length in system ticks, a key press cutting them short (and staying in the
// buffer), and the lengths that wait for a key only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_test_fixture.h"

namespace guess {
namespace {

using testing::MachineTest;
using testing::Recorded;
using Kind = GameEvent::Kind;

TEST(PauseTicks, EighteenAFifthTicksASecond) {
  // Seconds times 18.2, rounded to the nearest system tick: 2 gives 36.4 and so 36, 3 gives 54.6
  // and so 55. The last row, 131071, is the longest length that still has a deadline.
  const std::pair<std::uint32_t, Tick> cases[] = {
      {1, 18},          {2, 36},          {3, 55},  {4, 73}, {5, 91}, {7, 127}, {10, 182},
      {99999, 1819982}, {131071, 2385492},
  };
  for (auto [seconds, systemTicks] : cases)
    EXPECT_EQ(Machine::PauseTicks(seconds), systemTicks * kFineTicksPerSystemTick) << seconds;
  // Zero and everything tested from 131072 up give no deadline at all, so such a pause can end
  // only through a key.
  EXPECT_EQ(Machine::PauseTicks(0), kNever);
  EXPECT_EQ(Machine::PauseTicks(131072), kNever);
  EXPECT_EQ(Machine::PauseTicks(0xFFFFFFFF), kNever);
}

using SleepTest = MachineTest;

TEST_F(SleepTest, RunsItsFullLengthWithoutAKey) {
  machine->SleepSeconds(7);
  // 7 * 18.2 = 127.4, so 127 system ticks of 32 fine ticks each, which is the 4064 on the Resume
  // event.
  EXPECT_EQ(platform->Now(), 127 * 32);
  EXPECT_EQ(platform->events, (Recorded{{0, {.kind = Kind::Pause, .number = 7}},
                                       {4064, {.kind = Kind::Resume, .byKey = false}}}));
}

TEST_F(SleepTest, AKeyEndsItAndStaysInTheBuffer) {
  Start("{pause}{wait 2}x");
  machine->SleepSeconds(10);
  // The pause begins at tick 0 and the script goes on at tick 1, from where the two seconds are
  // counted.
  const Tick pressed = 1 + SecondsToFineTicks(2);
  EXPECT_EQ(platform->Now(), pressed);
  EXPECT_EQ(Events(Kind::Resume), (Recorded{{pressed, {.kind = Kind::Resume, .byKey = true}}}));
  EXPECT_EQ(platform->TakeKey(), (KeyPress{KeyKind::Character, 'x'}));
}

TEST_F(SleepTest, AModifierAloneEndsItAndLeavesNothingToRead) {
  Start("{pause}{shift}");
  machine->SleepSeconds(10);
  EXPECT_EQ(platform->Now(), 1);
  EXPECT_EQ(Events(Kind::Resume), (Recorded{{1, {.kind = Kind::Resume, .byKey = true}}}));
  // The Shift counts as a key for ending the pause, yet it puts nothing in the buffer.
  EXPECT_EQ(platform->TakeKey(), std::nullopt);
}

TEST_F(SleepTest, KeysPressedBeforeItDoNotEndIt) {
  // Only a press during the pause may end it. This one is already buffered, so the full 18 ticks
  // pass and the key is still there to be read.
  platform->Press(KeyPress{KeyKind::Character, 'x'});
  machine->SleepSeconds(1);
  EXPECT_EQ(platform->Now(), 18 * 32);
  EXPECT_EQ(platform->TakeKey(), (KeyPress{KeyKind::Character, 'x'}));
}

TEST_F(SleepTest, ZeroAndHugeLengthsWaitForAKeyOnly) {
  for (std::uint32_t seconds : {0u, 131072u}) {
    SCOPED_TRACE(seconds);
    // Start inside the loop gives each length its own clock and event list, so the first Resume
    // found belongs to this pause.
    Start("{pause}{wait 100000}x");
    machine->SleepSeconds(seconds);
    EXPECT_EQ(platform->Now(), 1 + SecondsToFineTicks(100000));
    EXPECT_TRUE(Events(Kind::Resume).at(0).event.byKey);

    // Without any key to come, a timed pause would simply run out; the exception shows that this
    // one has no deadline.
    Start("");
    EXPECT_THROW(machine->SleepSeconds(seconds), PlatformExit);
  }
}

TEST_F(SleepTest, TheLongestTimedPauseEndsByTime) {
  machine->SleepSeconds(99999);
  EXPECT_EQ(platform->Now(), 1819982 * 32);
}

}  // namespace
}  // namespace guess
