// The event log's JSON Lines: the fields of each event, string escaping, a timer that reads back
// as the same single-precision value, and sounds held back until their tick.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/records/event_log.h"

namespace guess {
namespace {

using Kind = GameEvent::Kind;

// The comparison is on exact text rather than parsed JSON, so the order of the fields and the lack
// of spaces are part of what is fixed here.
TEST(EventLogFormat, EachEventWithItsFields) {
  GameEvent mode{.kind = Kind::Mode, .number = 9};
  GameEvent text{.kind = Kind::Text, .row = 12, .column = 21, .text = "You win   "};
  GameEvent input{.kind = Kind::Input, .row = 6, .column = 11};
  // The text and the value differ on purpose: the line is logged as it was typed, leading space
  // included, beside the number read from it.
  GameEvent line{.kind = Kind::Line, .number = -3, .text = " -3"};
  GameEvent pause{.kind = Kind::Pause, .number = 99999};
  GameEvent resumeByKey{.kind = Kind::Resume, .byKey = true};
  GameEvent resumeByTime{.kind = Kind::Resume, .byKey = false};
  GameEvent exit{.kind = Kind::Exit, .number = 0};
  const std::pair<GameEvent, std::string> cases[] = {
      {mode, R"({"tick":7,"event":"mode","mode":9})"},
      {text, R"({"tick":7,"event":"text","row":12,"col":21,"text":"You win   "})"},
      {input, R"({"tick":7,"event":"input","row":6,"col":11})"},
      {line, R"({"tick":7,"event":"line","text":" -3","value":-3})"},
      {pause, R"({"tick":7,"event":"pause","seconds":99999})"},
      {resumeByKey, R"({"tick":7,"event":"resume","by":"key"})"},
      {resumeByTime, R"({"tick":7,"event":"resume","by":"time"})"},
      {GameEvent{.kind = Kind::Secret, .number = 7}, R"({"tick":7,"event":"secret","number":7})"},
      {GameEvent{.kind = Kind::Ending}, R"({"tick":7,"event":"end"})"},
      {exit, R"({"tick":7,"event":"exit","status":0})"},
  };
  for (const auto& [event, json] : cases) EXPECT_EQ(FormatGameEvent(7, event), json);
  EXPECT_EQ(FormatToneEvent(3, Tone{1760, 262}), R"({"tick":3,"event":"tone","hz":1760,"ticks":262})");
  // A tone of 0 Hz is silence: it becomes a "rest" and has no hz field.
  EXPECT_EQ(FormatToneEvent(3, Tone{0, 37}), R"({"tick":3,"event":"rest","ticks":37})");
  EXPECT_EQ(FormatBellEvent(3, 291), R"({"tick":3,"event":"bell","ticks":291})");
}

TEST(EventLogFormat, StringsAreEscapedAndStayAscii) {
  std::string out;
  AppendJsonString(out, std::string("a\"b\\c\n\x01\x7f\xe9", 9));
  EXPECT_EQ(out, R"("a\"b\\c\n\u0001\u007f\u00e9")");  // bytes are Latin-1: 0xE9 is e-acute
}

TEST(EventLogFormat, TheTimerReadsBackAsTheSameSingle) {
  for (float timer : {0.0f, 0.01f, 36000.0f, 45234.55859375f, 86399.9921875f, 12345.67f}) {
    GameEvent seed{.kind = Kind::Seed, .timer = timer};
    const std::string json = FormatGameEvent(0, seed);
    const std::string prefix = R"({"tick":0,"event":"seed","timer":)";
    // rfind with position 0 can match only at the start, so this is a starts-with test. It must
    // stop the test on failure, because the number is read below at the prefix's length.
    ASSERT_EQ(json.rfind(prefix, 0), 0u) << json;
    ASSERT_EQ(json.back(), '}');
    // strtof stops at the closing brace. The comparison is exact, since a replay from the log
    // needs the same single, not a near one.
    EXPECT_EQ(std::strtof(json.c_str() + prefix.size(), nullptr), timer) << json;
  }
}

// The browser build's library has no floating-point to_chars; the hand-made text must be the very
// same: every time of day the game can read, and a sweep over all magnitudes and both layouts.
TEST(EventLogFormat, TheTimerTextIsWhatToCharsWrites) {
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // value. It adds no terminating zero, so the string ends at result.ptr.
  auto expected = [](float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
  };
  int mismatches = 0;
  auto check = [&](float value) {
    // Each mismatch is counted, but only the first five are printed; the total is checked at the
    // end.
    if (ShortestFloatText(value) != expected(value) && ++mismatches <= 5)
      ADD_FAILURE() << expected(value) << " written as " << ShortestFloatText(value);
  };
  // 31 shares no factor with 100, so the steps (0, 0.31, 0.62, 0.93, 1.24 and so on) run through
  // all the hundredths of a second.
  for (std::int64_t hundredths = 0; hundredths < kHundredthsPerDay; hundredths += 31) check(float(hundredths) / 100.0f);
  // These sit at the edges: signed zero, the largest single, the smallest normal and subnormal
  // ones, and the switch of layout. The shorter layout wins and a tie stays fixed: 100000 gives
  // 1e+05, but 0.001 stays 0.001.
  for (float value : {0.0f, -0.0f, 1.0f, 45300.0f, 100000.0f, 1e10f, 123456792.0f, 1e-7f, 1.5e-7f, 0.001f, 3.4028235e38f,
                      1.17549435e-38f, 1.4e-45f, -86399.99f, 16777216.0f, 0.3f})
    check(value);
  // A fixed start and wrapping unsigned arithmetic give the same sweep on each run.
  std::uint32_t bits = 12345;
  for (int i = 0; i < 100000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float value;
    // Taking the bits as a float spreads the values over the exponents, which a sweep of evenly
    // spaced numbers would not.
    std::memcpy(&value, &bits, sizeof value);
    // Some bit patterns are infinities or NaNs, which are left out.
    if (std::isfinite(value)) check(value);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(EventLogOrder, SoundsWaitForTheirTickAndEqualTicksKeepTheirOrder) {
  std::vector<Tick> ticks;
  std::vector<std::string> lines;
  EventLog log;
  log.SetSink([&](const LoggedEvent& event) {
    ticks.push_back(event.tick);
    lines.push_back(event.json);
  });
  // Sounds are added ahead of time and out of order; none reaches the sink until an event or a
  // flush lets it through.
  log.AddSound(20, "tone20");
  log.AddSound(5, "tone5");
  log.AddSound(5, "rest5");
  // An event first releases the sounds due by its tick, so both sounds at 5 come before this text,
  // in the order they were added.
  log.Add(5, "text5");
  log.Add(10, "text10");
  EXPECT_EQ(lines, (std::vector<std::string>{"tone5", "rest5", "text5", "text10"}));
  // The event at 10 released nothing later than 10, so tone20 is still held until the flush.
  EXPECT_EQ(log.pending(), 1u);
  log.Flush();
  EXPECT_EQ(ticks, (std::vector<Tick>{5, 5, 5, 10, 20}));
}

TEST(EventLogOrder, TheExitIsTheLastLine) {
  std::vector<std::string> lines;
  EventLog log;
  log.SetSink([&](const LoggedEvent& event) { lines.push_back(event.json); });
  const Tone tune[] = {{440, 5}, {0, 5}, {880, 5}};
  log.AddTones(10, tune);  // tone at 10, rest at 15, tone at 20
  log.AddBell(15, 291);
  // The exit lets out what is due by 15, the rest and then the bell, writes itself and drops what
  // is still waiting.
  log.AddEvent(15, GameEvent{.kind = Kind::Exit, .number = 3});
  EXPECT_EQ(lines, (std::vector<std::string>{R"({"tick":10,"event":"tone","hz":440,"ticks":5})",
                                             R"({"tick":15,"event":"rest","ticks":5})",
                                             R"({"tick":15,"event":"bell","ticks":291})",
                                             R"({"tick":15,"event":"exit","status":3})"}));
  EXPECT_TRUE(log.ended());
  EXPECT_EQ(log.pending(), 0u);  // the tone at 20 never sounded
  // After the exit the log takes nothing more: neither sounds, nor events, nor a second exit, nor
  // a flush adds a line.
  log.AddTones(30, tune);
  log.AddEvent(30, GameEvent{.kind = Kind::Mode, .number = 0});
  log.AddEvent(30, GameEvent{.kind = Kind::Exit, .number = 0});
  log.Flush();
  EXPECT_EQ(lines.size(), 4u);
}

}  // namespace
}  // namespace guess
