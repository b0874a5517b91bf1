// The real-time wait on a clock the test moves: keys arrive at given real ticks between and inside
// the game's waits, and each case names what the game saw and the ticks the keys went in at. The
// headless machine, pressing the recorded keys at those ticks, must see the very same.
#include "platform/core/realtime_core.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/realtime/realtime.h"
#include "platform/records/recording.h"

namespace guess {
namespace {

struct Arrival {
  Tick tick;
  char key;
};

// A key arrives this far into its tick, so a wait that ran out at that tick has already returned.
constexpr std::int64_t kIntoTheTick = 1000;

class FakeClockBackend : public RealtimeCore {
 public:
  explicit FakeClockBackend(std::vector<Arrival> arrivals) : arrivals_(std::move(arrivals)) {
    SetPressSink([this](const RecordedPress& press) { presses.push_back(press); });
  }

  // The game works until real tick `tick` without looking at the keyboard.
  void BusyUntil(Tick tick) { MoveClockTo(NanosAtTick(tick) + 2 * kIntoTheTick); }

  std::vector<RecordedPress> presses;

 private:
  void Sound(Tick, std::span<const Tone>) override {}
  std::int64_t RealNanos() override { return nanos_; }
  void SleepUntil(std::unique_lock<std::mutex>& lock, std::int64_t nanos) override {
    lock.unlock();
    if (nanos == kNeverNanos && next_ == arrivals_.size()) throw PlatformExit{3, "waits for a key that never comes"};
    MoveClockTo(next_ < arrivals_.size() ? std::min(nanos, ArrivalNanos(arrivals_[next_])) : nanos);
    lock.lock();
  }

  static std::int64_t ArrivalNanos(const Arrival& arrival) { return NanosAtTick(arrival.tick) + kIntoTheTick; }
  void MoveClockTo(std::int64_t nanos) {
    nanos_ = std::max(nanos_, nanos);
    for (; next_ < arrivals_.size() && ArrivalNanos(arrivals_[next_]) <= nanos_; ++next_)
      Arrive(KeyPress{KeyKind::Character, static_cast<unsigned char>(arrivals_[next_].key)}, ArrivalNanos(arrivals_[next_]));
  }

  std::vector<Arrival> arrivals_;
  std::size_t next_ = 0;
  std::int64_t nanos_ = 0;
};

// Steps: "pause T" (a wait until T that a key ends), "wait T" (one keys do not end), "take",
// "busy T" (the game works until real tick T; the headless clock does not move meanwhile). Gives
// what the game saw: "woke@tick" or "out@tick" for a wait, the key or "-" for a take.
std::string Play(Platform& platform, const std::string& steps, const std::function<void(Tick)>& busy) {
  std::istringstream in(steps);
  std::string out;
  auto saw = [&out](const std::string& what) { out += (out.empty() ? "" : " ") + what; };
  for (std::string step; in >> step;) {
    if (step == "take") {
      const std::optional<KeyPress> key = platform.TakeKey();
      saw(key ? KeyName(*key) : "-");
      continue;
    }
    Tick tick = 0;
    in >> tick;
    if (step == "busy") {
      busy(tick);
      continue;
    }
    const bool woke = platform.WaitUntil(tick, step == "pause");
    saw((woke ? "woke@" : "out@") + std::to_string(platform.Now()));
  }
  return out;
}

std::string PressesText(const std::vector<RecordedPress>& presses) {
  std::string out;
  for (const RecordedPress& press : presses) out += (out.empty() ? "" : " ") + KeyName(press.key) + "@" + std::to_string(press.tick);
  return out;
}

TEST(RealtimeCore, KeysGoInAtTicksTheHeadlessMachinePlaysAlike) {
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    const char* steps;
    const char* sees;
    const char* presses;
  };
  const Case cases[] = {
      {"typed ahead while the game works: in at its next look", {{5, 'a'}}, "busy 5 take", "a", "a@0"},
      {"a key ends a pause at its tick", {{40, 'a'}}, "pause 100 take", "woke@40 a", "a@40"},
      {"keys inside a wait they do not end go in at their ticks", {{30, 'a'}, {60, 'b'}},
       "wait 100 take take", "out@100 a b", "a@30 b@60"},
      {"a key in the tick a pause ran out at goes in at the next wait", {{10, 'a'}},
       "pause 10 busy 10 take pause 20 take", "out@10 - woke@11 a", "a@11"},
      {"a key a look at the same tick passed by ends the next wait a tick later", {{0, 'a'}},
       "take busy 0 pause 50 take", "- woke@1 a", "a@1"},
      {"two keys in one tick: the second goes in at the next look", {{20, 'a'}, {20, 'b'}},
       "pause 100 take take", "woke@20 a b", "a@20 b@20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClockBackend window(c.arrivals);
    EXPECT_EQ(Play(window, c.steps, [&](Tick tick) { window.BusyUntil(tick); }), c.sees);
    EXPECT_EQ(PressesText(window.presses), c.presses);

    HeadlessPlatform::Options options;
    options.recording = Recording{.presses = window.presses};
    HeadlessPlatform headless(options);
    EXPECT_EQ(Play(headless, c.steps, [](Tick) {}), c.sees) << "the recorded keys play another game";
  }
}

TEST(RealtimeCore, AStopEndsTheNextWaitAndTheLogWithItsStatus) {
  FakeClockBackend window({});
  std::vector<std::string> log;
  window.SetEventSink([&](const LoggedEvent& event) { log.push_back(event.json); });
  window.BusyUntil(30);
  EXPECT_TRUE(window.Stop(143, "stopped"));
  EXPECT_FALSE(window.Stop(0, "later"));
  try {
    window.WaitUntil(100, true);
    ADD_FAILURE() << "the wait went on";
  } catch (const PlatformExit& exit) {
    EXPECT_EQ(exit.status, 143);
    EXPECT_EQ(exit.message, "stopped");
  }
  EXPECT_EQ(window.Now(), 30);  // the clock reads the moment of the stop
  window.EndRun(143);
  window.EndRun(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], R"({"tick":30,"event":"exit","status":143})");
}

}  // namespace
}  // namespace guess
