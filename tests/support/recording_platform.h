// A headless machine that also keeps every game event with its tick, so whole-run tests can
// assert the sequence directly.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/records/event_log.h"
#include "platform/headless/headless_platform.h"

namespace guess {

// Failure messages show an event as its log line.
inline void PrintTo(const GameEvent& event, std::ostream* out) { *out << FormatGameEvent(0, event); }

}  // namespace guess

namespace guess::testing {

struct RecordedEvent {
  Tick tick;
  GameEvent event;
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

inline void PrintTo(const RecordedEvent& recorded, std::ostream* out) { *out << FormatGameEvent(recorded.tick, recorded.event); }

class RecordingPlatform : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  Tick SoundBell(Tick earliest, Tick ticks, int hz) override {
    const Tick start = HeadlessPlatform::SoundBell(earliest, ticks, hz);
    bellTicks.push_back(start);
    return start;
  }
  void PlayTones(Tick start, std::span<const Tone> tones) override {
    tunes.push_back({start, std::vector<Tone>(tones.begin(), tones.end())});
    HeadlessPlatform::PlayTones(start, tones);
  }
  const std::vector<Tick>& bells() const { return bellTicks; }
  void Note(const GameEvent& event) override {
    events.push_back({Now(), event});
    if (event.kind == GameEvent::Kind::Text && event.text == snapshotAtText && framebuffer())
      snapshot = *framebuffer();
    HeadlessPlatform::Note(event);
  }
  // Texts written at (row, column), in order.
  std::vector<std::string> TextsAt(int row, int column) const {
    std::vector<std::string> found;
    for (const auto& e : events)
      if (e.event.kind == GameEvent::Kind::Text && e.event.row == row && e.event.column == column)
        found.push_back(e.event.text);
    return found;
  }
  std::vector<const GameEvent*> OfKind(GameEvent::Kind kind) const {
    std::vector<const GameEvent*> found;
    for (const auto& e : events)
      if (e.event.kind == kind) found.push_back(&e.event);
    return found;
  }

  std::vector<RecordedEvent> events;
  std::vector<Tick> bellTicks;
  struct Tune {
    Tick start;
    std::vector<Tone> tones;
  };
  std::vector<Tune> tunes;
  // The screen as it stood when this text was written.
  std::string snapshotAtText;
  std::optional<Framebuffer> snapshot;
};

}  // namespace guess::testing
