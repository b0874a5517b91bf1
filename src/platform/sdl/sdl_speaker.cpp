// The audio stream keeps its own sample count and follows the device's clock block by block
// (StreamFollower), so every tone starts near its tick whatever pace the device keeps, and a bell
// that answers a key after a silence starts in the next block the device asks for; on the sound
// server's own stream one due at once is written over the silence already queued instead. A stream opened
// again after a silence starts on the clock, as at start-up, so every tone keeps the sample the
// clock gives it.
//
// One thread of its own opens and closes the device: SDL_CloseAudioDevice waits for SDL's audio
// thread, which a stopped sound server can hold for ever, and neither the game nor the window may
// wait on that. The callback and the game only say what they want under the stream's mutex (on
// the server's stream, with the server's lock taken first, as its thread calls back with it held).
#include "platform/sdl/sdl_speaker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "platform/realtime/realtime.h"
#include "platform/sdl/pulse_output.h"
#include "platform/sound/stream_follower.h"
#include "platform/sound/tone_synth.h"

namespace guess::sdl {
namespace {

constexpr std::int64_t kIdleSamples = kSampleRate * SdlSpeaker::kIdleBeforeClose.count() / 1000;
constexpr std::int64_t kPrepareSamples = kSampleRate * SdlSpeaker::kPrepareLead.count() / 1000;
constexpr std::int64_t kListenSamples = kSampleRate * SdlSpeaker::kListenSpan.count() / 1000;
constexpr std::size_t kMaxTraceBlocks = std::size_t(1) << 17;  // about 40 minutes
// The sound server's stream, told from SDL's device ids, which are small.
constexpr SDL_AudioDeviceID kServerStream = std::numeric_limits<SDL_AudioDeviceID>::max();
// A sound written over the server's queue starts this far after what plays at that moment as the
// server last told, so the server has it before the device reaches it even when the device has
// taken a block since: a sound written over what it took loses its head.
constexpr std::int64_t kOverwriteMargin = kSampleRate / 250;
// The server's timing is taken as good once a stream has run this long.
constexpr std::int64_t kOverwriteSettled = kSampleRate / 10;

// The sound server's stream is used where SDL would use the server anyway; GUESS_AUDIO_OUTPUT=sdl
// keeps to SDL (for measuring the one against the other).
bool ServerWanted() {
  const char* output = std::getenv("GUESS_AUDIO_OUTPUT");
  if (output && std::string(output) == "sdl") return false;
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return !driver || !*driver || std::string(driver) == "pulseaudio" || std::string(driver) == "pulse";
}

std::int64_t EnvSamples(const char* name, std::int64_t fallback) {
  const char* value = std::getenv(name);
  const long long samples = value ? std::atoll(value) : 0;
  return samples > 0 ? std::min<long long>(samples, kSampleRate) : fallback;
}

std::atomic<bool> abandoned{false};

// The sound libraries write their complaints (no card, no server) straight to standard error while
// SDL tries them; the player only needs the program's own one line, so they go nowhere meanwhile.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

struct SdlSpeaker::Stream {
  Stream(Clock::time_point tickZero, std::shared_ptr<const HeldClock> heldClock, const Options& options)
      : start(tickZero),
        held(std::move(heldClock)),
        tracePath(options.tracePath),
        serverQueue(EnvSamples("GUESS_AUDIO_QUEUE", SdlSpeaker::kServerQueue)),
        serverRefill(EnvSamples("GUESS_AUDIO_REFILL", SdlSpeaker::kServerRefill)),
        volume(std::clamp(options.volume, 0, 100)),
        mute(options.mute),
        follower(std::in_place, options.blockSamples > 0 ? options.blockSamples : SdlSpeaker::kBlockSamples) {}

  static void Callback(void* self, Uint8* bytes, int length) {
    static_cast<Stream*>(self)->Fill(std::span(reinterpret_cast<std::int16_t*>(bytes), std::size_t(length) / sizeof(std::int16_t)));
  }

  std::int64_t RealNanos() const { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count(); }
  // The game clock's sample: it stands still while the clock is held.
  std::int64_t ClockSample() const { return SamplesAtNanos(held->Game(RealNanos())); }

  // The device's thread.
  void Fill(std::span<std::int16_t> out) {
    const auto n = std::int64_t(out.size());
    if (held->held()) {
      // The stream stands with the clock: it goes on from the same sample, in step, once back.
      std::fill(out.begin(), out.end(), std::int16_t{0});
      return;
    }
    const std::int64_t clockSample = ClockSample();
    std::lock_guard lock(mutex);
    const StreamFollower::Block block = follower->Next(clockSample, n, synth);
    if (block.fill) {
      std::fill(out.begin(), out.end(), std::int16_t{0});
      if (!tracePath.empty() && blockTrace.size() < kMaxTraceBlocks) blockTrace.push_back({clockSample, 0, n, n, 0, true, false});
      return;
    }
    // A rest made longer: silence first, then the synthesis' samples.
    std::fill(out.begin(), out.begin() + block.silence, std::int16_t{0});
    const std::span<std::int16_t> sounding = out.subspan(std::size_t(block.silence));
    const auto m = std::int64_t(sounding.size());
    if (block.step == m) {
      synth.Render(block.first, sounding);
    } else {
      scratch.resize(std::size_t(block.step));
      synth.Render(block.first, scratch);
      for (std::int64_t i = 0; i < m; ++i) sounding[std::size_t(i)] = scratch[std::size_t(i * block.step / m)];
    }
    if (volume != 100) {
      for (std::int16_t& sample : sounding) sample = std::int16_t(sample * volume / 100);
    }
    if (!tracePath.empty() && blockTrace.size() + 1 < kMaxTraceBlocks) {
      if (block.silence > 0) blockTrace.push_back({clockSample, 0, block.silence, block.silence, 0, true, false});
      blockTrace.push_back({clockSample + block.silence, block.first, m, block.step, follower->ahead(), false, false});
    }
    synth.DropBefore(follower->KeepFrom());
  }

  // Whether the stream is wanted at clock sample `now`, by the clock alone (whatever the device
  // did meanwhile): from kPrepareLead before an expected sound until long enough after the last
  // sound or the expected moment, whichever is later. With the mutex held.
  bool WantedAt(std::int64_t now) const {
    if (reopenFailed) return false;
    if (now < listenUntil) return true;
    const std::int64_t lead = follower->lead();
    if (now < soundEnd + lead + kIdleSamples) return true;
    return expected != kNoSound && now >= expected - kPrepareSamples && now < expected + lead + kIdleSamples;
  }

  // The next clock sample after `now` at which WantedAt may change. With the mutex held.
  std::int64_t NextChange(std::int64_t now) const {
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    const auto consider = [&](std::int64_t edge) {
      if (edge > now) next = std::min(next, edge);
    };
    const std::int64_t lead = follower->lead();
    consider(listenUntil);
    consider(soundEnd + lead + kIdleSamples);
    if (expected != kNoSound) {
      consider(expected - kPrepareSamples);
      consider(expected + lead + kIdleSamples);
    }
    return next;
  }

  // As far as the clock has stood still so far: a later hold only makes it come early, and asked again.
  Clock::time_point MomentOfSample(std::int64_t sample) const {
    return start + std::chrono::duration_cast<Clock::duration>(
                       std::chrono::nanoseconds(sample / kSampleRate * kNanosPerSecond + sample % kSampleRate * kNanosPerSecond / kSampleRate +
                                                held->Stood(RealNanos())));
  }

  // The keeper's thread. Opens and closes the device as asked until told to finish, then shuts
  // SDL's audio down; never holds the mutex while SDL or the server works.
  void Keep() {
    std::string why;
    SDL_AudioDeviceID first = 0;
    bool driver = false;
    if (ServerWanted()) {
      std::string serverWhy;
      server = PulseOutput::Connect(&serverWhy);
      if (server) {
        {
          std::lock_guard lock(mutex);
          follower.emplace(serverRefill);
        }
        first = Open(&why);
        if (first == 0) {
          server.reset();
        } else {
          usedServer = true;
          std::lock_guard use(serverUse);
          liveServer = server.get();
        }
      }
    }
    if (!server) {
      {
        std::lock_guard lock(mutex);
        if (follower->block() != sdlBlock) follower.emplace(sdlBlock);
      }
      driver = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
      if (!driver) {
        why = std::string("no audio driver (") + SDL_GetError() + ")";
      } else {
        first = Open(&why);
        if (first == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
      }
    }
    const char* name = driver && first != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
    std::unique_lock lock(mutex);
    openFailure = why;
    device = first;
    openedAt = std::chrono::steady_clock::now();
    openedAtSample = ClockSample();
    wantOpen = first != 0;
    keepOpen = name && std::string(name) == "disk";
    started = true;
    changed.notify_all();
    if (first == 0) return;
    for (;;) {
      const auto due = [this] { return finishing || wantOpen != (device != 0); };
      while (!due()) {
        // A long silence: the stream goes until the next tone, or until one may come.
        if (!keepOpen) wantOpen = WantedAt(ClockSample());
        if (due()) break;
        const std::int64_t next = keepOpen ? std::numeric_limits<std::int64_t>::max() : NextChange(ClockSample());
        if (next == std::numeric_limits<std::int64_t>::max()) {
          changed.wait(lock);
        } else {
          changed.wait_until(lock, MomentOfSample(next));
        }
      }
      if (finishing) break;
      if (wantOpen && device == 0) {
        follower->Restart();
        lock.unlock();
        const std::int64_t asked = ClockSample();
        const SDL_AudioDeviceID opened = Open(nullptr);
        lock.lock();
        device = opened;
        openedAt = std::chrono::steady_clock::now();
        openedAtSample = ClockSample();
        if (!tracePath.empty()) openTrace.push_back({asked, ClockSample()});
        reopenFailed = opened == 0;  // gone: the next tone tries again
        if (reopenFailed) wantOpen = false;
      } else if (!wantOpen && device != 0) {
        const SDL_AudioDeviceID closing = device;
        lock.unlock();
        Close(closing);
        lock.lock();
        device = 0;
        if (!tracePath.empty()) closeTrace.push_back(ClockSample());
      }
    }
    const SDL_AudioDeviceID closing = device;
    lock.unlock();
    if (closing != 0) Close(closing);
    if (server) {
      std::lock_guard use(serverUse);
      liveServer = nullptr;
      serverUnderflows = server->underflows();
      server.reset();
    } else {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    lock.lock();
    device = 0;
    finished = true;
    changed.notify_all();
  }

  // Waits for the callback to finish.
  void Close(SDL_AudioDeviceID closing) {
    if (closing != kServerStream) {
      SDL_CloseAudioDevice(closing);
      return;
    }
    if (!tracePath.empty()) {
      const PulseOutput::Granted granted = server->granted();
      std::lock_guard lock(mutex);
      grants.push_back(granted);
    }
    server->Stop();
  }

  // Opens and starts a stream; 0 (and the reason in `failure`) when there is none.
  SDL_AudioDeviceID Open(std::string* failure) {
    if (server) {
      const bool ready = server->Start(int(serverQueue), int(serverRefill), [this](std::span<std::int16_t> out) {
        // The server's thread refills the stream: as urgent as SDL makes its own audio thread, or
        // a busy machine starves it and the server runs dry.
        static thread_local const bool raised = SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL) == 0;
        (void)raised;
        Fill(out);
      }, failure);
      return ready ? kServerStream : 0;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = Uint16(follower->block());
    want.callback = &Stream::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts if the device wants another format.
    const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (opened == 0) {
      if (failure) *failure = std::string("no audio device (") + SDL_GetError() + ")";
      return 0;
    }
    SDL_PauseAudioDevice(opened, 0);
    return opened;
  }

  // The game's thread, with the server's lock and the mutex held (taken in that order, as the
  // server's thread does), so no block is handed over between the sound's adding and this: a
  // sound that answers a key, due by now after a silence, is written over the silence the server
  // has queued, from just
  // after what plays now, rather than waiting behind it.
  void StartAtOnce(std::int64_t sound, PulseOutput* output) {
    {
      const std::int64_t clockSample = ClockSample();
      const std::int64_t queued = output->Queued() - kOverwriteMargin;
      if (device == kServerStream && output->running() && !held->held() && sound <= clockSample && queued > 0 &&
          clockSample - openedAtSample >= kOverwriteSettled) {
        const std::int64_t taken = follower->StartAt(sound, queued, synth);
        if (taken > 0) {
          scratch.resize(std::size_t(taken));
          synth.Render(sound, scratch);
          if (volume != 100) {
            for (std::int16_t& sample : scratch) sample = std::int16_t(sample * volume / 100);
          }
          output->Overwrite(scratch);
          ++overwrites;
          // As the block that would have held those places of the stream, handed over that long ago.
          if (!tracePath.empty() && blockTrace.size() < kMaxTraceBlocks)
            blockTrace.push_back({clockSample - taken, sound, taken, taken, follower->ahead(), false, true, output->TimingAge()});
        }
      }
    }
  }

  void WriteTrace() const {
    std::ofstream file(tracePath);
    if (!file) {
      std::fprintf(stderr, "guess-game: cannot write the audio trace %s\n", tracePath.c_str());
      return;
    }
    file << "stream rate " << kSampleRate << " block " << follower->block() << " latency " << follower->lead() << "\n";
    for (const PulseOutput::Granted& granted : grants)
      file << "server queue " << granted.target << " refill " << granted.refill << " latency_us " << granted.latency << "\n";
    for (const BlockRecord& block : blockTrace) {
      if (block.fill) {
        file << "fill " << block.clockSample << ' ' << block.count << "\n";
        continue;
      }
      file << (block.over ? "over " : "block ") << block.clockSample << ' ' << block.firstSample << ' ' << block.count << ' ' << block.step << ' '
           << block.ahead;
      if (block.over) file << ' ' << block.timingAge;
      file << "\n";
    }
    const StreamFollower::Counts& counts = follower->counts();
    file << "counts underruns " << counts.underruns << " skips " << counts.skips << " starts " << counts.starts << " backs "
         << counts.backs << " gaps " << counts.gaps << "\n";
    if (usedServer) file << "server used 1 underflows " << serverUnderflows << " overwrites " << overwrites << "\n";
    for (const ScheduledTone& tone : toneTrace)
      file << "tone " << tone.start << ' ' << tone.ticks << ' ' << tone.hz << ' ' << SampleAtTick(tone.start) << "\n";
    for (const std::int64_t clockSample : closeTrace) file << "close " << clockSample << "\n";
    for (const auto& [asked, opened] : openTrace) file << "open " << asked << ' ' << opened << "\n";
  }

  const Clock::time_point start;
  const std::shared_ptr<const HeldClock> held;
  const std::string tracePath;
  const std::int64_t serverQueue;
  const std::int64_t serverRefill;
  const int volume;
  const bool mute;
  bool keepOpen = false;  // a file driver records the whole stream, silences and all

  std::mutex mutex;  // guards everything below
  std::condition_variable changed;
  ToneSynth synth;
  std::int64_t soundEnd = 0;  // the sample after the last sound ever scheduled
  static constexpr std::int64_t kNoSound = std::numeric_limits<std::int64_t>::min();
  std::int64_t expected = kNoSound;  // the sample from which sound may come (Prepare)
  SDL_AudioDeviceID device = 0;
  std::chrono::steady_clock::time_point openedAt{};  // of `device`
  std::int64_t openedAtSample = 0;  // the same on the clock
  bool wantOpen = false;
  bool reopenFailed = false;
  std::int64_t listenUntil = 0;  // a key's bell may come at once until then (AwaitKey)
  std::int64_t keyAt = -1;  // the clock sample of the last key (KeyPressed)
  bool finishing = false;
  bool finished = false;
  bool started = false;  // the first opening is over, `device` and `openFailure` say how it went
  std::string openFailure;

  // The stream as the audio callback keeps it; its blocks are the server's refills there.
  std::optional<StreamFollower> follower;
  const std::int64_t sdlBlock = follower->block();
  std::unique_ptr<PulseOutput> server;  // the sound server's stream in place of SDL's, where there is one
  // The game's thread reaches the server through this, under serverUse, while it lasts.
  std::mutex serverUse;
  PulseOutput* liveServer = nullptr;
  bool usedServer = false;
  std::uint64_t serverUnderflows = 0;
  std::uint64_t overwrites = 0;  // sounds written over the server's queue to start at once
  std::vector<PulseOutput::Granted> grants;  // as each server stream closed
  std::vector<std::int16_t> scratch;  // a block's synthesis samples when they are not the device's

  struct BlockRecord {
    std::int64_t clockSample;
    std::int64_t firstSample;
    std::int64_t count;
    std::int64_t step;  // the synthesis samples it took them from
    std::int64_t ahead;  // how far the stream ran ahead of its lead
    bool fill;  // silence while the device filled up
    bool over;  // written over the last `count` samples handed over
    std::int64_t timingAge = -1;  // over: how old the server's timing was, in microseconds
  };
  std::vector<BlockRecord> blockTrace;
  std::vector<ScheduledTone> toneTrace;
  std::vector<std::int64_t> closeTrace;
  std::vector<std::pair<std::int64_t, std::int64_t>> openTrace;  // asked for, opened
};

SdlSpeaker::SdlSpeaker(Clock::time_point start, std::shared_ptr<const HeldClock> held, const Options& options)
    : stream_(std::make_shared<Stream>(start, std::move(held), options)) {
  if (!stream_->tracePath.empty()) stream_->blockTrace.reserve(kMaxTraceBlocks);
}

bool SdlSpeaker::Open() {
  if (opened_) return playing_;
  opened_ = true;
  Stream& stream = *stream_;
  // Muted, no device is opened at all: nothing of the sound libraries is loaded or asked.
  if (stream.mute) {
    playing_ = true;
    return true;
  }
  // Even starting SDL's audio talks to the sound server, which may not answer: the keeper does it,
  // and the game goes on without sound when it has not managed within the bound.
  std::unique_lock lock(stream.mutex);
  {
    QuietStandardError quiet;
    keeping_ = true;
    std::thread([stream = stream_] { stream->Keep(); }).detach();
    if (!stream.changed.wait_for(lock, kCloseBound, [&] { return stream.started; })) {
      abandoned = true;
      failure_ = "the audio device did not answer within " + std::to_string(kCloseBound.count()) + " ms";
      playing_ = false;
      return false;
    }
  }
  failure_ = stream.openFailure;
  playing_ = stream.device != 0;
  return playing_;
}

SdlSpeaker::~SdlSpeaker() {
  if (!playing_ || !keeping_) return;
  Stream& stream = *stream_;
  std::unique_lock lock(stream.mutex);
  stream.finishing = true;
  stream.changed.notify_all();
  const bool young = stream.device != 0 && std::chrono::steady_clock::now() - stream.openedAt < kYoungStream;
  if (young && !stream.changed.wait_for(lock, kYoungCloseWait, [&] { return stream.finished; })) {
    // Still closing as such a stream does, not a device that stopped answering.
    abandoned = true;
  } else if (!stream.changed.wait_for(lock, kCloseBound, [&] { return stream.finished; })) {
    // The keeper thread keeps the stream alive for as long as SDL may still call back into it.
    abandoned = true;
    std::fprintf(stderr, "guess-game: the audio device did not close within %lld ms; left to the end of the program\n",
                 static_cast<long long>(kCloseBound.count()));
  }
  if (!stream.tracePath.empty()) stream.WriteTrace();
}

bool SdlSpeaker::DeviceAbandoned() { return abandoned; }

void SdlSpeaker::Schedule(Tick start, std::span<const Tone> tones, bool bell) {
  if (!playing_) return;
  Stream& stream = *stream_;
  std::lock_guard use(stream.serverUse);
  PulseOutput* const output = stream.liveServer;
  if (output) output->Lock();
  std::unique_lock lock(stream.mutex);
  if (!stream.tracePath.empty()) {
    ForEachTone(start, tones, [&](Tick at, const Tone& tone) {
      if (tone.hz > 0 && tone.ticks > 0) stream.toneTrace.push_back({at, tone.ticks, tone.hz});
    });
  }
  if (stream.mute) {
    lock.unlock();
    if (output) output->Unlock();
    return;
  }
  // Only a bell may answer the last key: a tune, even one a key began, keeps its rhythm on the lead.
  stream.follower->KeyAt(bell ? stream.keyAt : -1);
  std::int64_t sound = -1;
  {
    Tick at = start;
    for (const Tone& tone : tones) {
      if (tone.hz > 0 && tone.ticks > 0) {
        sound = SampleAtTick(at);
        stream.follower->SoundAdded(sound, stream.synth);
        break;
      }
      at += tone.ticks;
    }
    stream.synth.Add(start, tones);
    stream.soundEnd = std::max(stream.soundEnd, stream.synth.EndSample());
    stream.reopenFailed = false;
    if (!stream.wantOpen && stream.synth.EndSample() > 0) {
      stream.wantOpen = true;
      stream.changed.notify_all();
    }
  }
  if (sound >= 0 && output) stream.StartAtOnce(sound, output);
  lock.unlock();
  if (output) output->Unlock();
}

void SdlSpeaker::Expect(Tick tick, bool key) {
  if (!playing_) return;
  Stream& stream = *stream_;
  std::lock_guard lock(stream.mutex);
  if (stream.mute) return;
  stream.expected = SampleAtTick(tick);
  if (key) stream.keyAt = stream.expected;
  stream.changed.notify_all();
}

void SdlSpeaker::AwaitKey() {
  if (!playing_) return;
  Stream& stream = *stream_;
  std::lock_guard lock(stream.mutex);
  if (stream.mute) return;
  stream.listenUntil = stream.ClockSample() + kListenSamples;
  stream.changed.notify_all();
}

void SdlSpeaker::AddBell(Tick start, const Tone& tone) { Schedule(start, std::span(&tone, 1), true); }

}  // namespace guess::sdl
