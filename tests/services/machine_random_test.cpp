// The clock-seeded random generator, bit for bit: the seed mixes the double-precision pattern of
// the single-precision time of day into bits 8 to 23, and each draw is one step of a 24-bit LCG.
#include <gtest/gtest.h>

#include <cstring>

#include "machine_test_fixture.h"

namespace guess {
namespace {

using testing::MachineTest;
using RandomTest = MachineTest;

// The seed worked out independently of the machine, from the bytes of the widened timer.
std::uint32_t ExpectedSeed(std::int64_t hundredths, std::uint32_t state) {
  const double timer = static_cast<float>(hundredths) / 100.0f;
  unsigned char bytes[8];
  std::memcpy(bytes, &timer, sizeof bytes);  // little-endian: bytes 4-5 are bits 32-47, 6-7 bits 48-63
  const unsigned mixed = unsigned(bytes[4] ^ bytes[6]) | unsigned(bytes[5] ^ bytes[7]) << 8;
  return (state & 0xFF) | mixed << 8;
}

TEST_F(RandomTest, SeedAndFirstDrawForSeveralClockReadings) {
  struct Case {
    std::int64_t hundredths;
    std::uint32_t stateBefore;
    float timer;
    std::uint32_t seeded;
    std::uint32_t afterDraw;
  };
  // Worked out by hand from the bit patterns (36000.0 is 0x40E1940000000000: 0x9400 ^ 0x40E1).
  const Case cases[] = {
      {0, 327680, 0.0f, 0x000000, 0xC39EC3},
      {1, 327680, 0.01f, 0x456500, 0xC76FC3},
      {3600000, 327680, 36000.0f, 0xD4E100, 0x08FBC3},
      {4523456, 327680, 45234.55859375f, 0x56B700, 0x5B79C3},
      {8639999, 0xABCDEF, 86399.9921875f, 0x570AEF, 0xD8F9F6},  // the low byte survives the seed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hundredths);
    Start("", c.hundredths);
    machine->SetRandomState(c.stateBefore);
    machine->SeedFromTimer();
    EXPECT_EQ(machine->randomState(), c.seeded);
    EXPECT_EQ(machine->randomState(), ExpectedSeed(c.hundredths, c.stateBefore));
    const float unit = machine->RandomUnit();
    EXPECT_EQ(machine->randomState(), c.afterDraw);
    EXPECT_EQ(unit, static_cast<float>(c.afterDraw) / 16777216.0f);
  }
}

TEST_F(RandomTest, TheRunStartsFromState327680) { EXPECT_EQ(machine->randomState(), 327680u); }

TEST_F(RandomTest, DrawsFollowTheGeneratorAndStayBelowOne) {
  std::uint32_t state = 0xFFFFFF;
  machine->SetRandomState(state);
  for (int i = 0; i < 1000; ++i) {
    state = std::uint32_t((std::uint64_t(state) * 16598013u + 12820163u) % 16777216u);
    const float unit = machine->RandomUnit();
    ASSERT_EQ(machine->randomState(), state);
    ASSERT_GE(unit, 0.0f);
    ASSERT_LT(unit, 1.0f);
  }
}

TEST_F(RandomTest, ReseedingFromTheSameClockDoesNotRepeatTheDraw) {
  Start("", 4523456);
  machine->SeedFromTimer();
  const float first = machine->RandomUnit();
  machine->SeedFromTimer();  // the clock has not moved
  const float second = machine->RandomUnit();
  EXPECT_NE(first, second);
  EXPECT_EQ(machine->randomState() & 0xFF, (253u * 0xC3u + 195u) % 256u);  // the low byte went on
}

TEST_F(RandomTest, TheSeedReportsTheTimerItUsed) {
  Start("", 4523456);
  machine->SeedFromTimer();
  EXPECT_EQ(Events(GameEvent::Kind::Seed),
            (testing::Recorded{{0, {.kind = GameEvent::Kind::Seed, .timer = 45234.55859375f}}}));
}

}  // namespace
}  // namespace guess
