// A bare machine for the display tests: a clock that jumps to each deadline, no keys, and a list
// of the events the display reports. Plus small readers of the framebuffer the tests share.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "services/display.h"
#include "services/font.h"
#include "support/test_support.h"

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

// True when text cell (row, column) holds the glyph of `character` in `colour` on colour 0.
inline bool CellHolds(const Display& display, int row, int column, unsigned char character, int colour) {
  const int height = display.state().mode->cellHeight;
  const auto glyph = Glyph(character, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool on = (glyph[std::size_t(y)] >> (7 - x)) & 1;
      if (display.PixelAt(8 * (column - 1) + x, height * (row - 1) + y) != (on ? colour : 0)) return false;
    }
  return true;
}

inline bool CellsHold(const Display& display, int row, int column, const std::string& text, int colour) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!CellHolds(display, row, column + int(i), static_cast<unsigned char>(text[i]), colour)) return false;
  return true;
}

// A display on a test machine; a failing test leaves its screen behind as a picture.
template <typename Base = ::testing::Test>
class WithDisplay : public Base {
 protected:
  void TearDown() override {
    if (!Base::HasFailure()) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    KeepPicture(display.framebuffer(), name);
  }

  TestPlatform platform;
  Display display{platform};
};
using DisplayTest = WithDisplay<>;

}  // namespace guess::testing
