// Thousands of keys at once, during a pause, a tune and a line read: the 15-key buffer takes what
// it can, the rest is dropped with the bell (one at a time), and the game goes on to its end.
#include <gtest/gtest.h>

#include <string>

#include "game/run_game.h"
#include "support/recording_platform.h"

namespace guess {
namespace {

using Kind = GameEvent::Kind;

struct Flooded {
  int status = -1;
  std::size_t mostBuffered = 0;
  std::vector<Tick> bells;
  std::vector<std::int64_t> lines;
};

// Counts how full the buffer ever gets while the run goes on.
class WatchedPlatform : public testing::RecordingPlatform {
 public:
  using RecordingPlatform::RecordingPlatform;
  bool WaitUntil(Tick deadline, bool wakeOnPress) override {
    bool woken = RecordingPlatform::WaitUntil(deadline, wakeOnPress);
    mostBuffered = std::max(mostBuffered, keysBuffered());
    return woken;
  }
  std::size_t mostBuffered = 0;
};

Flooded Flood(const std::string& script) {
  HeadlessPlatform::Options options;
  options.script = ParseKeyScript(script);
  WatchedPlatform platform(options);
  Flooded result;
  // Every bell the speaker rang, the line editor's and the dropped keys' alike.
  platform.SetEventSink([&](const LoggedEvent& event) {
    if (event.json.find("\"event\":\"bell\"") != std::string::npos) result.bells.push_back(event.tick);
  });
  result.status = RunProgram(platform);
  result.mostBuffered = platform.mostBuffered;
  for (const auto* line : platform.OfKind(Kind::Line)) result.lines.push_back(line->number);
  return result;
}

TEST(KeyFlood, TheBufferStaysBoundedAndTheGameGoesOn) {
  const std::string flood(3000, '7');
  struct Case {
    std::string name;
    std::string script;
  };
  const std::string toTitle = "{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}";
  for (const Case& c : {
           // During the welcome pause: the first key ends it, the rest pile up behind.
           Case{"pause", "{pause}" + flood + "{input}{esc}0{enter}{input}0{enter}"},
           // During the title tune, which no key shortens.
           // The flood runs on into the first line; once the bells have rung out, Esc clears it.
           Case{"tune", toTitle + "{wait 0.5}" + flood + "{wait 30}{esc}0{enter}{input}0{enter}"},
           // Into a line read: 255 characters, then a bell for every further key.
           Case{"line", toTitle + "{pause}{shift}{input}" + flood + "{wait 30}{esc}0{enter}{input}0{enter}"},
       }) {
    SCOPED_TRACE(c.name);
    Flooded run = Flood(c.script);
    EXPECT_EQ(run.status, 0);
    EXPECT_LE(run.mostBuffered, 15u);
    // The dropped keys rang (beyond the cascade's 15 beeps), one bell at a time.
    EXPECT_GT(run.bells.size(), 15u);
    for (std::size_t i = 1; i < run.bells.size(); ++i) EXPECT_GE(run.bells[i] - run.bells[i - 1], kBellTicks);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), 0);
    EXPECT_LE(run.lines.size(), 2u);
  }
}

}  // namespace
}  // namespace guess
