// The browser backend's clock, keys, picture and sound. Everything device-bound is a call into the
// page (web_host.h); the arithmetic is the platform's shared helpers, so the page's ticks, pictures
// and tones are those of the other backends.
#include "platform/web/web_platform.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <emscripten/emscripten.h>

#include "platform/exit_status.h"
#include "platform/picture/frame_convert.h"
#include "platform/picture/picture_geometry.h"
#include "platform/picture/picture_view.h"
#include "platform/realtime/dom_keys.h"
#include "platform/realtime/realtime.h"
#include "platform/records/recording.h"
#include "platform/records/utf8.h"
#include "platform/picture/text_cursor.h"
#include "platform/sound/tone_synth.h"
#include "platform/web/web_host.h"

namespace guess::web {
namespace {

constexpr std::int64_t kFrameNanos = kNanosPerSecond / 60;
// However far behind the clock the program runs, the page gets a turn this often.
constexpr std::int64_t kLongestBusyNanos = kNanosPerSecond / 20;
// Canvases larger than this a side are refused by some browsers.
constexpr int kLargestCanvas = 8192;



// The rules that take the page's keys: the running game's, or before it runs, those that only
// tell whether a key starts it.
WindowKeys* gameKeys = nullptr;
bool pressedBeforeStart = false;
WindowKeys& StartKeys() {
  static WindowKeys keys(WindowKeys::Actions{.press = [](KeyPress) { pressedBeforeStart = true; },
                                             .toggleFullscreen = guess_web_toggle_fullscreen,
                                             .screenshot = [] {},
                                             .focusControls = guess_web_focus_controls},
                         KeyHost::Page);
  return keys;
}
WindowKeys& PageKeys() { return gameKeys ? *gameKeys : StartKeys(); }

// Whether row y shows black all through: a row the frame does not hold yet, or one of colour 0
// alone where colour 0 is black (eight pixels at a time: the browser runs this before the first
// frame, unoptimised).
bool BlackRow(const Framebuffer& frame, int y) {
  const std::size_t width = std::size_t(std::max(frame.width, 0));
  const std::size_t begin = std::size_t(y) * width;
  if (begin + width > frame.pixels.size()) return true;
  if ((frame.palette[0] & 0xFFFFFFu) != 0) return false;
  const std::uint8_t* pixels = frame.pixels.data() + begin;
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, pixels + x, sizeof eight);
    if (eight != 0) return false;
  }
  for (; x < width; ++x) {
    if (pixels[x] != 0) return false;
  }
  return true;
}

}  // namespace

WebPlatform::WebPlatform(const Options& options)
    : RealtimeCore(options.clockHundredths),
      recording_(options.recording),
      playback_(options.playback),
      windowKeys_(WindowKeys::Actions{.press = [this](KeyPress key) { KeyArrives(key); },
                                      .toggleFullscreen = guess_web_toggle_fullscreen,
                                      .screenshot = [] {},
                                      .focusControls = guess_web_focus_controls},
                  KeyHost::Page),
      view_(ViewOptions{.maxTexture = kLargestCanvas, .software = false}) {
  gameKeys = &windowKeys_;
  // The page keeps every game's recording, to save or share it.
  guess_web_record_line(RecordingHeaderLine().c_str());
  guess_web_record_line(RecordingClockLine(clockHundredths()).c_str());
  SetPressSink([](const RecordedPress& press) { guess_web_record_line(RecordingPressLine(press).c_str()); });
  SetEndSink([](const RecordedEnd& end) { guess_web_record_line(RecordingEndLine(end).c_str()); });
  // What a screen reader is told, and the page's hint for a long pause.
  SetNoteSink([](Tick, const GameEvent& event) {
    switch (event.kind) {
      case GameEvent::Kind::Text: guess_web_note(0, 0, Latin1ToUtf8(event.text).c_str()); break;
      case GameEvent::Kind::Mode: guess_web_note(1, double(event.number), ""); break;
      case GameEvent::Kind::Pause: guess_web_note(2, double(event.number), ""); break;
      case GameEvent::Kind::Resume: guess_web_note(3, 0, ""); break;
      default: break;
    }
  });
  if (!recording_) return;
  SetEventSink([](const LoggedEvent& event) { guess_web_record_event(event.json.c_str()); });
  SetScreenSink([this](std::string_view what) {
    ShowIfDue(RealNanos(), true);
    guess_web_record_screen(std::string(what).c_str());
  });
}

WebPlatform::~WebPlatform() { gameKeys = nullptr; }

std::int64_t WebPlatform::RealNanos() { return std::int64_t(guess_web_clock_nanos()); }

void WebPlatform::KeyArrives(KeyPress key) {
  if (playback_) return;  // a played-back game takes no keys
  const std::int64_t nanos = RealNanos();
  blinkStart_ = nanos;  // the cursor shows steadily after a key
  Arrive(key, nanos);
}

void WebPlatform::Yield(std::int64_t nanos) {
  // The page's key events come in while the program sleeps here, and take the core's lock.
  mutex().unlock();
  guess_web_wait(double(nanos));
  mutex().lock();
  lastYield_ = RealNanos();
}

std::optional<std::int64_t> WebPlatform::WhileWaiting(std::int64_t nanos) {
  // However far behind the clock the program runs, the page gets a turn now and then.
  if (nanos - lastYield_ >= kLongestBusyNanos) Yield(nanos);
  const bool shownBefore = shownOnce_;
  const std::optional<std::int64_t> wake = ShowIfDue(RealNanos(), false);
  // The first frame goes out before the program goes on: the page starts to paint it at once.
  if (!shownBefore && shownOnce_) Yield(RealNanos());
  return wake;
}

void WebPlatform::SleepUntil(std::unique_lock<std::mutex>&, std::int64_t nanos) {
  Yield(nanos == kNeverNanos ? -1 : nanos);
}

void WebPlatform::LookAtKeys(Look look) {
  if (!playback_) {
    RealtimeCore::LookAtKeys(look);
    return;
  }
  // As the headless machine presses a recording's keys: each due by now goes in now.
  const auto& presses = playback_->presses;
  while (nextPress_ < presses.size() && presses[nextPress_].tick <= playbackNow_) {
    Press(presses[nextPress_++].key, playbackNow_);
  }
}

bool WebPlatform::WaitUntil(Tick deadline, bool wakeOnPress) {
  if (!playback_) return RealtimeCore::WaitUntil(deadline, wakeOnPress);
  LookAtKeys(Look::Key);
  if (deadline <= playbackNow_) return false;
  return PlaybackWait(deadline, wakeOnPress);
}

void WebPlatform::Sound(Tick start, std::span<const Tone> tones) {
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

// The headless machine's wait for a recording's keys (HeadlessPlatform::WaitUntil), on the real
// clock: the next key due by the deadline goes in at its tick, and a wait past the recorded end
// stops the game there with the recorded status.
bool WebPlatform::PlaybackWait(Tick deadline, bool wakeOnPress) {
  const auto& presses = playback_->presses;
  for (;;) {
    if (nextPress_ < presses.size() && presses[nextPress_].tick <= deadline) {
      RunUntil(presses[nextPress_].tick);
      blinkStart_ = RealNanos();
      Press(presses[nextPress_++].key, playbackNow_);
      if (wakeOnPress) return true;
      continue;
    }
    if (playback_->end && deadline > playback_->end->tick) {
      RunUntil(playback_->end->tick);
      throw PlatformExit{playback_->end->status, ""};
    }
    if (deadline == kNever) throw PlatformExit{exit_status::kStuck, "the recording ends here, and the game waits for a key"};
    RunUntil(deadline);
    return false;
  }
}

void WebPlatform::RunUntil(Tick tick) {
  std::unique_lock lock(mutex());
  for (;;) {
    const std::int64_t nanos = RealNanos();
    const std::optional<std::int64_t> wake = ShowIfDue(nanos, false);
    std::int64_t until = NanosAtTick(tick);
    if (TicksAtNanos(nanos) >= tick) {
      if (nanos - lastYield_ < kLongestBusyNanos) break;
      until = nanos;  // behind the clock: only a turn for the page
    }
    if (wake) until = std::min(until, *wake);
    Yield(until);
  }
  playbackNow_ = std::max(playbackNow_, tick);
}

std::optional<std::int64_t> WebPlatform::ShowIfDue(std::int64_t nanos, bool force) {
  const Framebuffer* frame = framebuffer();
  if (!frame) return std::nullopt;
  std::optional<std::int64_t> wake;
  bool show = false;
  int width = 0;
  int height = 0;
  guess_web_viewport(&width, &height);
  if (frame != uploadedFrom_ || frame->version != uploadedVersion_) {
    if (force || !lastUpload_ || nanos - *lastUpload_ >= kFrameNanos) {
      // Only the rows that changed go to the page's canvas; a canvas the page has just sized for
      // a new size is black (it keeps them opaque), and then the rows black all through stay
      // behind: most of the first frame is, and its conversion and upload held the start back.
      view_.Look(*frame, {width, height}, std::nullopt);
      const bool fresh = frame->width != uploadedWidth_ || frame->height != uploadedHeight_;
      bool uploaded = false;
      const auto upload = [&](int first, int end) {
        const std::size_t rowBytes = std::size_t(frame->width) * 4;
        const std::size_t bytes = rowBytes * std::size_t(end - first);
        if (bytes > rgbaCapacity_) {
          rgba_.reset(new std::uint8_t[bytes]);  // clearing a whole screen's worth costs a slow phone
          rgbaCapacity_ = bytes;
        }
        const std::span<std::uint8_t> out(rgba_.get(), bytes);
        RowsToRgba(*frame, first, end, out);
        // Rows the frame does not hold yet go out black, as they did from a cleared buffer.
        const int held = frame->width > 0 ? int(frame->pixels.size() / std::size_t(frame->width)) : 0;
        const std::size_t written = rowBytes * std::size_t(std::clamp(held - first, 0, end - first));
        std::fill(out.begin() + std::ptrdiff_t(written), out.end(), std::uint8_t(0));
        guess_web_picture(rgba_.get(), frame->width, frame->height, first, end - first);
        uploaded = true;
      };
      ForEachRowRun(view_.changedFrameRows(), frame->height, [&](int first, int end) {
        if (!fresh) {
          upload(first, end);
          return;
        }
        for (int y = first; y < end;) {
          while (y < end && BlackRow(*frame, y)) ++y;
          int last = y;
          while (last < end && !BlackRow(*frame, last)) ++last;
          if (last > y) upload(y, last);
          y = last;
        }
      });
      // The page learns the new size from a row at least.
      if (fresh && !uploaded && frame->height > 0) upload(0, 1);
      uploadedWidth_ = frame->width;
      uploadedHeight_ = frame->height;
      uploadedFrom_ = frame;
      uploadedVersion_ = frame->version;
      lastUpload_ = nanos;
      show = true;
    } else {
      wake = *lastUpload_ + kFrameNanos;
    }
  }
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
    // The picture uploaded last, placed on the viewport as it now is.
    const Placement placement = view_.PlaceOn({width, height});
    const Rect& picture = placement.picture;
    // The bar goes where the window and the video put it, in device pixels.
    const std::optional<Rect> onScreen = bar ? BarOnPicture(picture, view_.source(), bar->rect) : std::nullopt;
    const Rect rect = onScreen.value_or(Rect{});
    const double nextChange = now.nextChange ? double(blinkStart_ + now.nextChange->count() - nanos) : -1.0;
    guess_web_show(picture.x, picture.y, picture.w, picture.h, placement.factors.x, placement.factors.y, rect.x, rect.y,
                   rect.w, rect.h, onScreen ? int(bar->rgb) : -1, now.bar.has_value(), nextChange,
                   double(std::chrono::nanoseconds(kCursorBlinkHalfPeriod).count()));
    shownCursor_ = bar;
    shownBlinkStart_ = blinkStart_;
    shownOnce_ = true;
  }
  return wake;
}

}  // namespace guess::web

extern "C" {

EMSCRIPTEN_KEEPALIVE char* guess_web_key_text() {
  static char text[2 * kKeyTextBytes];
  return text;
}

EMSCRIPTEN_KEEPALIVE int guess_web_key(const char* key, const char* code, int flags) {
  using guess::DomKeyEvent;
  guess::web::pressedBeforeStart = false;
  const DomKeyEvent event{.down = (flags & kKeyUp) == 0,
                          .key = key,
                          .code = code,
                          .ctrl = (flags & kKeyCtrl) != 0,
                          .alt = (flags & kKeyAlt) != 0,
                          .meta = (flags & kKeyMeta) != 0,
                          .altGraph = (flags & kKeyAltGraph) != 0,
                          .repeat = (flags & kKeyRepeat) != 0,
                          .composing = (flags & kKeyComposing) != 0};
  const bool taken = guess::SendDomKey(event, guess::web::PageKeys()) == guess::DomKeyOutcome::Taken;
  return (taken ? kKeyTaken : 0) | (guess::web::pressedBeforeStart ? kKeyPressed : 0);
}

EMSCRIPTEN_KEEPALIVE void guess_web_focus_changed() { guess::web::PageKeys().FocusChanged(); }

}
