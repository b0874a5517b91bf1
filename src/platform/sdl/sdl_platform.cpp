// The window backend's two sides. The game's thread keeps the game's clock, waits on a condition
// variable and hands over a copy of the framebuffer at most once a frame; the main thread sleeps in
// SDL's event wait, takes the keys as SDL pumps them, and draws the latest copy. The framebuffer
// itself is only ever read on the game's thread, between its own changes.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <dlfcn.h>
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

#include "platform/png_writer.h"
#include "platform/realtime.h"
#include "platform/time_of_day.h"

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

// Keys whose character follows in a text event (letters, digits, the keypad's with Num Lock on).
bool GivesText(SDL_Keycode sym) {
  if ((sym & SDLK_SCANCODE_MASK) == 0) return sym >= 0x20 && sym != 0x7F;
  return sym >= SDLK_KP_DIVIDE && sym <= SDLK_KP_PERIOD && sym != SDLK_KP_ENTER;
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
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw WindowUnavailable("cannot open " + DisplayName() + " (" + SDL_GetError() + ")");
  // Without a display SDL falls back on drivers that show nothing; only take them when asked for.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !std::getenv("SDL_VIDEODRIVER")) {
    SDL_Quit();
    throw WindowUnavailable("cannot open " + DisplayName() + " (SDL found only its " + driver + " driver)");
  }
}

SdlPlatform::Library::~Library() { SDL_Quit(); }

SdlPlatform::SdlPlatform(const Options& options)
    : timingTracePath_(options.timingTracePath),
      screenshotDir_(options.screenshotDir),
      screen_(options.screen),
      start_(Clock::now()),
      startTimeOfDay_(LocalTimeOfDayHundredths()),
      speaker_(start_, options.speaker),
      frameInterval_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / screen_.refreshHz()))),
      wakeEvent_(RegisterWakeEvent()),
      pressSink_(options.pressSink),
      eventSink_(options.eventSink) {
  if (eventSink_) {
    log_.SetSink([this](const LoggedEvent& event) {
      // The exit record ends the log: sounds scheduled past it never sounded.
      if (!exitLogged_) eventSink_(event);
    });
  }
  if (!speaker_.playing()) std::fprintf(stderr, "guess-game: %s; playing without sound\n", speaker_.failure().c_str());
  SDL_SetEventFilter(&SdlPlatform::FilterEvent, this);
  SDL_StartTextInput();
  WatchDisplayConnection();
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
      std::lock_guard lock(mutex_);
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
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    stop_ = PlatformExit{status, message};
  }
  stopping_ = true;
  changed_.notify_all();
  WakeWindow();  // a hint only: the window's waits are short while stopping_ is set
}

void SdlPlatform::FinishRecords(const std::exception_ptr& failure) {
  {
    std::lock_guard lock(logMutex_);
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const PlatformExit& exit) {
        // Stopped from outside: the log still ends with the program's status.
        LogExit(exit.status);
      } catch (...) {
      }
    }
    log_.Flush();
  }
  if (!timingTracePath_.empty()) WriteTimingTrace();
}

void SdlPlatform::LogExit(int status) {
  if (exitLogged_) return;
  const Tick tick = Now();
  log_.Add(tick, FormatGameEvent(tick, GameEvent{.kind = GameEvent::Kind::Exit, .number = status}));
  exitLogged_ = true;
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
  // SDL loads Xlib itself; its handler is set through the library already loaded.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) {
    watchedWindow = this;
    set(&SdlPlatform::LostDisplay);
  }
  dlclose(xlib);  // SDL still holds it
}

int SdlPlatform::LostDisplay(void*) {
  if (SdlPlatform* platform = watchedWindow.load()) platform->EndForLostDisplay();
  std::fprintf(stderr, "guess-game: lost the connection to %s\n", DisplayName().c_str());
  std::_Exit(1);
}

void SdlPlatform::EndForLostDisplay() {
  static std::atomic<bool> ending{false};
  // Another thread that meets the dead connection waits for this one to end the program.
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  {
    std::lock_guard lock(logMutex_);
    LogExit(1);
  }
  std::fprintf(stderr, "guess-game: lost the connection to %s\n", DisplayName().c_str());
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

Tick SdlPlatform::Now() { return gameTick_.load(); }

// Counted on from the start-up reading with the game's clock, as on the headless machine, so that a
// recording played back reads the very same times.
std::int64_t SdlPlatform::TimeOfDayHundredths() { return TimeOfDayAtTick(startTimeOfDay_, Now()); }

// The headless machine presses a recorded key at its tick: at a look at the keyboard (a wait's
// start, TakeKey, ClearKeys, a pause or line read noted) every key due by then goes in; inside a
// wait the clock moves to the next key's tick, which ends the wait if keys wake it. The window
// gives each key the tick that makes that happen: the game's tick at a look that no earlier look at
// the same tick passed by, else inside the next wait the later of the tick after the last look and
// the tick the key came at.
void SdlPlatform::Look() {
  const Tick now = gameTick_.load();
  if (now <= pressedThrough_) return;
  while (!inbox_.empty()) Deliver(now);
  pressedThrough_ = now;
}

void SdlPlatform::Deliver(Tick tick) {
  const KeyPress key = inbox_.front().key;
  inbox_.pop_front();
  if (tick > gameTick_.load()) gameTick_ = tick;
  const std::optional<Tick> bell = keys_.Press(key, tick);
  if (pressSink_) pressSink_(RecordedPress{tick, key});
  if (bell) {
    speaker_.AddTone(*bell, kBellTicks, kBellHz);
    LogBell(*bell, kBellTicks);
  }
}

bool SdlPlatform::WaitUntil(Tick deadline, bool wakeOnPress) {
  const bool traced = !timingTracePath_.empty() && wakeOnPress && deadline != kNever;
  const Clock::time_point begun = traced ? Clock::now() : Clock::time_point{};
  auto done = [&](bool byKey) {
    if (traced) pauseTrace_.push_back({begun, MomentOfTick(deadline), Clock::now(), byKey});
    return byKey;
  };
  std::unique_lock lock(mutex_);
  Look();
  Tick earliest = gameTick_.load() + 1;  // for a key that goes in during this wait
  for (;;) {
    const Clock::time_point now = Clock::now();
    const Tick nowTick = TickAt(now);
    if (stop_) {
      gameTick_ = std::clamp(nowTick, gameTick_.load(), std::max(deadline, gameTick_.load()));
      throw *stop_;
    }
    const std::optional<Clock::time_point> retry = PublishIfDue(now);
    Clock::time_point wake = deadline == kNever ? Clock::time_point::max() : MomentOfTick(deadline);
    if (!inbox_.empty()) {
      const Tick at = std::max(earliest, TickAt(inbox_.front().at));
      if (at <= deadline) {
        if (at > nowTick) {
          wake = MomentOfTick(at);  // the key came within the tick of the last look
        } else if (wakeOnPress) {
          Deliver(at);
          pressedThrough_ = at - 1;  // keys after it at the same tick go in at the next look
          return done(true);
        } else {
          Deliver(at);
          pressedThrough_ = at;
          earliest = at;
          continue;
        }
      }
    }
    if (deadline != kNever && nowTick >= deadline) {
      gameTick_ = std::max(gameTick_.load(), deadline);
      pressedThrough_ = gameTick_.load();
      return done(false);
    }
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
  published_.frame = *framebuffer;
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
  Look();
  return keys_.Pop();
}

void SdlPlatform::ClearKeys() {
  std::lock_guard lock(mutex_);
  Look();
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
  {
    std::lock_guard lock(logMutex_);
    if (event.kind == GameEvent::Kind::Exit) {
      LogExit(int(event.number));
      return;
    }
    const Tick tick = Now();
    log_.Add(tick, FormatGameEvent(tick, event));
  }
  // The headless machine presses the keys due when a pause or a line read begins.
  if (event.kind == GameEvent::Kind::Pause || event.kind == GameEvent::Kind::Input) {
    std::lock_guard lock(mutex_);
    Look();
  }
}

// ---- The window's side ----

void SdlPlatform::Serve() {
  for (;;) {
    const Clock::time_point now = Clock::now();
    bool pictureWaits = false;
    {
      std::lock_guard lock(mutex_);
      if (gameOver_) return;
      // A new picture is taken only when it is to be shown, so the one held is the one on the
      // screen (which a screenshot saves).
      if (fresh_) {
        if (!firstFrame_ || now - lastShown_ >= frameInterval_) {
          std::swap(shown_, published_);
          fresh_ = false;
          havePicture_ = true;
          newPicture_ = true;
        } else {
          pictureWaits = true;
        }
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
    if (stopping_ && (timeout < 0 || timeout > 10)) timeout = 10;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout) == 1) {
      Handle(event);
      while (SDL_PollEvent(&event) == 1) Handle(event);
    }
    EndOfEvents();
  }
}

int SdlPlatform::FilterEvent(void* self, SDL_Event* event) {
  auto* platform = static_cast<SdlPlatform*>(self);
  switch (event->type) {
    case SDL_KEYDOWN:
      platform->HandleKeyDown(event->key);
      return 0;
    case SDL_KEYUP:
      platform->HandleKeyUp(event->key);
      return 0;
    case SDL_TEXTINPUT:
      platform->HandleText(event->text);
      return 0;
    case SDL_WINDOWEVENT:
      // Focus moving away and back (Alt+Tab taken by the desktop) releases the keys it held.
      if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST || event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        platform->loneModifier_.reset();
        platform->loneReleased_.reset();
      }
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

void SdlPlatform::HandleKeyDown(const SDL_KeyboardEvent& key) {
  if (textExpected_) SettleKeyDown();
  chord_ = false;
  const SDL_Keycode sym = key.keysym.sym;
  const Uint16 mod = key.keysym.mod;
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool first = key.repeat == 0;
  switch (sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      loneModifier_.reset();
      if (first) Press(KeyPress{KeyKind::Shift});
      return;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      // Ctrl or Alt counts only when it comes up again with no other key between: a chord, the
      // window's keys and the desktop's (Alt+Tab) never reach the game.
      if (first) {
        if ((mod & (KMOD_ALT | KMOD_GUI)) == 0) loneModifier_ = KeyKind::Ctrl;
        else loneModifier_.reset();
      }
      return;
    case SDLK_LALT:
    case SDLK_RALT:
      if (first) {
        if ((mod & (KMOD_CTRL | KMOD_GUI)) == 0) loneModifier_ = KeyKind::Alt;
        else loneModifier_.reset();
      }
      return;
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
      loneModifier_.reset();  // the desktop's, and the composing AltGr of some layouts
      return;
    default:
      break;
  }
  loneModifier_.reset();
  const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER || sym == SDLK_RETURN2;
  // The window's own keys.
  if ((enter && alt) || sym == SDLK_F11) {
    if (first) {
      fullscreenWanted_ = !fullscreenWanted_;
      ExpectEndOfEvents();
    }
    return;
  }
  if ((sym == SDLK_F5 && ctrl) || sym == SDLK_PRINTSCREEN) {
    // The frame on the screen now, not one that may follow before the file is written.
    if (first && havePicture_ && screenshots_.size() < 4) {
      screenshots_.push_back(shown_.frame);
      ExpectEndOfEvents();
    }
    return;
  }
  if (ctrl && !alt && (sym == SDLK_c || sym == SDLK_PAUSE || sym == SDLK_CANCEL)) {
    Press(KeyPress{KeyKind::CtrlC});  // Ctrl+Break did the same on the PC
    return;
  }
  // With Ctrl, left Alt or the desktop's key held the key is part of a chord. Right Alt alone is
  // the AltGr of many layouts, which composes characters.
  if (ctrl || (mod & (KMOD_LALT | KMOD_GUI)) != 0) {
    chord_ = true;
    return;
  }
  // Every other press goes to the game, and held keys repeat, as the PC's keyboard did.
  if (enter) {
    Press(KeyPress{KeyKind::Enter});
  } else if (sym == SDLK_BACKSPACE) {
    Press(KeyPress{KeyKind::Backspace});
  } else if (sym == SDLK_ESCAPE) {
    Press(KeyPress{KeyKind::Escape});
  } else if (GivesText(sym)) {
    // Its character comes in the text event that follows; a key that gives none after all (a
    // dead key, the keypad without Num Lock) still counts as a press, at the next event.
    textExpected_ = true;
    ExpectEndOfEvents();
  } else {
    Press(KeyPress{KeyKind::Shift});  // a function or arrow key: it types nothing, as Shift
  }
}

void SdlPlatform::HandleKeyUp(const SDL_KeyboardEvent& key) {
  if (textExpected_) SettleKeyDown();
  const SDL_Keycode sym = key.keysym.sym;
  std::optional<KeyKind> kind;
  if (sym == SDLK_LCTRL || sym == SDLK_RCTRL) kind = KeyKind::Ctrl;
  if (sym == SDLK_LALT || sym == SDLK_RALT) kind = KeyKind::Alt;
  if (!kind) return;
  if (loneModifier_ == kind) {
    // A lost focus among the same events means the desktop took a chord and SDL let the key go.
    loneReleased_ = kind;
    ExpectEndOfEvents();
  }
  loneModifier_.reset();
}

void SdlPlatform::HandleText(const SDL_TextInputEvent& text) {
  const bool expected = textExpected_;
  textExpected_ = false;
  if (chord_) return;
  const std::vector<unsigned char> characters = PrintableLatin1(text.text);
  if (characters.empty()) {
    if (expected) Press(KeyPress{KeyKind::Shift});
    return;
  }
  for (unsigned char character : characters) Press(KeyPress{KeyKind::Character, character});
}

void SdlPlatform::SettleKeyDown() {
  textExpected_ = false;
  Press(KeyPress{KeyKind::Shift});
}

void SdlPlatform::ExpectEndOfEvents() {
  if (endExpected_) return;
  endExpected_ = true;
  WakeWindow();
}

void SdlPlatform::EndOfEvents() {
  endExpected_ = false;
  if (textExpected_) SettleKeyDown();
  if (loneReleased_) {
    Press(KeyPress{*loneReleased_});
    loneReleased_.reset();
  }
  if (fullscreenWanted_) {
    fullscreenWanted_ = false;
    screen_.ToggleFullscreen();
  }
  for (const Framebuffer& frame : screenshots_) SaveScreenshot(frame);
  screenshots_.clear();
}

void SdlPlatform::Press(KeyPress key) {
  const Clock::time_point now = Clock::now();
  lastKey_ = now;
  {
    std::lock_guard lock(mutex_);
    // The last place is kept for a key that will find the buffer full and ring.
    const bool room = inbox_.size() + 1 < kInboxCapacity || (inbox_.size() < kInboxCapacity && !key.IsModifier());
    if (!room) return;
    inbox_.push_back({key, now});
  }
  changed_.notify_all();
}

TextCursor SdlPlatform::Cursor(Clock::time_point now) const {
  if (!havePicture_) return {};
  return ShowTextCursor(shown_.frame, now - std::max(shown_.lineStart, lastKey_));
}

std::optional<SdlPlatform::Clock::time_point> SdlPlatform::NextShowing(Clock::time_point now) const {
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
