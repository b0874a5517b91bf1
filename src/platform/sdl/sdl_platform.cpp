// The window backend's two sides. The game's thread keeps the game's clock, waits on a condition
// variable and hands over a copy of the framebuffer at most once a frame; the main thread sleeps in
// SDL's event wait, takes the keys as SDL pumps them, and draws the latest copy. The framebuffer
// itself is only ever read on the game's thread, between its own changes.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/files/png_writer.h"
#include "platform/realtime/realtime.h"
#include "platform/realtime/time_of_day.h"
#include "platform/sdl/sdl_keys.h"

namespace guess::sdl {
namespace {

Uint32 RegisterWakeEvent() {
  const Uint32 type = SDL_RegisterEvents(1);
  if (type == Uint32(-1)) throw WindowUnavailable("SDL has no event type left for the window");
  return type;
}

// What the window was to open on, for a message: "the display :1", "the Wayland display wayland-0".
std::string DisplayName() {
  if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver && *driver)
    return std::string("SDL's ") + driver + " display";
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    if (const char* x = std::getenv("DISPLAY"); x && *x)
      return std::string("the Wayland display ") + wayland + " or the X display " + x;
    return std::string("the Wayland display ") + wayland;
  }
  if (const char* x = std::getenv("DISPLAY"); x && *x) return std::string("the X display ") + x;
  return "a display";
}

// The one window for Xlib's handler, which gets no context of its own.
std::atomic<SdlPlatform*> watchedWindow{nullptr};

}  // namespace

SdlPlatform::Library::Library() {
  // Asking SDL without a display in sight only brings other libraries' complaints; a console
  // (KMSDRM) is still reachable by naming the driver in SDL_VIDEODRIVER.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
    throw WindowUnavailable("no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  // Signals are the program's (StopSignals): SDL's own handlers would turn them into a close.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only the display the environment names is tried: a failed one is then named, and the others'
  // libraries do not add complaints of their own.
  const bool x11 = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
  const bool wayland = std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY");
  if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw WindowUnavailable("cannot open " + DisplayName() + " (" + SDL_GetError() + ")");
  // Without a display SDL falls back on drivers that show nothing; only take them when asked for.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !std::getenv("SDL_VIDEODRIVER")) {
    SDL_Quit();
    throw WindowUnavailable("cannot open " + DisplayName() + " (SDL found only its " + driver + " driver)");
  }
}

SdlPlatform::Library::~Library() {
  // SDL_Quit would wait for an audio device the speaker had to leave behind.
  if (SdlSpeaker::DeviceAbandoned()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return;
  }
  SDL_Quit();
}

SdlPlatform::SdlPlatform(const Options& options)
    : timingTracePath_(options.timingTracePath),
      screenshotDir_(options.screenshotDir),
      screen_(options.screen),
      start_(Clock::now()),
      speaker_(start_, options.speaker),
      frameInterval_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / screen_.refreshHz()))),
      wakeEvent_(RegisterWakeEvent()),
      windowKeys_(WindowKeys::Actions{
          .press = [this](KeyPress key) { Pressed(key); },
          .toggleFullscreen = [this] { ++fullscreenToggles_; WakeWindow(); },
          .screenshot = [this] { ++screenshotsWanted_; WakeWindow(); }}) {
  SetClockHundredths(LocalTimeOfDayHundredths());  // read at tick 0
  // The exit record ends the log (EventLog::End): sounds scheduled past it never sounded.
  if (options.eventSink) SetEventSink(options.eventSink);
  SetPressSink(options.pressSink);
  SetEndSink(options.endSink);
  if (!speaker_.playing()) std::fprintf(stderr, "guess-game: %s; playing without sound\n", speaker_.failure().c_str());
  SDL_SetEventFilter(&SdlPlatform::FilterEvent, this);
  SDL_StartTextInput();
  WatchDisplayConnection();
  if (!options.sdlKeyEvents) {
    x11Keys_ = std::make_unique<X11Keyboard>(screen_.window(), windowKeys_, [this] {
      if (keyInRound_.exchange(false)) WakeWindow();  // the cursor shows steadily after a key
    });
    if (!x11Keys_->active()) x11Keys_.reset();
  }
}

SdlPlatform::~SdlPlatform() {
  SDL_SetEventFilter(nullptr, nullptr);
  SdlPlatform* self = this;
  watchedWindow.compare_exchange_strong(self, nullptr);
}

int SdlPlatform::Run(const std::function<int(Platform&)>& game) {
  int status = 0;
  std::exception_ptr failure;
  std::thread player([&] {
    try {
      status = game(*this);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(mutex());
      gameOver_ = true;
    }
    WakeWindow();
  });
  try {
    Serve();
  } catch (...) {
    Stop(1, "");
    player.join();
    FinishRecords(failure);
    throw;
  }
  player.join();
  FinishRecords(failure);
  if (failure) std::rethrow_exception(failure);
  return status;
}

void SdlPlatform::Stop(int status, const std::string& message) {
  // A hint only: the window's waits are short while the core is stopping.
  if (RealtimeCore::Stop(status, message)) WakeWindow();
}

void SdlPlatform::FinishRecords(const std::exception_ptr& failure) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const PlatformExit& exit) {
      // Stopped from outside: the log still ends with the program's status.
      EndRun(exit.status);
    } catch (...) {
      EndRun(1);  // the program reports the failure itself
    }
  }
  FlushEvents();
  if (!timingTracePath_.empty()) WriteTimingTrace();
}

void SdlPlatform::WriteTimingTrace() const {
  std::ofstream file(timingTracePath_);
  auto nanos = [this](Clock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(moment - start_).count();
  };
  // Wall-clock nanoseconds of tick 0, so a script can set them against the moment it started us.
  const auto wallStart = std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(Clock::now() - start_);
  file << "start " << std::chrono::duration_cast<std::chrono::nanoseconds>(wallStart.time_since_epoch()).count() << "\n";
  if (firstFrame_) file << "first-frame " << nanos(*firstFrame_) << "\n";
  for (const PauseRecord& pause : pauseTrace_)
    file << "pause " << nanos(pause.begun) << ' ' << nanos(pause.deadline) << ' ' << nanos(pause.ended) << ' '
         << (pause.byKey ? "key" : "time") << "\n";
  if (!file) std::fprintf(stderr, "guess-game: cannot write the timing trace %s\n", timingTracePath_.c_str());
}

// ---- The X connection ----

void SdlPlatform::WatchDisplayConnection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string_view(driver) != "x11") return;
  // One handler for the process: SDL's connection and X11Keyboard's share the one Xlib.
  watchedWindow = this;
  SetLostConnectionHandler(&SdlPlatform::LostDisplay);
}

// Only ever installed for X11.
static std::string LostDisplayMessage() {
  const char* display = std::getenv("DISPLAY");
  return std::string("guess-game: lost the connection to the X display ") + (display ? display : "") + "\n";
}

int SdlPlatform::LostDisplay(void*) {
  if (SdlPlatform* platform = watchedWindow.load()) platform->EndForLostDisplay();
  std::fputs(LostDisplayMessage().c_str(), stderr);
  std::_Exit(1);
}

void SdlPlatform::EndForLostDisplay() {
  static std::atomic<bool> ending{false};
  // Another thread that meets the dead connection waits for this one to end the program.
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  EndRun(1);
  std::fputs(LostDisplayMessage().c_str(), stderr);
  std::_Exit(1);
}

// ---- The game's side ----

Tick SdlPlatform::TickAt(Clock::time_point moment) const {
  return TicksAtNanos(std::chrono::duration_cast<std::chrono::nanoseconds>(moment - start_).count());
}

SdlPlatform::Clock::time_point SdlPlatform::MomentOfTick(Tick tick) const {
  // Far deadlines (the 99999-second pause) stay far without overflowing the clock's range.
  constexpr Tick kFar = SecondsToFineTicks(100.0 * 365 * 24 * 3600);
  if (tick >= kFar) return Clock::time_point::max();
  return start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(NanosAtTick(tick)));
}

std::int64_t SdlPlatform::RealNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
}

std::optional<std::int64_t> SdlPlatform::WhileWaiting(std::int64_t nanos) {
  const std::optional<Clock::time_point> retry =
      PublishIfDue(start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanos)));
  if (!retry) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(*retry - start_).count();
}

bool SdlPlatform::WaitUntil(Tick deadline, bool wakeOnPress) {
  // A timed pause is where sound comes next, once it ends.
  if (wakeOnPress && deadline != kNever) speaker_.Prepare(deadline);
  const bool traced = !timingTracePath_.empty() && wakeOnPress && deadline != kNever;
  const Clock::time_point begun = traced ? Clock::now() : Clock::time_point{};
  const bool byKey = RealtimeCore::WaitUntil(deadline, wakeOnPress);
  if (traced) pauseTrace_.push_back({begun, MomentOfTick(deadline), Clock::now(), byKey});
  return byKey;
}

std::optional<SdlPlatform::Clock::time_point> SdlPlatform::PublishIfDue(Clock::time_point now) {
  const Framebuffer* framebuffer = this->framebuffer();
  if (!framebuffer) return std::nullopt;
  // The cursor's blink starts with the line read.
  if (framebuffer->readingLine && !readingSeen_) lineStart_ = now;
  readingSeen_ = framebuffer->readingLine;
  if (framebuffer == publishedFrom_ && framebuffer->version == publishedVersion_ &&
      framebuffer->readingLine == publishedReading_)
    return std::nullopt;
  if (now - lastPublished_ < frameInterval_) return lastPublished_ + frameInterval_;
  // Only the rows that differ from the last copy are copied, and remembered until the window takes them.
  published_.changed |= CopyChangedRows(*framebuffer, published_.frame);
  published_.lineStart = lineStart_;
  fresh_ = true;
  publishedFrom_ = framebuffer;
  publishedVersion_ = framebuffer->version;
  publishedReading_ = framebuffer->readingLine;
  lastPublished_ = now;
  if (!wakePending_) {
    wakePending_ = true;
    WakeWindow();
  }
  return std::nullopt;
}

void SdlPlatform::WakeWindow() {
  SDL_Event event{};
  event.type = wakeEvent_;
  SDL_PushEvent(&event);
}

// ---- The window's side ----

void SdlPlatform::TakePicture() {
  CopyRows(published_.frame, published_.changed, shown_.frame);
  shown_.lineStart = published_.lineStart;
  screen_.MarkChanged(published_.changed);
  published_.changed.reset();
  fresh_ = false;
  havePicture_ = true;
  newPicture_ = true;
}

void SdlPlatform::Serve() {
  for (;;) {
    ServeWindowKeys();
    lastKey_ = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(lastKeyNanos_.load())));
    const Clock::time_point now = Clock::now();
    bool pictureWaits = false;
    {
      std::lock_guard lock(mutex());
      if (gameOver_) return;
      // A new picture is taken only when it is to be shown, so the one held is the one on the
      // screen (which a screenshot saves).
      if (fresh_) {
        if (!firstFrame_ || now - lastShown_ >= frameInterval_) TakePicture();
        else pictureWaits = true;
      }
      wakePending_ = false;
    }
    ShowIfDue(now);
    std::optional<Clock::time_point> next = NextShowing(now);
    if (pictureWaits) next = std::min(next.value_or(Clock::time_point::max()), lastShown_ + frameInterval_);
    int timeout = -1;
    if (next) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
      timeout = int(std::clamp<std::int64_t>(ms, 0, INT_MAX));
    }
    // While the run stops, the game's end is looked for often, whatever became of the wake.
    if (stopping() && (timeout < 0 || timeout > 10)) timeout = 10;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout) == 1) {
      Handle(event);
      while (SDL_PollEvent(&event) == 1) Handle(event);
    }
    endExpected_ = false;
    if (!x11Keys_) windowKeys_.EndOfEvents();
  }
}

int SdlPlatform::FilterEvent(void* self, SDL_Event* event) {
  auto* platform = static_cast<SdlPlatform*>(self);
  switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      // Only without X11Keyboard, and on this thread: SDL pumps its events here.
      platform->FilterKey(*event);
      return 0;
    case SDL_WINDOWEVENT:
      if (!platform->x11Keys_ &&
          (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST || event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED))
        platform->windowKeys_.FocusChanged();  // SDL lets the keys go when the desktop takes a chord
      return 1;
    case SDL_QUIT:
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      return 1;
    default:
      // Mouse, touch, text editing, devices: nothing the window serves, so nothing to queue.
      return event->type == platform->wakeEvent_ ? 1 : 0;
  }
}

void SdlPlatform::FilterKey(const SDL_Event& event) {
  if (event.type == SDL_TEXTINPUT) {
    windowKeys_.Text(PrintableLatin1(event.text.text));
    return;
  }
  ToWindowKeyEvent(event.key).SendTo(windowKeys_);
  ExpectEndOfEvents();  // a key's character, or a lone Ctrl or Alt, waits for the round's end
}

void SdlPlatform::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      Stop(0, "");
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Stop(0, "");
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          mustShow_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      screen_.DropTextures();
      mustShow_ = true;
      break;
    default:
      break;
  }
}

void SdlPlatform::ExpectEndOfEvents() {
  if (endExpected_) return;
  endExpected_ = true;
  WakeWindow();
}

void SdlPlatform::ServeWindowKeys() {
  for (int toggles = fullscreenToggles_.exchange(0); toggles > 0; --toggles) screen_.ToggleFullscreen();
  // The frame on the screen when the keys were pressed: a newer one is taken only after this.
  const int wanted = screenshotsWanted_.exchange(0);
  for (int n = 0; n < std::min(wanted, 4); ++n) {
    if (havePicture_) SaveScreenshot(shown_.frame);
    else std::fprintf(stderr, "guess-game: no screen to save yet\n");
  }
}

void SdlPlatform::Pressed(KeyPress key) {
  const Clock::time_point now = Clock::now();
  lastKeyNanos_ = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  keyInRound_ = true;
  speaker_.Prepare(TickAt(now));  // a key ends a pause or a line, and sound often follows
  Arrive(key, std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count());
}

TextCursor SdlPlatform::Cursor(Clock::time_point now) const {
  if (!havePicture_) return {};
  return ShowTextCursor(shown_.frame, now - std::max(shown_.lineStart, lastKey_));
}

std::optional<SdlPlatform::Clock::time_point> SdlPlatform::NextShowing(Clock::time_point now) const {
  if (!havePicture_) return std::nullopt;  // the first picture wakes the window
  const TextCursor cursor = Cursor(now);
  std::optional<Clock::time_point> next;
  if (newPicture_ || mustShow_ || cursor.bar != shownCursor_) next = lastShown_ + frameInterval_;
  if (cursor.nextChange) {
    const Clock::time_point blink =
        std::max(shown_.lineStart, lastKey_) + std::chrono::duration_cast<Clock::duration>(*cursor.nextChange);
    next = next ? std::min(*next, blink) : blink;
  }
  return next;
}

void SdlPlatform::ShowIfDue(Clock::time_point now) {
  const std::optional<CursorBar> cursor = Cursor(now).bar;
  const Framebuffer* frame = havePicture_ ? &shown_.frame : nullptr;
  if (!frame) return;  // nothing goes up before the game's first picture
  if (!(newPicture_ || mustShow_ || cursor != shownCursor_) ||
      (now - lastShown_ < frameInterval_ && (firstFrame_ || !newPicture_))) {
    return;  // the game's first picture goes up at once, not a frame after the black window
  }
  screen_.Present(frame, cursor);
  if (frame && !firstFrame_) firstFrame_ = Clock::now();
  lastShown_ = now;
  shownCursor_ = cursor;
  newPicture_ = false;
  mustShow_ = false;
}

void SdlPlatform::SaveScreenshot(const Framebuffer& frame) {
  const std::time_t wall = std::time(nullptr);
  std::tm local{};
  localtime_r(&wall, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::error_code ignored;
  const std::filesystem::path folder = screenshotDir_.empty() ? std::filesystem::path(".") : std::filesystem::path(screenshotDir_);
  auto named = [&](int n) {
    const std::string name = std::string("guess-game-") + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
    return std::filesystem::absolute(folder / name, ignored).lexically_normal();
  };
  std::filesystem::path path = named(1);
  for (int n = 2; std::filesystem::exists(path, ignored); ++n) path = named(n);
  std::string error;
  if (WritePng(path.string(), frame, &error))
    std::fprintf(stderr, "guess-game: screenshot saved to %s\n", path.c_str());
  else
    std::fprintf(stderr, "guess-game: cannot save the screenshot: %s\n", error.c_str());
}

}  // namespace guess::sdl
