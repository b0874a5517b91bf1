// A bare machine for the display tests: a clock that jumps to each deadline, no keys, and a list
// of the events the display reports. Plus small counts of the framebuffer's pixels.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "services/display.h"
#include "support/cells.h"
#include "support/keep_screen.h"

namespace guess::testing {

class TestPlatform : public Platform {
 public:
  Tick Now() override { return now_; }
  std::int64_t TimeOfDayHundredths() override { return 0; }
  bool WaitUntil(Tick deadline, bool) override {
    if (deadline != kNever && deadline > now_) now_ = deadline;
    ++waits;
    return false;
  }
  std::optional<KeyPress> TakeKey() override { return std::nullopt; }
  void ClearKeys() override {}
  void PlayTones(Tick, std::span<const Tone>) override {}
  Tick SoundBell(Tick earliest, Tick, int) override { return earliest; }
  void Note(const GameEvent& event) override { events.push_back(event); }

  std::vector<GameEvent> events;
  int waits = 0;

 private:
  Tick now_ = 0;
};

using PixelSet = std::set<std::pair<int, int>>;

// Every pixel that is not colour 0.
inline PixelSet LitPixels(const Display& display) {
  PixelSet lit;
  const Framebuffer& fb = display.framebuffer();
  for (int y = 0; y < fb.height; ++y)
    for (int x = 0; x < fb.width; ++x)
      if (fb.At(x, y) != 0) lit.insert({x, y});
  return lit;
}

inline int CountColour(const Display& display, int colour) {
  int count = 0;
  const Framebuffer& fb = display.framebuffer();
  for (int y = 0; y < fb.height; ++y)
    for (int x = 0; x < fb.width; ++x) count += fb.At(x, y) == colour;
  return count;
}

// A display on a test machine; a failing test leaves its screen behind as a picture.
template <typename Base = ::testing::Test>
class WithDisplay : public KeepsScreenOnFailure<Base> {
 protected:
  const Framebuffer* KeptScreen() const override { return &display.framebuffer(); }
  const Framebuffer& screen() const { return display.framebuffer(); }

  TestPlatform platform;
  Display display{platform};
};
using DisplayTest = WithDisplay<>;

}  // namespace guess::testing
