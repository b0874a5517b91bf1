// What decides each frame: the moment it stands for, and the stretch of the headless clock that
// holds it, with the framebuffer as it stood before the jump.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/video/video_clock.h"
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

}  // namespace
}  // namespace guess::video
