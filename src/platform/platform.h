// The boundary between the emulated PC (the services) and the device the game is shown on: a
// backend implements Platform, and reads the framebuffer the display services attach.
//
// Contract every backend meets:
// - Time is counted in fine ticks, 1/32 of the 65536/1193182 s system tick, from 0 at start-up.
//   Now() never goes backwards and only moves inside WaitUntil: to the deadline, or to the tick at
//   which a key goes into the keyboard (a real-time backend keeps it within a tick of its real
//   clock whenever the game waits).
// - WaitUntil blocks until `deadline` (kNever: no deadline). With wakeOnPress it returns true when a
//   key press goes in during the wait, modifiers alone included; presses that went in before and
//   key releases never end it. Keys go in at the game's looks at the keyboard (a wait's start,
//   TakeKey, ClearKeys, a pause or line read noted), every key due by then, and inside waits at
//   their own ticks; a real-time backend gives each key a tick that makes the headless machine,
//   pressing the same keys at the same ticks, play the same game. While waiting, a backend keeps
//   its window responsive and shows the attached framebuffer within one display refresh of any
//   change.
// - Key presses that carry a character (and Enter, Backspace, Esc, Ctrl+C) go into the bounded
//   keyboard buffer (KeyboardBuffer); TakeKey() removes the oldest. Modifier presses only wake waits.
// - PlayTones/SoundBell schedule sound from a given tick on; they return at once. The caller does
//   the blocking (the music and bell services wait with WaitUntil).
// - The framebuffer carries all the game's state a backend shows: the pixels and palette, the text
//   cursor, and whether a line is being read (a backend shows a blinking cursor meanwhile).
// - Note() only reports what the game does: a backend may log the event, keep it and save a picture
//   of the attached framebuffer. The one thing a note may set going is the backend's own scripted
//   input (the headless key script's {pause} and {input} hold the keys after them until the next
//   pause or line read): keys already due by the note's tick are pressed then, the held ones from
//   the next tick on. Nothing else the game can see changes.
// - A backend that cannot go on (the window was closed, a script ran dry) throws PlatformExit from
//   any of these calls; only the program in app/ catches it.
//
// A backend builds on the core (platform/core/), which keeps everything above that is not a device:
// the keyboard buffer and its drop bell, the bell schedule, the event log and the recording sinks,
// the note dispatch and the exit record (BackendCore), and for a real clock the wait, the ticks keys
// go in at and the stop (RealtimeCore). A new backend writes these hooks alone:
// - Sound(start, tones): how it plays a sound scheduled from `start` on.
// - Its clock and how it waits. On a virtual clock: Now() and WaitUntil(). On a real clock
//   (RealtimeCore): RealNanos(), its clock; SleepUntil(), how it sleeps until a moment, a key or a
//   stop (a condition variable by default); WhileWaiting(), how it shows a frame when one is due.
// - How raw key events arrive: through WindowKeys (platform/realtime/window_keys.h), whose presses
//   go to RealtimeCore::Arrive() with their moment on its clock; a virtual clock presses its own
//   keys (BackendCore::Press) from LookAtKeys(), called where the game looks at the keyboard.
// - Optionally Ended(tick), when the exit record went out (the headless synth stops there).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/framebuffer.h"

namespace guess {

using Tick = std::int64_t;
inline constexpr Tick kFineTicksPerSystemTick = 32;
inline constexpr Tick kNever = std::numeric_limits<Tick>::max();

// One fine tick is 2048 / 1193182 s (about 1.7164 ms).
inline constexpr std::int64_t kPitFrequency = 1193182;
inline constexpr std::int64_t kPitCountsPerFineTick = 2048;
// Whole fine ticks that have fully passed after `seconds`.
constexpr Tick SecondsToFineTicks(double seconds) {
  return Tick(seconds * double(kPitFrequency) / double(kPitCountsPerFineTick));
}
inline constexpr std::int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;

// The bell, as a PC rang it: about 900 Hz for about half a second, holding the program meanwhile.
// The line editor rings it for a key past the end of a line, the keyboard for a key it drops.
inline constexpr int kBellHz = 900;
inline constexpr Tick kBellTicks = 291;

enum class KeyKind : std::uint8_t { Character, Enter, Backspace, Escape, CtrlC, Shift, Ctrl, Alt };

struct KeyPress {
  KeyKind kind = KeyKind::Character;
  unsigned char character = 0;  // Latin-1, for KeyKind::Character

  bool IsModifier() const { return kind == KeyKind::Shift || kind == KeyKind::Ctrl || kind == KeyKind::Alt; }
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// One step of the speaker: a tone (hz > 0) or silence (hz == 0) lasting `ticks` fine ticks.
struct Tone {
  int hz = 0;
  Tick ticks = 0;
  friend bool operator==(const Tone&, const Tone&) = default;
};

// Calls visit(start tick, tone) for each tone of a list that begins at `start`.
template <typename Visit>
void ForEachTone(Tick start, std::span<const Tone> tones, Visit visit) {
  Tick at = start;
  for (const Tone& tone : tones) {
    visit(at, tone);
    const Tick ticks = tone.ticks > 0 ? tone.ticks : 0;
    at = at > kNever - ticks ? kNever : at + ticks;
  }
}

// What the game did, for recorders. Fields that a kind does not use stay at their defaults.
struct GameEvent {
  enum class Kind {
    Mode,    // number = the mode that took effect
    Text,    // row, column, text
    Input,   // row, column where a line read starts
    Line,    // text as typed, number = the value given
    Pause,   // number = seconds asked for
    Resume,  // byKey
    Seed,    // timer = the single-precision time of day used
    Secret,  // number = the secret number drawn, so a log's readers need not work it out
    Ending,  // just before the start-up mode is restored at the end of a run
    Exit,    // number = exit status
  };
  Kind kind = Kind::Mode;
  std::int64_t number = 0;
  int row = 0;
  int column = 0;
  std::string text;
  bool byKey = false;
  float timer = 0.0f;
  friend bool operator==(const GameEvent&, const GameEvent&) = default;
};

// Thrown by a backend that must end the program (status and a message for standard error).
struct PlatformExit {
  int status = 0;
  std::string message;
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual Tick Now() = 0;
  // Hundredths of a second since midnight, now.
  virtual std::int64_t TimeOfDayHundredths() = 0;
  virtual bool WaitUntil(Tick deadline, bool wakeOnPress) = 0;
  virtual std::optional<KeyPress> TakeKey() = 0;
  virtual void ClearKeys() = 0;
  virtual void PlayTones(Tick start, std::span<const Tone> tones) = 0;
  // Rings the bell from `earliest` on, or as soon as a bell still ringing then has ended (the
  // speaker is one voice); gives the tick at which it starts.
  virtual Tick SoundBell(Tick earliest, Tick ticks, int hz) = 0;
  virtual void Note(const GameEvent& event) = 0;

  // The display services attach their framebuffer once; the backend presents it while it waits.
  void AttachFramebuffer(const Framebuffer* framebuffer) { framebuffer_ = framebuffer; }
  const Framebuffer* framebuffer() const { return framebuffer_; }

 private:
  const Framebuffer* framebuffer_ = nullptr;
};

}  // namespace guess
