// What decides each frame: the moment it stands for, the stretch of the headless clock that holds
// it (with the framebuffer as it stood before the jump), and the cursor's blink at that moment.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/video/video_clock.h"
#include "platform/video/video_cursor.h"
#include "support/script_items.h"

namespace guess::video {
namespace {

TEST(VideoClock, EachFrameFallsInTheTickThatHoldsItsMoment) {
  // The tick holding k / 60 s is floor(k * 1193182 / 122880); its stretch shows frame k.
  for (std::int64_t k = 0; k < 20000; ++k) {
    const Tick holding = k * 1193182 / 122880;
    ASSERT_LE(FirstFrameFrom(holding), k) << k;
    ASSERT_GT(FirstFrameFrom(holding + 1), k) << k;
  }
  EXPECT_EQ(FirstFrameFrom(0), 0);
  EXPECT_EQ(FirstFrameFrom(1), 1);   // 1.7 ms: the next frame is the first after it
  EXPECT_EQ(FirstFrameFrom(10), 2);  // 17.2 ms
  // A billion seconds in, still exact.
  EXPECT_EQ(FirstFrameFrom(Tick(1193182) * 1000000000 / 2048), 60LL * 1000000000);
  EXPECT_EQ(FrameNanos(60), 1'000'000'000);
  EXPECT_EQ(FrameNanos(1), 16'666'666);
}

TEST(VideoClock, FrameSinkSeesEveryJumpWithTheFramebufferBeforeIt) {
  HeadlessPlatform::Options options;
  options.script = {testing::Wait(100), testing::Char('a'), testing::Key(KeyKind::Shift)};
  HeadlessPlatform platform(options);
  Framebuffer frame;
  platform.AttachFramebuffer(&frame);
  struct Stretch {
    Tick from, to;
    std::uint64_t version;
  };
  std::vector<Stretch> stretches;
  platform.SetFrameSink([&](Tick from, Tick to) { stretches.push_back({from, to, frame.version}); });
  std::vector<GameEvent::Kind> notes;
  platform.SetNoteSink([&](Tick, const GameEvent& event) { notes.push_back(event.kind); });

  EXPECT_EQ(platform.lastPressTick(), -1);
  frame.version = 1;
  platform.WaitUntil(50, false);
  frame.version = 2;
  platform.WaitUntil(50, false);        // no jump, no stretch
  EXPECT_TRUE(platform.WaitUntil(kNever, true));  // wakes at the key at 100
  EXPECT_EQ(platform.lastPressTick(), 100);
  frame.version = 3;
  platform.WaitUntil(400, false);       // the Shift at 101 is pressed on the way
  EXPECT_EQ(platform.lastPressTick(), 101);
  platform.Note(GameEvent{.kind = GameEvent::Kind::Input});

  ASSERT_EQ(stretches.size(), 4u);
  EXPECT_EQ(stretches[0].from, 0);
  EXPECT_EQ(stretches[0].to, 50);
  EXPECT_EQ(stretches[0].version, 1u);
  EXPECT_EQ(stretches[1].to, 100);
  EXPECT_EQ(stretches[1].version, 2u);
  EXPECT_EQ(stretches[2].to, 101);
  EXPECT_EQ(stretches[3].to, 400);
  for (std::size_t i = 1; i < stretches.size(); ++i) EXPECT_EQ(stretches[i].from, stretches[i - 1].to);
  EXPECT_EQ(notes, std::vector{GameEvent::Kind::Input});
}

TEST(VideoCursor, ShowsFromTheLineStartAndEachKeyThenBlinks) {
  Framebuffer frame;  // mode 9's size, 80 × 25 cells of 8 × 14
  frame.mode = 9;
  frame.cursorRow = 6;
  frame.cursorColumn = 11;
  frame.cursorColour = 14;
  const LineRead line{.reading = true, .row = 6, .column = 11, .blinkStartNanos = 1'000'000'000};
  const CursorBar bar{80, 82, 8, 2, 14};
  const struct {
    std::int64_t afterNanos;
    bool shown;
  } moments[] = {{0, true}, {266'999'999, true}, {267'000'000, false}, {533'999'999, false}, {534'000'000, true},
                 {801'000'000, false}, {-5, true}};
  for (const auto& m : moments) {
    const auto cursor = CursorAt(frame, line, line.blinkStartNanos + m.afterNanos);
    EXPECT_EQ(cursor.has_value(), m.shown) << m.afterNanos;
    if (cursor) {
      EXPECT_EQ(*cursor, bar);
    }
  }
  EXPECT_FALSE(CursorAt(frame, LineRead{}, 0)) << "no line is read";

  // A full row puts the cursor at the start of the next; on the last row it stays on the last column.
  frame.cursorColumn = 81;
  EXPECT_EQ(CursorAt(frame, line, line.blinkStartNanos)->x, 0);
  EXPECT_EQ(CursorAt(frame, line, line.blinkStartNanos)->y, 7 * 14 - 2);
  frame.cursorRow = 25;
  EXPECT_EQ(CursorAt(frame, line, line.blinkStartNanos)->x, 79 * 8);
  // Mode 1's cells are 8 × 8, and without a kept cursor the line's start and the brightest colour do.
  Framebuffer small;
  small.mode = 1;
  small.width = 320;
  small.height = 200;
  EXPECT_EQ(CursorAt(small, line, line.blinkStartNanos), (CursorBar{80, 46, 8, 2, 3}));
}

}  // namespace
}  // namespace guess::video
