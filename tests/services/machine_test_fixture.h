// A machine on the headless backend for the sound, pause and input tests: a key script, the
// events, tunes and bells it records as values, and a picture of the screen left behind when a
// test fails.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "services/machine.h"
#include "support/cells.h"
#include "support/keep_screen.h"
#include "support/recording_platform.h"

namespace guess::testing {

using Recorded = std::vector<RecordedEvent>;

class MachineTest : public KeepsScreenOnFailure<> {
 protected:
  void SetUp() override { Start(""); }
  const Framebuffer* KeptScreen() const override { return machine ? &machine->display.framebuffer() : nullptr; }

  // A fresh machine with this key script and time of day.
  void Start(std::string_view script, std::int64_t clockHundredths = 0) {
    machine.reset();
    platform.reset();
    HeadlessPlatform::Options options;
    options.clockHundredths = clockHundredths;
    options.script = ParseKeyScript(script);
    platform.emplace(std::move(options));
    machine.emplace(*platform);
  }

  // The events of one kind, with their ticks, in order.
  Recorded Events(GameEvent::Kind kind) const {
    Recorded found;
    for (const RecordedEvent& recorded : platform->events)
      if (recorded.event.kind == kind) found.push_back(recorded);
    return found;
  }

  const Framebuffer& screen() const { return machine->display.framebuffer(); }

  std::optional<RecordingPlatform> platform;
  std::optional<Machine> machine;
};

}  // namespace guess::testing
