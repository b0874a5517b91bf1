// How a run ends when a service stops it: the message where the game was writing and on standard
// error, the start-up display back, and a status that does not look like success.
#include <gtest/gtest.h>

#include <string>

#include "game/run_game.h"
#include "services/stop.h"
#include "support/recording_platform.h"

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

TEST(ProgramStop, IsShownAtTheCursorAndOnStandardErrorWithStatusOne) {
  struct Case {
    ProgramRoutine routine;
    std::string message;
    int row, column;
  };
  for (const Case& c : {Case{DrawWithANegativeRadius, "Illegal function call", 5, 7},
                        Case{MeltWithoutMemory, "Out of memory", 1, 1}}) {
    SCOPED_TRACE(c.message);
    testing::RecordingPlatform platform{HeadlessPlatform::Options{}};
    ::testing::internal::CaptureStderr();
    int status = RunProgram(platform, c.routine);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kStopStatus);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(platform.TextsAt(c.row, c.column), std::vector<std::string>{c.message});
    // The start-up mode comes back, then the exit is noted with the status.
    ASSERT_GE(platform.events.size(), 2u);
    const GameEvent& mode = platform.events[platform.events.size() - 2].event;
    const GameEvent& exit = platform.events.back().event;
    EXPECT_EQ(mode.kind, Kind::Mode);
    EXPECT_EQ(mode.number, 0);
    EXPECT_EQ(exit.kind, Kind::Exit);
    EXPECT_EQ(exit.number, kStopStatus);
  }
}

}  // namespace
}  // namespace guess
