// The speaker on an audio stream, the sound server's own where there is one (PulseOutput) and SDL's
// elsewhere: the tone synthesis rendered in the audio callback at the samples that belong to the
// game clock, so tones start on their tick. Plays silently (and says why
// through failure()) when no audio device can be opened. Over a long silence the stream is closed,
// so neither this program nor a sound server works for nothing, and it is opened again as the next
// tone is scheduled; a stream that cannot be closed (a sound server that stopped answering) is left
// behind after a second rather than holding up the end of the program.
#pragma once

#include "platform/sdl/sdl_library.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/platform.h"
#include "platform/realtime/held_clock.h"

namespace guess::sdl {

class SdlSpeaker {
 public:
  using Clock = std::chrono::steady_clock;

  // Samples per callback (10 ms): the smallest block that played whole games on a loaded two-core
  // machine without the sound server's sink running dry (7.5 and 5 ms did not). The stream runs
  // three blocks behind the clock while it sounds, so that a tone scheduled for now has not been
  // rendered yet even when the device asks for blocks early; a bell that answers a key after a
  // silence starts at once, in the next block.
  static constexpr int kBlockSamples = 480;
  // On the sound server's own stream: the samples it keeps queued and the refill it is asked for,
  // which is also the block the stream follows the clock by (its lead three of them). A sound due
  // at once is written over the queue rather than behind it, so a deeper queue costs a key's
  // sound nothing: 30 ms asked (a null sink grants 20) held a loaded two-core machine where 20
  // asked (15 granted) ran dry.
  static constexpr int kServerQueue = 1440;
  static constexpr int kServerRefill = 240;
  // How long the stream may go on after the last sound before it is closed.
  static constexpr std::chrono::milliseconds kIdleBeforeClose{500};
  static constexpr std::chrono::milliseconds kPrepareLead{400};
  static constexpr std::chrono::milliseconds kListenSpan{5000};
  // How long the end of the program waits for the device to close.
  static constexpr std::chrono::milliseconds kCloseBound{1000};
  // A stream the sound server started less than this ago can take until it is this old to close:
  // the end of the program waits for it only kYoungCloseWait, and leaves it, unremarked, to the end.
  static constexpr std::chrono::milliseconds kYoungStream{2500};
  static constexpr std::chrono::milliseconds kYoungCloseWait{100};

  struct Options {
    int volume = 100;  // percent of the normal level
    bool mute = false;  // no stream is opened; nothing else changes
    // Where the stream's timing is written at the end (for measuring); empty: nowhere.
    std::string tracePath;
    // Samples the device is asked for a callback (0: kBlockSamples), for measuring.
    int blockSamples = 0;
  };
  // `start` is the moment of tick 0, and `held` the game clock's standing still: the stream plays
  // silence while it stands, and its ticks come that much later. No device is opened before Open;
  // tones added meanwhile are kept, and sound at their ticks once it is.
  SdlSpeaker(Clock::time_point start, std::shared_ptr<const HeldClock> held, const Options& options);
  ~SdlSpeaker();
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // Opens the device, waiting for it at most kCloseBound; false (and failure() says why) when there
  // is none, and the speaker then plays silently. Once, on the thread that owns the speaker.
  bool Open();
  // True when the speaker does what it was asked (muted included), false when it plays silently
  // for want of a device (failure() says why).
  bool playing() const { return playing_; }
  const std::string& failure() const { return failure_; }

  void Add(Tick start, std::span<const Tone> tones) { Schedule(start, tones, false); }
  // A bell: one that answers a key (KeyPressed) may start at once.
  void AddBell(Tick start, const Tone& tone);
  // Sound may come from `tick` on (a timed pause ends then, a key was pressed): a closed stream is
  // opened kPrepareLead ahead of it, so it has settled on the clock by the time a tone comes.
  void Prepare(Tick tick) { Expect(tick, false); }
  // A key came at `tick`: as Prepare, and a bell that answers it starts at once; every other sound,
  // a tune that follows the key too, waits for the stream's lead, so it keeps its tick and rhythm.
  void KeyPressed(Tick tick) { Expect(tick, true); }
  // The game waits for a key with no deadline (a line read): the stream stays open kListenSpan from
  // now, so a key's bell (a full line, a full keyboard buffer) sounds within a block of the key; a
  // line left alone longer lets it close, and the next key opens it again.
  void AwaitKey();

  // True once a device could not be closed in time: SDL's audio must then not be shut down (it
  // would wait for the device for ever), only left to the end of the process.
  static bool DeviceAbandoned();

 private:
  void Schedule(Tick start, std::span<const Tone> tones, bool bell);
  void Expect(Tick tick, bool key);

  // Shared by the speaker, the audio callback and the thread that opens and closes the device; it
  // outlives the speaker when that thread is stuck with the device.
  struct Stream;

  std::shared_ptr<Stream> stream_;
  std::string failure_;
  // Until Open tells otherwise, tones are taken (read by the game's thread as well: Open's
  // failure only ever makes it drop tones that would not sound anyway).
  std::atomic<bool> playing_{true};
  bool opened_ = false;
  bool keeping_ = false;  // the keeper thread was started
};

}  // namespace guess::sdl
