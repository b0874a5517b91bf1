// What a backend reads off the framebuffer to show its blinking cursor: whether a line is being
// read. At every wait of a whole game it must agree with the line reads the game reports (from each
// input to its accepted line or the end of the run), so the cursor shows exactly while one runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/run_game.h"
#include "platform/headless/headless_platform.h"

namespace guess {
namespace {

using Kind = GameEvent::Kind;

class WaitWatcher : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  bool WaitUntil(Tick deadline, bool wakeOnPress) override {
    const bool published = framebuffer() != nullptr && framebuffer()->readingLine;
    (published == reported_ ? agreed : disagreed).push_back(Now());
    if (published) ++readingWaits;
    return HeadlessPlatform::WaitUntil(deadline, wakeOnPress);
  }
  void Note(const GameEvent& event) override {
    if (event.kind == Kind::Input) reported_ = true;
    if (event.kind == Kind::Line || event.kind == Kind::Ending) reported_ = false;
    HeadlessPlatform::Note(event);
  }

  std::vector<Tick> agreed, disagreed;
  int readingWaits = 0;

 private:
  bool reported_ = false;
};

TEST(ReadingLine, IsPublishedAtEveryWaitOfALineReadAndAtNoOther) {
  const struct {
    const char* what;
    std::string script;
  } cases[] = {
      {"letters, an overflow, two guesses", "{input}abc{enter}{input}99999{enter}{input}1{enter}{input}2{enter}"},
      {"a full line rings the bell while it is read", "{input}" + std::string(260, '1') + "{enter}{input}5{enter}{input}6{enter}"},
      {"Ctrl+C, then the awaited key", "{input}4{ctrl+c}{wait 1}x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessPlatform::Options options;
    options.clockHundredths = 8 * 360000 + 15 * 6000;
    options.script = ParseKeyScript(c.script);
    WaitWatcher platform(options);
    try {
      RunProgram(platform);
    } catch (const PlatformExit&) {  // the win screen's long pause outlasts the run
    }
    EXPECT_EQ(platform.disagreed, std::vector<Tick>{});
    EXPECT_GT(platform.readingWaits, 0);
    EXPECT_GT(platform.agreed.size(), std::size_t(platform.readingWaits));
  }
}

}  // namespace
}  // namespace guess
