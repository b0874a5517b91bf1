// The headless machine: its clock and time of day, how a key script presses its keys, the
// bounded keyboard buffer, and the exits for a script that runs dry or a run that goes on too long.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "support/script_items.h"

namespace guess {
namespace {

using Kind = ScriptItem::Kind;

using testing::Char;
using testing::Key;
using testing::Until;
using testing::Wait;

// Takes the script by value, so a test can pass a braced list, and leaves every other option at
// its default. A test that needs more, such as a tick limit, sets it on the returned options
// before building the platform.
HeadlessPlatform::Options WithScript(std::vector<ScriptItem> script) {
  HeadlessPlatform::Options options;
  options.script = std::move(script);
  return options;
}

// Fields other than the kind keep their defaults, which is why a pause made here is logged with 0
// seconds and an exit with status 0.
GameEvent EventOf(GameEvent::Kind kind) { return GameEvent{.kind = kind}; }

// Drains the buffer through TakeKey until it gives nullopt, so a second call without new keys
// returns an empty string. A key that is not a character shows as '#', which keeps it visible in a
// comparison.
std::string Typed(HeadlessPlatform& platform) {
  std::string typed;
  while (auto key = platform.TakeKey()) typed += key->kind == KeyKind::Character ? char(key->character) : '#';
  return typed;
}

TEST(HeadlessClock, TimeOfDayCountsHundredthsFromTheStartAndWrapsAtMidnight) {
  struct Case {
    std::int64_t clock;
    Tick now;
    std::int64_t expected;
  };
  // 1193182 ticks make 2048 s, about 582.6 ticks a second, so one hundredth is about 5.83 ticks.
  // That is why 6 ticks after 8639999 reach midnight while 5 would not. In the fifth row 8639000 +
  // 10240000 = 18879000, and taking off two days of 8640000 leaves 1599000. A start of -1 must
  // wrap upwards to the last hundredth of the day, not give a negative time.
  const Case cases[] = {
      {0, 0, 0},
      {0, 5826, 999},               // 9.9998 s: hundredths are floored
      {0, 1193182, 204800},         // exactly 2048 s
      {8639999, 6, 0},              // midnight
      {8639000, 59659100, 1599000}, // 10240000 hundredths later, a day and a bit
      {8640005, 0, 5},              // a start value past a day is taken modulo the day
      {-1, 0, 8639999},
  };
  for (const Case& c : cases) {
    HeadlessPlatform::Options options;
    options.clockHundredths = c.clock;
    HeadlessPlatform platform(options);
    // False means the deadline ended the wait, not a key.
    EXPECT_FALSE(platform.WaitUntil(c.now, false));
    EXPECT_EQ(platform.Now(), c.now);
    EXPECT_EQ(platform.TimeOfDayHundredths(), c.expected) << c.clock << " + " << c.now;
  }
}

TEST(HeadlessClock, OnlyWaitsMoveIt) {
  HeadlessPlatform platform({});
  EXPECT_EQ(platform.Now(), 0);
  platform.WaitUntil(40, false);
  platform.WaitUntil(10, true);  // a deadline already passed returns at once
  EXPECT_EQ(platform.Now(), 40);
}

TEST(HeadlessScript, KeysFollowOneTickApartAndTheFirstAreTypedAhead) {
  HeadlessPlatform platform(WithScript({Char('a'), Char('b'), Char('c')}));
  // The key due at tick 0 was pressed before the wait began, so only the next one ends it.
  EXPECT_TRUE(platform.WaitUntil(kNever, true));
  EXPECT_EQ(platform.Now(), 1);
  // With false, keys do not end the wait but are still pressed as their ticks pass: c arrives at
  // tick 2 and stays in the buffer.
  EXPECT_FALSE(platform.WaitUntil(100, false));
  EXPECT_EQ(Typed(platform), "abc");
}

// The wait is added to the usual one-tick gap: a is pressed at 0, so b is due at 0 + 1 + 50 = 51.
TEST(HeadlessScript, AWaitLetsTimePassBeforeTheNextKey) {
  HeadlessPlatform platform(WithScript({Char('a'), Wait(50), Char('b')}));
  EXPECT_TRUE(platform.WaitUntil(kNever, true));
  EXPECT_EQ(platform.Now(), 51);
  EXPECT_EQ(Typed(platform), "ab");
}

TEST(HeadlessScript, PauseMarkerHoldsTheKeysUntilTheNextPauseBegins) {
  HeadlessPlatform platform(WithScript({Until(Kind::UntilPause), Char('x')}));
  EXPECT_FALSE(platform.WaitUntil(50, true));
  platform.Note(EventOf(GameEvent::Kind::Input));  // not a pause
  EXPECT_FALSE(platform.WaitUntil(60, true));
  platform.Note(EventOf(GameEvent::Kind::Pause));
  // The pause was noted at tick 60, where the last wait ended, and the held key follows one tick
  // later, at 61. Time spent before the marker was met does not count towards the key.
  EXPECT_TRUE(platform.WaitUntil(1000, true));
  EXPECT_EQ(platform.Now(), 61);
  EXPECT_EQ(Typed(platform), "x");
}

TEST(HeadlessScript, InputMarkerHoldsTheKeysUntilTheNextLineRead) {
  HeadlessPlatform platform(WithScript({Until(Kind::UntilInput), Char('x')}));
  // A pause must not release an input marker, so the wait up to 50 still times out. The line read
  // noted at 50 then lets x through at 51.
  platform.Note(EventOf(GameEvent::Kind::Pause));
  EXPECT_FALSE(platform.WaitUntil(50, true));
  platform.Note(EventOf(GameEvent::Kind::Input));
  EXPECT_TRUE(platform.WaitUntil(kNever, true));
  EXPECT_EQ(platform.Now(), 51);
}

TEST(HeadlessScript, AMarkerCountsOnlyPausesAfterTheKeysBeforeIt) {
  HeadlessPlatform platform(WithScript({Wait(10), Char('a'), Until(Kind::UntilPause), Char('b')}));
  // The marker is not yet reached here, because a is due at tick 10. If this pause were
  // remembered, b would follow a at once and the wait up to 30 would return true.
  platform.Note(EventOf(GameEvent::Kind::Pause));  // at tick 0, before the a
  EXPECT_TRUE(platform.WaitUntil(20, true));
  EXPECT_EQ(platform.Now(), 10);
  EXPECT_FALSE(platform.WaitUntil(30, true));
  platform.Note(EventOf(GameEvent::Kind::Pause));
  EXPECT_TRUE(platform.WaitUntil(100, true));
  EXPECT_EQ(platform.Now(), 31);
  EXPECT_EQ(Typed(platform), "ab");
}

// The return value of a key wait therefore does not promise a key: a caller must still handle
// nullopt from TakeKey.
TEST(HeadlessScript, AModifierWakesAWaitButLeavesNothingToRead) {
  HeadlessPlatform platform(WithScript({Wait(5), Key(KeyKind::Shift)}));
  EXPECT_TRUE(platform.WaitUntil(100, true));
  EXPECT_EQ(platform.Now(), 5);
  EXPECT_EQ(platform.TakeKey(), std::nullopt);
}

TEST(HeadlessScript, AWaitNoKeyWillEndIsAnExit) {
  const std::vector<std::vector<ScriptItem>> scripts = {
      {},                                   // run dry
      {Until(Kind::UntilPause), Char('x')},  // held until a pause that cannot come
  };
  for (const auto& script : scripts) {
    HeadlessPlatform platform(WithScript(script));
    try {
      platform.WaitUntil(kNever, true);
      ADD_FAILURE() << "the wait returned";
    } catch (const PlatformExit& exit) {
      EXPECT_EQ(exit.status, 3);
      EXPECT_EQ(exit.message, "the game waits for a key the script never gives");
    }
  }
  // The script does hold a key here, but a wait that ignores keys and has no deadline could not
  // end even after x is pressed.
  HeadlessPlatform keys(WithScript({Wait(5), Char('x')}));
  EXPECT_THROW(keys.WaitUntil(kNever, false), PlatformExit);  // no key ends this one
}

TEST(HeadlessScript, RunningPastTheLimitIsAnExit) {
  // Two of these waits already add up to one more than the largest Tick, so a plain sum of the
  // three would overflow and could place the key at a wrong, earlier time.
  constexpr Tick kHalf = std::numeric_limits<Tick>::max() / 2 + 1;
  // No key; a key beyond the limit; one after waits that together pass the counter's end.
  for (const std::vector<ScriptItem>& script :
       {std::vector<ScriptItem>{}, std::vector{Wait(5000), Char('x')}, std::vector{Wait(kHalf), Wait(kHalf), Wait(kHalf), Char('x')}}) {
    HeadlessPlatform::Options options = WithScript(script);
    options.maxTicks = 1000;
    HeadlessPlatform platform(options);
    try {
      // The empty script gets a finite deadline beyond the limit of 1000. With kNever it would
      // leave through the other exit, for a key the script never gives.
      platform.WaitUntil(script.empty() ? 2000 : kNever, true);
      ADD_FAILURE() << "the wait returned";
    } catch (const PlatformExit& exit) {
      EXPECT_EQ(exit.status, 3);
      EXPECT_EQ(exit.message, "the run goes on past its time limit");
    }
    // The clock stops exactly at the limit, not at the deadline or at the tick of the key.
    EXPECT_EQ(platform.Now(), 1000);
  }
}

TEST(HeadlessKeyboard, TheBufferHolds15KeysAndASixteenthRingsTheBell) {
  std::vector<ScriptItem> script;
  for (char c : std::string("abcdefghijklmnop")) script.push_back(Char(static_cast<unsigned char>(c)));
  HeadlessPlatform platform(WithScript(script));
  std::vector<std::string> log;
  // The sink is set before the wait because the bell is reported while the clock runs. Sixteen
  // keys fall on ticks 0 to 15, so the p finds the buffer full at 15.
  platform.SetEventSink([&](const LoggedEvent& event) { log.push_back(event.json); });
  platform.WaitUntil(100, false);
  EXPECT_EQ(platform.keysBuffered(), 15u);
  EXPECT_EQ(log, (std::vector<std::string>{R"({"tick":15,"event":"bell","ticks":291})"}));
  ASSERT_EQ(platform.synth().tones().size(), 1u);
  EXPECT_EQ(platform.synth().tones()[0].hz, 900);
  EXPECT_EQ(Typed(platform), "abcdefghijklmno");  // oldest first; the p is gone
}

// With 400 keys the bell of tick 15 ends at 15 + 291 = 306, where another drop rings; the next
// could come at 597, but the last key is at 399. At 6 ticks apart the first drop is at 15 * 6 =
// 90, that bell ends at 381, and the next key falls on 384. At 300 apart each bell is over before
// the next key, so all 35 drops ring.
TEST(HeadlessKeyboard, AFloodRingsOneBellAtATime) {
  // Keys are pressed `spacing` ticks apart from tick 0 while nothing reads them; the 16th is the
  // first dropped. A drop rings only when no bell is ringing (291 ticks), so bells never overlap.
  const struct {
    int keys;
    Tick spacing;
    std::vector<Tick> bells;
  } cases[] = {
      {15, 1, {}},
      {16, 1, {15}},
      {100, 1, {15}},
      {400, 1, {15, 306}},
      {1000, 1, {15, 306, 597, 888}},
      {100, 6, {90, 384}},
      {50, 300, {4500, 4800, 5100, 5400, 5700, 6000, 6300, 6600, 6900, 7200, 7500, 7800, 8100, 8400, 8700,
                 9000, 9300, 9600, 9900, 10200, 10500, 10800, 11100, 11400, 11700, 12000, 12300, 12600,
                 12900, 13200, 13500, 13800, 14100, 14400, 14700}},
  };
  // A single bell gives the reference loudness: a flood whose peak is the same has no bells piled
  // on top of each other.
  ToneSynth oneBell;
  oneBell.AddTone(0, kBellTicks, kBellHz);
  auto peak = [](const ToneSynth& synth) {
    std::vector<std::int16_t> samples(std::size_t(synth.EndSample()));
    synth.Render(0, samples);
    int most = 0;
    // Widening to int first lets the lowest 16-bit sample, -32768, have a positive counterpart.
    for (std::int16_t sample : samples) most = std::max(most, std::abs(int(sample)));
    return most;
  };
  const int bellPeak = peak(oneBell);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.keys) + " keys " + std::to_string(c.spacing) + " ticks apart");
    std::vector<ScriptItem> script;
    for (int i = 0; i < c.keys; ++i) {
      script.push_back(Char('7'));
      // A key already follows the one before by a tick, so the wait supplies the remaining spacing
      // - 1.
      if (c.spacing > 1) script.push_back(Wait(c.spacing - 1));
    }
    HeadlessPlatform platform(WithScript(script));
    std::vector<Tick> bells;
    platform.SetEventSink([&](const LoggedEvent& event) {
      if (event.json.find("\"bell\"") != std::string::npos) bells.push_back(event.tick);
    });
    // The extra 1000 ticks carry the clock past the last key and the 291 ticks of a bell it may
    // start.
    platform.WaitUntil(c.keys * c.spacing + 1000, false);
    platform.FlushEvents();
    EXPECT_EQ(bells, c.bells);
    EXPECT_EQ(platform.keysBuffered(), std::min<std::size_t>(std::size_t(c.keys), 15));
    if (!c.bells.empty()) {
      EXPECT_EQ(peak(platform.synth()), bellPeak);
    }
  }
}

TEST(HeadlessKeyboard, ClearKeysEmptiesTheBuffer) {
  HeadlessPlatform platform({});
  platform.Press({KeyKind::Character, '1'});
  platform.Press({KeyKind::Enter, 0});
  platform.ClearKeys();
  EXPECT_EQ(platform.TakeKey(), std::nullopt);
}

TEST(HeadlessRecorders, SoundsAreLoggedWhenTheirTickComesAndScreensAtPausesInputsAndTheEnd) {
  HeadlessPlatform platform({});
  std::vector<std::string> log;
  std::vector<std::string> screens;
  platform.SetEventSink([&](const LoggedEvent& event) { log.push_back(std::to_string(event.tick) + " " + event.json); });
  platform.SetScreenSink([&](std::string_view what) { screens.emplace_back(what); });

  const Tone tones[] = {{440, 5}, {0, 3}};
  // The tone is queued for ticks 10 to 15 and the rest for 15 to 18, yet the text and pause noted
  // next are logged first, since the clock is still at 0.
  platform.PlayTones(10, tones);
  GameEvent text = EventOf(GameEvent::Kind::Text);
  text.text = "hi";
  platform.Note(text);
  platform.Note(EventOf(GameEvent::Kind::Pause));
  platform.WaitUntil(12, false);
  platform.Note(EventOf(GameEvent::Kind::Input));
  platform.Note(EventOf(GameEvent::Kind::Ending));
  platform.Note(EventOf(GameEvent::Kind::Exit));
  EXPECT_EQ(log, (std::vector<std::string>{
                     R"(0 {"tick":0,"event":"text","row":0,"col":0,"text":"hi"})",
                     R"(0 {"tick":0,"event":"pause","seconds":0})",
                     R"(10 {"tick":10,"event":"tone","hz":440,"ticks":5})",
                     R"(12 {"tick":12,"event":"input","row":0,"col":0})",
                     R"(12 {"tick":12,"event":"end"})",
                     R"(12 {"tick":12,"event":"exit","status":0})",  // the rest at 15 never came
                 }));
  EXPECT_EQ(screens, (std::vector<std::string>{"pause", "input", "end"}));
  // The tone still sounding at the exit stops there, and nothing is recorded after it.
  ASSERT_EQ(platform.synth().tones().size(), 1u);
  // Begun at 10 and cut by the exit at 12, the tone keeps 2 of its 5 ticks.
  EXPECT_EQ(platform.synth().tones()[0].ticks, 2);
  platform.PlayTones(20, tones);
  platform.Note(text);
  platform.FlushEvents();
  EXPECT_EQ(log.size(), 6u);
  EXPECT_EQ(platform.synth().tones().size(), 1u);
}

}  // namespace
}  // namespace guess
