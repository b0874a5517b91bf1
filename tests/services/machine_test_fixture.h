// A machine on the headless backend for the sound, pause and input tests: a key script, the
// event log as it is written, and a picture of the screen left behind when a test fails.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "services/font.h"
#include "services/machine.h"
#include "support/test_support.h"

namespace guess::testing {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(""); }
  void TearDown() override {
    if (!HasFailure() || !machine) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    KeepPicture(machine->display.framebuffer(), name);
  }

  // A fresh machine with this key script and time of day.
  void Start(std::string_view script, std::int64_t clockHundredths = 0) {
    machine.reset();
    platform.reset();
    log.clear();
    HeadlessPlatform::Options options;
    options.clockHundredths = clockHundredths;
    options.script = ParseKeyScript(script);
    platform.emplace(std::move(options));
    platform->SetEventSink([this](const LoggedEvent& event) { log.push_back(event.json); });
    machine.emplace(*platform);
  }

  // The logged lines of one kind of event, e.g. Logged("text").
  std::vector<std::string> Logged(std::string_view event) const {
    const std::string tag = "\"event\":\"" + std::string(event) + "\"";
    std::vector<std::string> lines;
    for (const std::string& line : log)
      if (line.find(tag) != std::string::npos) lines.push_back(line);
    return lines;
  }

  // True when text cell (row, column) shows `character` in the foreground colour.
  bool CellShows(int row, int column, unsigned char character) const {
    const Display& display = machine->display;
    const int height = display.state().mode->cellHeight;
    const auto glyph = Glyph(character, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool on = (glyph[std::size_t(y)] >> (7 - x)) & 1;
        const int expected = on ? display.state().foreground : 0;
        if (display.PixelAt(8 * (column - 1) + x, height * (row - 1) + y) != expected) return false;
      }
    return true;
  }
  bool CellsShow(int row, int column, std::string_view text) const {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!CellShows(row, column + int(i), static_cast<unsigned char>(text[i]))) return false;
    return true;
  }

  std::optional<HeadlessPlatform> platform;
  std::optional<Machine> machine;
  std::vector<std::string> log;
};

}  // namespace guess::testing
