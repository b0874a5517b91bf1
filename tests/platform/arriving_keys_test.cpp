// The ticks at which keys from a real keyboard go into the emulated PC: each case is what the
// headless machine, pressing the keys at those ticks, does at the same looks and waits.
#include "platform/realtime/arriving_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/records/recording.h"

namespace guess {
namespace {

KeyPress Char(char c) { return KeyPress{KeyKind::Character, static_cast<unsigned char>(c)}; }

std::string LookAt(ArrivingKeys& keys, Tick now) {
  std::string in;
  keys.Look(now, [&](KeyPress key) { in += KeyName(key) + "@" + std::to_string(now) + " "; });
  return in;
}

TEST(ArrivingKeys, KeysThatCameWhileTheGameWasBusyGoInAtItsNextLook) {
  ArrivingKeys keys;
  EXPECT_EQ(LookAt(keys, 100), "");
  keys.Arrive(Char('5'), 130);  // real ticks run ahead of the game's while it computes
  keys.Arrive(Char('6'), 131);
  EXPECT_EQ(LookAt(keys, 120), "5@120 6@120 ");
  EXPECT_TRUE(keys.empty());
}

TEST(ArrivingKeys, AKeyALookAtTheSameTickPassedByEndsTheNextWaitATickLater) {
  ArrivingKeys keys;
  EXPECT_EQ(LookAt(keys, 200), "");  // an empty TakeKey
  keys.Arrive(Char('7'), 200);
  // The wait that follows at the same tick: its own look cannot take the key (the headless
  // machine would have pressed it at the first look), so it goes in one tick on and ends the wait.
  EXPECT_EQ(LookAt(keys, 200), "");
  keys.WaitBegins(200);
  EXPECT_EQ(keys.NextTick(), 201);
  EXPECT_EQ(keys.Take(201, true), Char('7'));
}

TEST(ArrivingKeys, InsideAWaitAKeyGoesInAtTheTickItCame) {
  ArrivingKeys keys;
  EXPECT_EQ(LookAt(keys, 300), "");
  keys.WaitBegins(300);
  EXPECT_EQ(keys.NextTick(), std::nullopt);
  keys.Arrive(KeyPress{KeyKind::Shift}, 777);
  EXPECT_EQ(keys.NextTick(), 777);
  EXPECT_EQ(keys.Take(777, true), KeyPress{KeyKind::Shift});
}

TEST(ArrivingKeys, KeysAfterTheOneThatEndsAWaitGoInAtTheNextLook) {
  ArrivingKeys keys;
  EXPECT_EQ(LookAt(keys, 400), "");
  keys.WaitBegins(400);
  keys.Arrive(Char('1'), 450);
  keys.Arrive(Char('2'), 450);
  keys.Arrive(Char('3'), 452);
  EXPECT_EQ(keys.Take(*keys.NextTick(), true), Char('1'));
  // The game goes on at 450 and looks: every key due by then goes in there, the later ones too.
  EXPECT_EQ(LookAt(keys, 450), "2@450 3@450 ");
}

TEST(ArrivingKeys, AWaitKeysDoNotEndTakesThemAtTheirTicksAndGoesOn) {
  ArrivingKeys keys;
  EXPECT_EQ(LookAt(keys, 500), "");
  keys.WaitBegins(500);  // a bell that holds the game
  keys.Arrive(Char('a'), 520);
  keys.Arrive(Char('b'), 520);
  keys.Arrive(Char('c'), 600);
  EXPECT_EQ(keys.NextTick(), 520);
  keys.Take(520, false);
  EXPECT_EQ(keys.NextTick(), 520);  // several keys at one tick are pressed in turn
  keys.Take(520, false);
  EXPECT_EQ(keys.NextTick(), 600);
  keys.Take(600, false);
  keys.DeadlineReached(791);
  EXPECT_EQ(LookAt(keys, 791), "");
}

TEST(ArrivingKeys, AKeyThatCameAfterTheDeadlineGoesInAfterIt) {
  ArrivingKeys keys;
  EXPECT_EQ(LookAt(keys, 0), "");
  keys.WaitBegins(0);
  keys.Arrive(Char('x'), 905);  // the game woke late for its deadline of 900
  EXPECT_EQ(keys.NextTick(), 905);
  keys.DeadlineReached(900);
  // At the deadline the headless machine has pressed every key due by 900, and this one is not.
  EXPECT_EQ(LookAt(keys, 900), "");
  keys.WaitBegins(900);
  EXPECT_EQ(keys.NextTick(), 905);
}

TEST(ArrivingKeys, AFloodKeepsAKeyForEveryPlaceAndOneThatRings) {
  ArrivingKeys keys;
  int taken = 0;
  for (int i = 0; i < 50000; ++i) taken += keys.Arrive(Char('x'), i / 50) ? 1 : 0;
  EXPECT_EQ(taken, int(ArrivingKeys::kCapacity));
  // The last place is for a key that finds the buffer full: a modifier, which never would, gets none.
  ArrivingKeys modifiers;
  for (std::size_t i = 0; i + 1 < ArrivingKeys::kCapacity; ++i) EXPECT_TRUE(modifiers.Arrive(Char('x'), 0));
  EXPECT_FALSE(modifiers.Arrive(KeyPress{KeyKind::Shift}, 0));
  EXPECT_TRUE(modifiers.Arrive(Char('y'), 0));
  EXPECT_FALSE(modifiers.Arrive(Char('z'), 0));
}

}  // namespace
}  // namespace guess
