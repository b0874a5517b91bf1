// The emulated PC's speaker, pauses and random generator, all timed on the platform's fine-tick
// clock. The line editor (InputInteger) is in line_input.cpp.
#include "services/machine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "services/stop.h"

namespace guess {
namespace {

// std::bit_cast is missing from libc++ 13, which the browser build uses.
std::uint64_t BitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

Machine::Machine(Platform& platform) : display(platform), platform_(platform) {}

void Machine::PlayMusic(std::string_view macro) {
  const std::vector<ScheduledNote> notes = ParseMusic(macro, music_);
  if (notes.empty()) return;

  // A new tune queues behind whatever is still sounding.
  const Tick start = std::max(platform_.Now(), soundEnd_);
  std::vector<Tone> tones;
  tones.reserve(notes.size() * 2);
  Tick at = start;
  Tick returnTick = start;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i + 2 == notes.size()) returnTick = at + notes[i].tone.ticks - 1;
    tones.push_back(notes[i].tone);
    tones.push_back(notes[i].silence);
    at += notes[i].tone.ticks + notes[i].silence.ticks;
  }
  platform_.PlayTones(start, tones);
  soundEnd_ = at;
  // Return in the last tick of the last-but-one tone: the tail sounds on while the game goes on,
  // as the emulated PC's music queue plays it.
  if (notes.size() >= 2) platform_.WaitUntil(returnTick, false);
}

void Machine::Beep() {
  if (soundEnd_ > platform_.Now()) platform_.WaitUntil(soundEnd_, false);
  // A bell the keyboard rang for a dropped key may still be ringing: this one follows it.
  const Tick start = platform_.SoundBell(platform_.Now(), kBellTicks, kBellHz);
  soundEnd_ = start + kBellTicks;
  platform_.WaitUntil(soundEnd_, false);  // the console bell held the program while it rang
}

Tick Machine::PauseTicks(std::uint32_t seconds) {
  if (seconds == 0 || seconds >= 131072) return kNever;
  const Tick n = seconds;
  Tick systemTicks = 18 * n + n / 5;
  if (n % 5 == 3 || n % 5 == 4) ++systemTicks;
  return systemTicks * kFineTicksPerSystemTick;
}

void Machine::SleepSeconds(std::uint32_t seconds) {
  platform_.Note(GameEvent{.kind = GameEvent::Kind::Pause, .number = seconds});
  const Tick ticks = PauseTicks(seconds);
  const Tick deadline = ticks == kNever ? kNever : platform_.Now() + ticks;
  // The key that ends the pause is left in the buffer: the next input reads it.
  const bool byKey = platform_.WaitUntil(deadline, true);
  platform_.Note(GameEvent{.kind = GameEvent::Kind::Resume, .byKey = byKey});
}

void Machine::SeedFromTimer() {
  const float timer = static_cast<float>(platform_.TimeOfDayHundredths()) / 100.0f;
  platform_.Note(GameEvent{.kind = GameEvent::Kind::Seed, .timer = timer});
  const std::uint64_t bits = BitsOf(static_cast<double>(timer));
  const auto mix = static_cast<std::uint32_t>(((bits >> 32) ^ (bits >> 48)) & 0xFFFF);
  randomState_ = (randomState_ & 0xFF) | (mix << 8);
}

float Machine::RandomUnit() {
  randomState_ = static_cast<std::uint32_t>((std::uint64_t(randomState_) * 16598013u + 12820163u) & 0xFFFFFF);
  return static_cast<float>(randomState_) / 16777216.0f;
}

void Machine::NoteSecretNumber(std::int16_t number) {
  platform_.Note(GameEvent{.kind = GameEvent::Kind::Secret, .number = number});
}

void Machine::RestoreStartupMode() {
  display.SetReadingLine(false);
  display.SetScreenMode(0);
}

void Machine::ReturnToSystem() {
  platform_.Note(GameEvent{.kind = GameEvent::Kind::Ending});
  RestoreStartupMode();
  throw ProgramEnd{0};
}

}  // namespace guess
