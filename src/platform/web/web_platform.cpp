// The browser backend's clock, keys, picture and sound. Everything device-bound is a call into the
// page (web_host.h); the arithmetic is the platform's shared helpers, so the page's ticks, pictures
// and tones are those of the other backends.
#include "platform/web/web_platform.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "platform/picture/frame_convert.h"
#include "platform/picture/picture_geometry.h"
#include "platform/realtime/realtime.h"
#include "platform/records/recording.h"
#include "platform/picture/text_cursor.h"
#include "platform/realtime/time_of_day.h"
#include "platform/sound/tone_synth.h"
#include "platform/web/web_host.h"

namespace guess::web {
namespace {

constexpr std::int64_t kFrameNanos = kNanosPerSecond / 60;
// However far behind the clock the program runs, the page gets a turn this often.
constexpr std::int64_t kLongestBusyNanos = kNanosPerSecond / 20;
// Canvases larger than this a side are refused by some browsers.
constexpr int kLargestCanvas = 8192;

std::int64_t RealNanos() { return std::int64_t(guess_web_clock_nanos()); }

}  // namespace

WebPlatform::WebPlatform(const Options& options)
    : clockHundredths_(options.clockHundredths % kHundredthsPerDay), recording_(options.recording) {
  if (!recording_) return;
  log_.SetSink([](const LoggedEvent& event) { guess_web_record_event(event.json.c_str()); });
  guess_web_record_line(RecordingHeaderLine().c_str());
  guess_web_record_line(RecordingClockLine(clockHundredths_).c_str());
}

std::int64_t WebPlatform::TimeOfDayHundredths() {
  return TimeOfDayAtTick(clockHundredths_, now_);
}

bool WebPlatform::WaitUntil(Tick deadline, bool wakeOnPress) {
  if (deadline <= now_) return false;
  const Tick begun = now_;
  for (;;) {
    const std::int64_t nanos = RealNanos();
    std::optional<std::int64_t> wake = ShowIfDue(nanos, false);
    const Tick real = TicksAtNanos(nanos);
    // A key counts from the tick after the wait began (one that came in the tick the program went
    // on in was typed before this wait, which it must not end) and after the last key.
    const Tick earliestKey = std::max(begun, lastKeyTick_) + 1;
    const bool keyWaiting = guess_web_keys_waiting() > 0 && earliestKey <= deadline;
    if (keyWaiting && real >= earliestKey) {
      PressKey(std::min(real, deadline));
      if (wakeOnPress) return true;
      if (now_ >= deadline) return false;
      continue;
    }
    if (nanos - lastYield_ < kLongestBusyNanos && real >= deadline) {
      now_ = deadline;
      return false;
    }
    std::int64_t until = nanos;  // behind the clock: only a turn for the page
    if (real < deadline) {
      until = deadline == kNever ? -1 : NanosAtTick(deadline);
      auto sooner = [&until](std::int64_t moment) { until = until < 0 ? moment : std::min(until, moment); };
      if (keyWaiting) sooner(NanosAtTick(earliestKey));
      if (wake) sooner(*wake);
    }
    guess_web_wait(double(until));
    lastYield_ = RealNanos();
  }
}

void WebPlatform::PressKey(Tick at) {
  std::array<char, 64> text{};
  const int kind = guess_web_take_key(text.data(), int(text.size()));
  now_ = std::max(now_, at);
  lastKeyTick_ = now_;
  blinkStart_ = RealNanos();
  std::vector<KeyPress> presses;
  switch (WebKey(kind)) {
    case WebKey::Character:
      for (unsigned char c : PrintableLatin1(text.data())) presses.push_back({KeyKind::Character, c});
      break;
    case WebKey::Enter: presses.push_back({KeyKind::Enter}); break;
    case WebKey::Backspace: presses.push_back({KeyKind::Backspace}); break;
    case WebKey::Escape: presses.push_back({KeyKind::Escape}); break;
    case WebKey::CtrlC: presses.push_back({KeyKind::CtrlC}); break;
    case WebKey::Shift: presses.push_back({KeyKind::Shift}); break;
    case WebKey::Ctrl: presses.push_back({KeyKind::Ctrl}); break;
    case WebKey::Alt: presses.push_back({KeyKind::Alt}); break;
    case WebKey::Bare: break;
  }
  // A key with no character the PC had still ends a pause: on the headless machine that is a
  // modifier alone, which types nothing either.
  if (presses.empty()) presses.push_back({KeyKind::Shift});
  for (const KeyPress& key : presses) {
    if (recording_) guess_web_record_line(RecordingPressLine({now_, key}).c_str());
    if (const std::optional<Tick> bell = keys_.Press(key, now_)) Ring(*bell, kBellTicks, kBellHz);
  }
}

std::optional<KeyPress> WebPlatform::TakeKey() { return keys_.Pop(); }

void WebPlatform::ClearKeys() { keys_.Clear(); }

void WebPlatform::PlayTones(Tick start, std::span<const Tone> tones) {
  Play(tones, start);
  log_.AddTones(start, tones);
  log_.FlushUntil(now_);
}

Tick WebPlatform::SoundBell(Tick earliest, Tick ticks, int hz) {
  const Tick start = keys_.ScheduleBell(earliest, ticks);
  Ring(start, ticks, hz);
  return start;
}

void WebPlatform::Ring(Tick start, Tick ticks, int hz) {
  const Tone tone{hz, ticks};
  Play(std::span(&tone, 1), start);
  log_.AddBell(start, ticks);
  log_.FlushUntil(now_);
}

void WebPlatform::Play(std::span<const Tone> tones, Tick start) {
  // A sound is rendered whole when it is scheduled, so its tones keep their exact samples against
  // each other; the page starts it on the audio clock.
  ToneSynth synth;
  synth.Add(start, tones);
  if (synth.tones().empty()) return;
  const std::int64_t first = SampleAtTick(synth.tones().front().start);
  const std::int64_t end = synth.EndSample();
  std::vector<std::int16_t> samples(std::size_t(end - first));
  synth.Render(first, samples);
  guess_web_sound(samples.data(), int(samples.size()), double(first));
}

void WebPlatform::Note(const GameEvent& event) {
  log_.AddEvent(now_, event);
  if (recording_) {
    const char* what = event.kind == GameEvent::Kind::Pause   ? "pause"
                       : event.kind == GameEvent::Kind::Input ? "input"
                       : event.kind == GameEvent::Kind::Ending ? "end"
                                                               : nullptr;
    if (what) {
      ShowIfDue(RealNanos(), true);
      guess_web_record_screen(what);
    }
  }
}

std::optional<std::int64_t> WebPlatform::ShowIfDue(std::int64_t nanos, bool force) {
  const Framebuffer* frame = framebuffer();
  if (!frame) return std::nullopt;
  std::optional<std::int64_t> wake;
  bool show = false;
  if (frame != uploadedFrom_ || frame->version != uploadedVersion_) {
    if (force || !lastUpload_ || nanos - *lastUpload_ >= kFrameNanos) {
      rgba_.resize(std::size_t(frame->width) * std::size_t(frame->height) * 4);
      FrameToRgba(*frame, rgba_);
      guess_web_picture(rgba_.data(), frame->width, frame->height);
      uploadedFrom_ = frame;
      uploadedVersion_ = frame->version;
      lastUpload_ = nanos;
      show = true;
    } else {
      wake = *lastUpload_ + kFrameNanos;
    }
  }
  int width = 0;
  int height = 0;
  guess_web_viewport(&width, &height);
  if (width != viewportWidth_ || height != viewportHeight_) {
    viewportWidth_ = width;
    viewportHeight_ = height;
    show = true;
  }
  // The blink starts with the line read, and again with each key. The bar is where the shared rule
  // puts it; the page blinks it on its own timer from the rule's schedule, so a blink costs the
  // program no turn.
  if (frame->readingLine && !readingSeen_) blinkStart_ = nanos;
  readingSeen_ = frame->readingLine;
  const std::optional<CursorBar> bar = ShowTextCursor(*frame, std::chrono::nanoseconds::zero()).bar;
  const TextCursor now = ShowTextCursor(*frame, std::chrono::nanoseconds(nanos - blinkStart_));
  if (bar != shownCursor_ || (bar && blinkStart_ != shownBlinkStart_)) show = true;
  if (show && uploadedFrom_) {
    const Rect picture = FitPicture(width, height);
    const Factors factors = UpscaleFactors(frame->width, frame->height, picture, kLargestCanvas);
    const Rect rect = bar ? bar->rect : Rect{};
    const double nextChange = now.nextChange ? double(blinkStart_ + now.nextChange->count() - nanos) : -1.0;
    guess_web_show(picture.x, picture.y, picture.w, picture.h, factors.x, factors.y, rect.x, rect.y, rect.w, rect.h,
                   bar ? int(bar->rgb) : -1, now.bar.has_value(), nextChange,
                   double(std::chrono::nanoseconds(kCursorBlinkHalfPeriod).count()));
    shownCursor_ = bar;
    shownBlinkStart_ = blinkStart_;
  }
  return wake;
}

}  // namespace guess::web
