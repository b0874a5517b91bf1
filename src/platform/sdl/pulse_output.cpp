#include "platform/sdl/pulse_output.h"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <atomic>
#include <vector>

#define GUESS_PULSE_FUNCTIONS(X)                                                                              \
  X(pa_threaded_mainloop_new) X(pa_threaded_mainloop_free) X(pa_threaded_mainloop_start)                      \
  X(pa_threaded_mainloop_stop) X(pa_threaded_mainloop_lock) X(pa_threaded_mainloop_unlock)                    \
  X(pa_threaded_mainloop_wait) X(pa_threaded_mainloop_signal) X(pa_threaded_mainloop_get_api)                 \
  X(pa_context_new) X(pa_context_connect) X(pa_context_disconnect) X(pa_context_unref)                        \
  X(pa_context_get_state) X(pa_context_set_state_callback) X(pa_context_errno) X(pa_strerror)                 \
  X(pa_stream_new) X(pa_stream_connect_playback) X(pa_stream_disconnect) X(pa_stream_unref)                   \
  X(pa_stream_get_state) X(pa_stream_set_state_callback) X(pa_stream_set_write_callback)                      \
  X(pa_stream_set_underflow_callback) X(pa_stream_write) X(pa_stream_get_latency)                             \
  X(pa_stream_get_timing_info) X(pa_stream_get_buffer_attr) X(pa_timeval_age)  \
  X(pa_stream_update_timing_info) X(pa_operation_unref)

namespace guess::sdl {

struct Pulse {
#define GUESS_PULSE_POINTER(name) decltype(&::name) name = nullptr;
  GUESS_PULSE_FUNCTIONS(GUESS_PULSE_POINTER)
#undef GUESS_PULSE_POINTER
  bool loaded = false;
};

namespace {

// Loaded once for the program; never unloaded (its threads may outlive a stream).
const Pulse& LoadPulse() {
  static const Pulse pulse = [] {
    Pulse p;
    void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return p;
    bool all = true;
#define GUESS_PULSE_LOAD(name)                                                 \
  p.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  all = all && p.name != nullptr;
    GUESS_PULSE_FUNCTIONS(GUESS_PULSE_LOAD)
#undef GUESS_PULSE_LOAD
    p.loaded = all;
    return p;
  }();
  return pulse;
}

constexpr int kRate = 48000;
constexpr std::uint32_t kUnset = static_cast<std::uint32_t>(-1);
// The server's own timing updates come a second or more apart; what a sound written over the queue
// goes by is asked for again once it is this old, so it is never more than a refill or two behind.
constexpr pa_usec_t kTimingFresh = 8000;

}  // namespace

struct PulseOutput::Impl {
  const Pulse& pa = LoadPulse();
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  Source source;
  std::vector<std::int16_t> buffer;
  std::atomic<std::uint64_t> underflows{0};
  bool timingAsked = false;

  static void OnContext(pa_context*, void* self) {
    Impl& impl = *static_cast<Impl*>(self);
    impl.pa.pa_threaded_mainloop_signal(impl.loop, 0);
  }
  static void OnStream(pa_stream*, void* self) {
    Impl& impl = *static_cast<Impl*>(self);
    impl.pa.pa_threaded_mainloop_signal(impl.loop, 0);
  }
  static void OnUnderflow(pa_stream*, void* self) { ++static_cast<Impl*>(self)->underflows; }
  static void OnWrite(pa_stream* s, std::size_t bytes, void* self) {
    Impl& impl = *static_cast<Impl*>(self);
    impl.buffer.resize(bytes / sizeof(std::int16_t));
    if (impl.buffer.empty()) return;
    impl.source(impl.buffer);
    impl.pa.pa_stream_write(s, impl.buffer.data(), impl.buffer.size() * sizeof(std::int16_t), nullptr, 0, PA_SEEK_RELATIVE);
    impl.AskTiming();
  }
  static void OnTiming(pa_stream*, int, void* self) { static_cast<Impl*>(self)->timingAsked = false; }
  // How old the server's last timing is, in microseconds; negative when there is none.
  std::int64_t TimingAge() const {
    const pa_timing_info* timing = stream ? pa.pa_stream_get_timing_info(stream) : nullptr;
    return timing ? std::int64_t(pa.pa_timeval_age(&timing->timestamp)) : -1;
  }
  void AskTiming() {
    if (timingAsked) return;
    if (const std::int64_t age = TimingAge(); age >= 0 && age < std::int64_t(kTimingFresh)) return;
    if (pa_operation* asked = pa.pa_stream_update_timing_info(stream, &Impl::OnTiming, this)) {
      timingAsked = true;
      pa.pa_operation_unref(asked);
    }
  }

  std::string Error() const { return pa.pa_strerror(pa.pa_context_errno(context)); }

  void StopStream() {
    if (!stream) return;
    pa.pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa.pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa.pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa.pa_stream_disconnect(stream);
    timingAsked = false;
    pa.pa_stream_unref(stream);
    stream = nullptr;
  }

  ~Impl() {
    if (!loop) return;
    pa.pa_threaded_mainloop_lock(loop);
    StopStream();
    if (context) {
      pa.pa_context_set_state_callback(context, nullptr, nullptr);
      pa.pa_context_disconnect(context);
      pa.pa_context_unref(context);
    }
    pa.pa_threaded_mainloop_unlock(loop);
    pa.pa_threaded_mainloop_stop(loop);
    pa.pa_threaded_mainloop_free(loop);
  }
};

PulseOutput::PulseOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PulseOutput::~PulseOutput() = default;

std::unique_ptr<PulseOutput> PulseOutput::Connect(std::string* why) {
  auto impl = std::make_unique<Impl>();
  const Pulse& pa = impl->pa;
  if (!pa.loaded) {
    *why = "no libpulse.so.0";
    return nullptr;
  }
  impl->loop = pa.pa_threaded_mainloop_new();
  if (!impl->loop) {
    *why = "no sound server's main loop";
    return nullptr;
  }
  impl->context = pa.pa_context_new(pa.pa_threaded_mainloop_get_api(impl->loop), "guess-game");
  if (!impl->context) {
    *why = "no sound server's context";
    return nullptr;
  }
  pa.pa_context_set_state_callback(impl->context, &Impl::OnContext, impl.get());
  pa.pa_threaded_mainloop_lock(impl->loop);
  bool ready = false;
  if (pa.pa_context_connect(impl->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
      pa.pa_threaded_mainloop_start(impl->loop) >= 0) {
    for (;;) {
      const pa_context_state_t state = pa.pa_context_get_state(impl->context);
      if (state == PA_CONTEXT_READY) ready = true;
      if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) break;
      pa.pa_threaded_mainloop_wait(impl->loop);
    }
  }
  if (!ready) *why = "no sound server (" + impl->Error() + ")";
  pa.pa_threaded_mainloop_unlock(impl->loop);
  if (!ready) return nullptr;
  return std::unique_ptr<PulseOutput>(new PulseOutput(std::move(impl)));
}

bool PulseOutput::Start(int targetSamples, int refillSamples, Source source, std::string* why) {
  Impl& impl = *impl_;
  const Pulse& pa = impl.pa;
  pa.pa_threaded_mainloop_lock(impl.loop);
  impl.StopStream();
  impl.source = std::move(source);
  const pa_sample_spec spec{PA_SAMPLE_S16NE, kRate, 1};
  impl.stream = pa.pa_stream_new(impl.context, "guess-game", &spec, nullptr);
  bool ready = false;
  if (impl.stream) {
    pa.pa_stream_set_state_callback(impl.stream, &Impl::OnStream, &impl);
    pa.pa_stream_set_write_callback(impl.stream, &Impl::OnWrite, &impl);
    pa.pa_stream_set_underflow_callback(impl.stream, &Impl::OnUnderflow, &impl);
    pa_buffer_attr attributes{};
    attributes.maxlength = kUnset;
    attributes.tlength = std::uint32_t(targetSamples) * sizeof(std::int16_t);
    attributes.prebuf = kUnset;
    attributes.minreq = std::uint32_t(refillSamples) * sizeof(std::int16_t);
    attributes.fragsize = kUnset;
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa.pa_stream_connect_playback(impl.stream, nullptr, &attributes, flags, nullptr, nullptr) >= 0) {
      for (;;) {
        const pa_stream_state_t state = pa.pa_stream_get_state(impl.stream);
        if (state == PA_STREAM_READY) ready = true;
        if (state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state)) break;
        pa.pa_threaded_mainloop_wait(impl.loop);
      }
    }
  }
  if (!ready) {
    if (why) *why = "the sound server refused a stream (" + impl.Error() + ")";
    impl.StopStream();
  }
  pa.pa_threaded_mainloop_unlock(impl.loop);
  return ready;
}

void PulseOutput::Stop() {
  Lock();
  impl_->StopStream();
  Unlock();
}

bool PulseOutput::running() const { return impl_->stream != nullptr; }

std::int64_t PulseOutput::Queued() const {
  const Impl& impl = *impl_;
  if (!impl.stream) return -1;
  pa_usec_t latency = 0;
  int negative = 0;
  if (impl.pa.pa_stream_get_latency(impl.stream, &latency, &negative) < 0) return -1;
  const pa_timing_info* timing = impl.pa.pa_stream_get_timing_info(impl.stream);
  if (!timing) return -1;
  // What the device holds already is past overwriting: only the stream's own queue counts.
  const std::int64_t queued = negative ? 0 : std::int64_t(latency) - std::int64_t(timing->sink_usec);
  return std::max<std::int64_t>(0, queued) * kRate / 1000000;
}

std::int64_t PulseOutput::TimingAge() const { return impl_->TimingAge(); }

void PulseOutput::Overwrite(std::span<const std::int16_t> samples) {
  Impl& impl = *impl_;
  if (!impl.stream || samples.empty()) return;
  const auto bytes = samples.size() * sizeof(std::int16_t);
  impl.pa.pa_stream_write(impl.stream, samples.data(), bytes, nullptr, -std::int64_t(bytes), PA_SEEK_RELATIVE);
}

void PulseOutput::Lock() { impl_->pa.pa_threaded_mainloop_lock(impl_->loop); }
void PulseOutput::Unlock() { impl_->pa.pa_threaded_mainloop_unlock(impl_->loop); }

PulseOutput::Granted PulseOutput::granted() const {
  const Impl& impl = *impl_;
  Granted granted;
  if (!impl.stream) return granted;
  if (const pa_buffer_attr* attributes = impl.pa.pa_stream_get_buffer_attr(impl.stream)) {
    granted.target = attributes->tlength / sizeof(std::int16_t);
    granted.refill = attributes->minreq / sizeof(std::int16_t);
  }
  pa_usec_t latency = 0;
  int negative = 0;
  if (impl.pa.pa_stream_get_latency(impl.stream, &latency, &negative) >= 0 && !negative) granted.latency = std::int64_t(latency);
  return granted;
}

std::uint64_t PulseOutput::underflows() const { return impl_->underflows; }

}  // namespace guess::sdl
