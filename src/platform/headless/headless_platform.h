// The headless machine: a virtual clock that jumps straight to the next deadline or scripted key,
// so a whole run takes milliseconds. Records what the game does through optional recorders.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/backend_core.h"
#include "platform/records/recording.h"
#include "platform/sound/tone_synth.h"

namespace guess {

// One item of a key script.
struct ScriptItem {
  enum class Kind { Key, UntilPause, UntilInput, Wait };
  Kind kind = Kind::Key;
  KeyPress key;          // Kind::Key
  Tick waitTicks = 0;    // Kind::Wait
  // Where the item is spelt in the script, in bytes (a script is shorter than 4 GiB).
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// Parses a key script in UTF-8: characters of Latin-1 type themselves, "{enter}", "{{", "{pause}",
// "{wait 2.5}" and the rest are keys and markers. Throws std::invalid_argument with a message
// naming the bad item, or the character the keyboard cannot type and where it stands.
std::vector<ScriptItem> ParseKeyScript(std::string_view script);

// How the script is played: keys are pressed one fine tick apart, the first at tick 0, so the keys
// at its start are typed ahead of the game. A key due by the time a wait begins counts as pressed
// before it (it goes into the buffer but does not end the wait). {pause} holds the keys after it
// until the game next starts a pause, {input} until it next starts reading a line; they then follow
// from that tick + 1. A wait lets that many ticks pass before the next key. Items left at the end
// of the run are ignored (leftover() tells). A wait no key can end, or one that passes maxTicks,
// throws PlatformExit.
//
// A recording played back instead presses each key at the tick it gives, several at one tick in
// their order; a key due by the time a wait begins counts as pressed before it, as in a script.
class HeadlessPlatform : public BackendCore {
 public:
  struct Options {
    std::int64_t clockHundredths = 0;          // time of day at tick 0
    std::vector<ScriptItem> script;
    std::optional<Recording> recording;        // played instead of the script; its clock is used
    Tick maxTicks = SecondsToFineTicks(200000);
  };
  explicit HeadlessPlatform(Options options);

  // How a run ended: the program's status, or the machine's own exit and why.
  struct RunEnd {
    // Why the run ended, so that a program can say it in its own words (its option names).
    enum class Cause { Program, Failure, NoKeyWillCome, RecordedEnd, PastMaxTicks };
    int status = 0;
    std::string message;  // empty after the program's own end
    Cause cause = Cause::Program;
  };
  // Runs `program` (RunProgram with a routine) to its end. The machine's own exit (PlatformExit:
  // the script ran dry, the run went past maxTicks) and a failure (status 1) are noted as the
  // run's exit too, so every run ends with one.
  RunEnd Run(const std::function<int(Platform&)>& program);

  Tick Now() override { return now_; }
  bool WaitUntil(Tick deadline, bool wakeOnPress) override;

  // The sinks are the core's (BackendCore): the event log (tones, rests and bells at the tick they
  // start sounding, in tick order with the rest; the exit ends the run: it is the log's last line,
  // the sound stops there, sounds that would start later are neither logged nor in synth()), the
  // screens at each pause, line read and end, and every game event before the recorders see it.
  using LoggedEvent = guess::LoggedEvent;
  // For a video: called just before the clock jumps from `from` to a later `to`, while the
  // framebuffer still shows what it showed all through [from, to).
  void SetFrameSink(std::function<void(Tick from, Tick to)> sink) { frameSink_ = std::move(sink); }

  // The run's sound so far. Its synthesis is set up on the first call, so a run nobody listens to
  // (no WAV, no video) never builds it.
  const ToneSynth& synth();
  // Presses the key now (tests use this to type ahead without a script).
  void Press(KeyPress key) { BackendCore::Press(key, now_); }

  // What the script or the recording held that the run did not use: how many items (a marker
  // still waiting for its pause or line read counts) or recorded presses, from index `first`.
  struct Leftover {
    std::size_t count = 0;
    std::size_t first = 0;
  };
  Leftover leftover() const;
  const Options& options() const { return options_; }

 private:
  enum class Block { None, Pause, Input };
  void Sound(Tick start, std::span<const Tone> tones) override;
  void LookAtKeys(Look why) override;
  void Ended(Tick tick) override;
  // The tick of the next scripted key, or nothing while the script waits for the game or is done.
  std::optional<Tick> NextScriptKey();
  // Presses the scripted keys due by now; the clock does not move.
  void PressDueKeys();
  void PressNextScriptKey();
  void AdvanceTo(Tick tick);
  // Ends the run at `tick`: the clock goes there, and the run ends with `status` and `message`.
  [[noreturn]] void StopAt(Tick tick, RunEnd::Cause cause, int status, std::string message);
  [[noreturn]] void StopPastMaxTicks();
  void Unblock(Block reason);

  Options options_;
  Tick now_ = 0;
  ToneSynth synth_;
  bool synthesised_ = false;
  std::vector<ScheduledTone> unsynthesised_;  // the tones until synth() is first asked for
  std::function<void(Tick, Tick)> frameSink_;
  std::size_t nextItem_ = 0;  // into options_.script
  std::size_t nextPress_ = 0;  // into options_.recording's presses
  Tick nextKeyTick_ = 0;      // when the next scripted key is pressed
  Block block_ = Block::None;
  RunEnd::Cause stopCause_ = RunEnd::Cause::Program;  // why the machine threw PlatformExit
};

}  // namespace guess
