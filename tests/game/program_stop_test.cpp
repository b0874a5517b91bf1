// How a run ends when a service stops it: the message where the game was writing, on standard
// error and on the restored text screen, where it stands after the end; and a status that does not
// look like success.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/run_game.h"
#include "services/stop.h"
#include "support/cells.h"
#include "support/recording_platform.h"
#include "support/test_support.h"

namespace guess {
namespace {

using Kind = GameEvent::Kind;

void DrawWithANegativeRadius(Machine& machine) {
  machine.display.SetScreenMode(9);
  machine.display.MoveCursor(5, 7);
  machine.display.DrawCircle(Point(100, 100), -1.0f, 2);
}

void MeltWithoutMemory(Machine& machine) {
  machine.display.SetScreenMode(9);
  OutOfMemory();
}

// Still on the start-up text screen: nothing wipes the message, so it is written once.
void AskForAModeThatIsNone(Machine& machine) {
  machine.display.MoveCursor(3, 4);
  machine.display.SetScreenMode(5);
}

// Keeps the screen as it stands when the exit is noted: what is left once the program has ended.
class ExitScreenPlatform : public testing::RecordingPlatform {
 public:
  using RecordingPlatform::RecordingPlatform;
  void Note(const GameEvent& event) override {
    if (event.kind == Kind::Exit && framebuffer()) atExit = *framebuffer();
    RecordingPlatform::Note(event);
  }
  std::optional<Framebuffer> atExit;
};

struct Written {
  std::string text;
  int row, column;
  friend bool operator==(const Written&, const Written&) = default;
};

TEST(ProgramStop, IsShownOnTheGameScreenOnStandardErrorAndOnTheRestoredTextScreen) {
  struct Case {
    ProgramRoutine routine;
    std::string message;
    int row, column;        // where the game was writing
    bool modeRestored;      // the start-up mode comes back and wipes the screen
  };
  for (const Case& c : {Case{DrawWithANegativeRadius, "Illegal function call", 5, 7, true},
                        Case{MeltWithoutMemory, "Out of memory", 1, 1, true},
                        Case{AskForAModeThatIsNone, "Illegal function call", 3, 4, false}}) {
    SCOPED_TRACE(c.message + " at " + std::to_string(c.row) + "," + std::to_string(c.column));
    ExitScreenPlatform platform{HeadlessPlatform::Options{}};
    ::testing::internal::CaptureStderr();
    const int status = RunProgram(platform, c.routine);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kStopStatus);
    EXPECT_EQ(err, "guess-game: " + c.message + "\n");

    // The events from the stop on: the message, the mode switch and the message again, the exit.
    std::vector<Written> texts;
    std::vector<Kind> kinds;
    bool stopped = false;
    for (const testing::RecordedEvent& recorded : platform.events) {
      const GameEvent& e = recorded.event;
      stopped |= e.kind == Kind::Text && e.text == c.message;
      if (!stopped) continue;
      kinds.push_back(e.kind);
      if (e.kind == Kind::Text) texts.push_back({e.text, e.row, e.column});
    }
    if (c.modeRestored) {
      EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Text, Kind::Mode, Kind::Text, Kind::Exit}));
      EXPECT_EQ(texts, (std::vector<Written>{{c.message, c.row, c.column}, {c.message, 1, 1}}));
      EXPECT_EQ(platform.OfKind(Kind::Mode).back()->number, 0);
    } else {
      EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Text, Kind::Exit}));
      EXPECT_EQ(texts, (std::vector<Written>{{c.message, c.row, c.column}}));
    }
    EXPECT_EQ(platform.OfKind(Kind::Exit).back()->number, kStopStatus);

    // What stands on the text screen once the program has ended.
    ASSERT_TRUE(platform.atExit);
    const Framebuffer& screen = *platform.atExit;
    EXPECT_EQ(screen.mode, 0);
    const int row = c.modeRestored ? 1 : c.row;
    const int column = c.modeRestored ? 1 : c.column;
    EXPECT_TRUE(testing::CellsShow(screen, row, column, c.message, 7)) << testing::KeepPicture(screen, "ProgramStop");
  }
}

}  // namespace
}  // namespace guess
