// The window backend's two sides. The game's thread keeps the clock, waits on a condition variable
// and hands over a copy of the framebuffer at most once a frame; the main thread sleeps in SDL's
// event wait, takes the keys, and draws the latest copy. The framebuffer itself is only ever read on
// the game's thread, between its own changes.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/realtime.h"

namespace guess::sdl {
namespace {

Uint32 RegisterWakeEvent() {
  const Uint32 type = SDL_RegisterEvents(1);
  if (type == Uint32(-1)) throw WindowUnavailable("SDL has no event type left for the window");
  return type;
}

}  // namespace

SdlPlatform::Library::Library() {
  // Asking SDL without a display in sight only brings other libraries' complaints; a console
  // (KMSDRM) is still reachable by naming the driver in SDL_VIDEODRIVER.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
    throw WindowUnavailable("no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw WindowUnavailable(std::string("no display to open the window on (") + SDL_GetError() + ")");
  // Without a display SDL falls back on drivers that show nothing; only take them when asked for.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !std::getenv("SDL_VIDEODRIVER")) {
    SDL_Quit();
    throw WindowUnavailable("no display to open the window on (SDL found none, only its " + driver + " driver)");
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
      screen_(options.screen),
      start_(Clock::now()),
      speaker_(start_, options.speaker),
      frameInterval_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / screen_.refreshHz()))),
      wakeEvent_(RegisterWakeEvent()) {
  log_.SetSink(options.eventSink);
  if (!speaker_.playing()) std::fprintf(stderr, "guess-game: %s; playing without sound\n", speaker_.failure().c_str());
  SDL_StartTextInput();
}

SdlPlatform::~SdlPlatform() = default;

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
      std::lock_guard lock(mutex_);
      gameOver_ = true;
    }
    WakeWindow();
  });
  try {
    Serve();
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    player.join();
    FinishRecords(failure);
    throw;
  }
  player.join();
  FinishRecords(failure);
  if (failure) std::rethrow_exception(failure);
  return status;
}

void SdlPlatform::FinishRecords(const std::exception_ptr& failure) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const PlatformExit& exit) {
      // Stopped from outside (the window closed): the log still ends with the program's status.
      Note(GameEvent{.kind = GameEvent::Kind::Exit, .number = exit.status});
    } catch (...) {
    }
  }
  {
    std::lock_guard lock(logMutex_);
    log_.Flush();
  }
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

Tick SdlPlatform::Now() { return TickAt(Clock::now()); }

std::int64_t SdlPlatform::TimeOfDayHundredths() { return LocalTimeOfDayHundredths(); }

bool SdlPlatform::WaitUntil(Tick deadline, bool wakeOnPress) {
  // A timed pause is where sound comes next, once it ends.
  if (wakeOnPress && deadline != kNever) speaker_.Prepare(deadline);
  const bool traced = !timingTracePath_.empty() && wakeOnPress && deadline != kNever;
  const Clock::time_point begun = traced ? Clock::now() : Clock::time_point{};
  auto done = [&](bool byKey) {
    if (traced) pauseTrace_.push_back({begun, MomentOfTick(deadline), Clock::now(), byKey});
    return byKey;
  };
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closing_) throw PlatformExit{0, ""};
    const Clock::time_point now = Clock::now();
    const std::optional<Clock::time_point> retry = PublishIfDue(now);
    // Presses count from the game's last look at the keyboard, not from this call: a key that
    // came between an empty TakeKey and this wait must still end it.
    const bool pressed = presses_ != seenPresses_;
    if (wakeOnPress && pressed) {
      seenPresses_ = presses_;
      return done(true);
    }
    if (deadline != kNever && TickAt(now) >= deadline) {
      seenPresses_ = presses_;
      return done(false);
    }
    Clock::time_point wake = deadline == kNever ? Clock::time_point::max() : MomentOfTick(deadline);
    if (retry) wake = std::min(wake, *retry);
    if (wake == Clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, wake);
    }
  }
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

std::optional<KeyPress> SdlPlatform::TakeKey() {
  std::lock_guard lock(mutex_);
  seenPresses_ = presses_;
  return keys_.Pop();
}

void SdlPlatform::ClearKeys() {
  std::lock_guard lock(mutex_);
  seenPresses_ = presses_;
  keys_.Clear();
}

void SdlPlatform::PlayTones(Tick start, std::span<const Tone> tones) {
  speaker_.Add(start, tones);
  LogSounds(start, tones);
}

Tick SdlPlatform::SoundBell(Tick earliest, Tick ticks, int hz) {
  Tick start = 0;
  {
    std::lock_guard lock(mutex_);
    start = keys_.ScheduleBell(earliest, ticks);
  }
  speaker_.AddTone(start, ticks, hz);
  LogBell(start, ticks);
  return start;
}

void SdlPlatform::LogSounds(Tick start, std::span<const Tone> tones) {
  std::lock_guard lock(logMutex_);
  log_.AddTones(start, tones);
  log_.FlushUntil(Now());
}

void SdlPlatform::LogBell(Tick start, Tick ticks) {
  std::lock_guard lock(logMutex_);
  log_.AddBell(start, ticks);
  log_.FlushUntil(Now());
}

void SdlPlatform::Note(const GameEvent& event) {
  std::lock_guard lock(logMutex_);
  const Tick tick = Now();
  log_.AddEvent(tick, event);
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
    {
      std::lock_guard lock(mutex_);
      if (gameOver_) return;
      if (fresh_) TakePicture();
      wakePending_ = false;
    }
    const Clock::time_point now = Clock::now();
    ShowIfDue(now);
    int timeout = -1;
    if (const auto next = NextShowing(now)) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
      timeout = int(std::clamp<std::int64_t>(ms, 0, INT_MAX));
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout) == 1) {
      Handle(event);
      while (SDL_PollEvent(&event) == 1) Handle(event);
      // A key's press and its character arrive together; a wait ends only once both are in.
      if (unsentPresses_ > 0) {
        {
          std::lock_guard lock(mutex_);
          presses_ += unsentPresses_;
        }
        unsentPresses_ = 0;
        changed_.notify_all();
      }
    }
  }
}

void SdlPlatform::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      {
        std::lock_guard lock(mutex_);
        closing_ = true;
      }
      changed_.notify_all();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: {
          SDL_Event quit{};
          quit.type = SDL_QUIT;
          Handle(quit);
          break;
        }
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
    case SDL_KEYDOWN:
      HandleKeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      for (unsigned char character : PrintableLatin1(event.text.text)) Press(KeyPress{KeyKind::Character, character});
      break;
    default:
      break;
  }
}

void SdlPlatform::HandleKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
  const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER || sym == SDLK_RETURN2;
  // The window's own keys; the game never sees them.
  if (enter && alt) {
    if (key.repeat == 0) screen_.ToggleFullscreen();
    return;
  }
  if (sym == SDLK_F5 && ctrl) {
    if (key.repeat == 0) screenshotWanted_ = true;
    return;
  }
  // Every other press ends a pause, and held keys repeat, as the PC's keyboard did. Keys that
  // carry a character reach the buffer through the SDL_TEXTINPUT that follows this event.
  if (enter) {
    Press(KeyPress{KeyKind::Enter});
  } else if (sym == SDLK_BACKSPACE) {
    Press(KeyPress{KeyKind::Backspace});
  } else if (sym == SDLK_ESCAPE) {
    Press(KeyPress{KeyKind::Escape});
  } else if (ctrl && !alt && (sym == SDLK_c || sym == SDLK_PAUSE || sym == SDLK_CANCEL)) {
    Press(KeyPress{KeyKind::CtrlC});  // Ctrl+Break did the same on the PC
  } else {
    Press(std::nullopt);  // Shift, Ctrl or Alt alone, or a key whose character follows
  }
}

void SdlPlatform::Press(std::optional<KeyPress> key) {
  lastKey_ = Clock::now();
  speaker_.Prepare(Now());  // a key ends a pause or a line, and sound often follows
  ++unsentPresses_;
  if (!key) return;
  std::optional<Tick> bell;
  {
    std::lock_guard lock(mutex_);
    bell = keys_.Press(*key, Now());
  }
  if (bell) {
    speaker_.AddTone(*bell, kBellTicks, kBellHz);
    LogBell(*bell, kBellTicks);
  }
}

TextCursor SdlPlatform::Cursor(Clock::time_point now) const {
  if (!havePicture_) return {};
  return ShowTextCursor(shown_.frame, now - std::max(shown_.lineStart, lastKey_));
}

std::optional<SdlPlatform::Clock::time_point> SdlPlatform::NextShowing(Clock::time_point now) const {
  if (!havePicture_ && !screenshotWanted_) return std::nullopt;  // the first picture wakes the window
  const TextCursor cursor = Cursor(now);
  std::optional<Clock::time_point> next;
  if (newPicture_ || mustShow_ || screenshotWanted_ || cursor.bar != shownCursor_) next = lastShown_ + frameInterval_;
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
  if (!frame && !screenshotWanted_) return;  // nothing goes up before the game's first picture
  if (screenshotWanted_) {
    screenshotWanted_ = false;
    SaveScreenshot(now);
  } else if (!(newPicture_ || mustShow_ || cursor != shownCursor_) ||
             (now - lastShown_ < frameInterval_ && (firstFrame_ || !newPicture_))) {
    return;  // the game's first picture goes up at once, not a frame after the black window
  } else {
    screen_.Present(frame, cursor);
    if (frame && !firstFrame_) firstFrame_ = Clock::now();
  }
  lastShown_ = now;
  shownCursor_ = cursor;
  newPicture_ = false;
  mustShow_ = false;
}

void SdlPlatform::SaveScreenshot(Clock::time_point now) {
  const std::time_t wall = std::time(nullptr);
  std::tm local{};
  localtime_r(&wall, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::error_code ignored;
  std::filesystem::path path = std::filesystem::absolute(std::string("guess-game-") + stamp + ".png", ignored);
  for (int n = 2; std::filesystem::exists(path, ignored); ++n)
    path = std::filesystem::absolute(std::string("guess-game-") + stamp + "-" + std::to_string(n) + ".png", ignored);
  std::string error;
  const std::string name = path.string();
  if (screen_.Present(havePicture_ ? &shown_.frame : nullptr, Cursor(now).bar, &name, &error))
    std::fprintf(stderr, "guess-game: screenshot saved to %s\n", name.c_str());
  else
    std::fprintf(stderr, "guess-game: cannot save the screenshot: %s\n", error.c_str());
}

}  // namespace guess::sdl
