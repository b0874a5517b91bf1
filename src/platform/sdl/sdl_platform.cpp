// The window backend's clock, event handling and waiting. Everything but the audio callback runs on
// the game's thread: the framebuffer is only read while the game waits, so no locking is needed.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

namespace guess::sdl {
namespace {

// The PC's text cursor blinks about twice a second; it shows steadily for a moment after each key.
constexpr auto kBlinkHalfPeriod = std::chrono::milliseconds(267);
constexpr int kCursorScanLines = 2;
// The keyboard controller's own beep for a key that finds the type-ahead buffer full.
constexpr Tick kFullBufferBellTicks = 291;
constexpr int kFullBufferBellHz = 900;

}  // namespace

SdlPlatform::Library::Library() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw WindowUnavailable(std::string("no display to open the window on (") + SDL_GetError() + ")");
}

SdlPlatform::Library::~Library() { SDL_Quit(); }

SdlPlatform::SdlPlatform(const Options& options)
    : screen_(options.title, options.fullscreen),
      start_(Clock::now()),
      speaker_(start_, options.audioTracePath),
      frameInterval_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / screen_.refreshHz()))) {
  if (!speaker_.playing()) std::fprintf(stderr, "guess-game: %s; playing without sound\n", speaker_.failure().c_str());
  SDL_StartTextInput();
}

SdlPlatform::~SdlPlatform() = default;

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

std::int64_t SdlPlatform::TimeOfDayHundredths() {
  const auto now = std::chrono::system_clock::now();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
  std::tm local{};
  localtime_r(&whole, &local);
  const auto hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count() / 10;
  return ((std::int64_t(local.tm_hour) * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 100 + hundredths;
}

bool SdlPlatform::WaitUntil(Tick deadline, bool wakeOnPress) {
  pressedDuringWait_ = false;
  for (;;) {
    DrainEvents();
    const Clock::time_point now = Clock::now();
    PresentIfDue(now);
    if (wakeOnPress && pressedDuringWait_) return true;
    if (deadline != kNever && TickAt(now) >= deadline) return false;
    Clock::time_point wake = deadline == kNever ? Clock::time_point::max() : MomentOfTick(deadline);
    if (const auto showing = NextShowing(now)) wake = std::min(wake, *showing);
    SleepUntil(wake);
  }
}

void SdlPlatform::SleepUntil(Clock::time_point wake) {
  const Clock::time_point now = Clock::now();
  if (wake <= now) return;
  const auto left = wake - now;
  if (left < std::chrono::milliseconds(1)) {
    // SDL counts whole milliseconds; the last fraction is slept without watching for events.
    std::this_thread::sleep_until(wake);
    return;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, int(std::min<std::int64_t>(ms, INT_MAX))) == 1) Handle(event);
}

void SdlPlatform::DrainEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) Handle(event);
}

void SdlPlatform::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      throw PlatformExit{0, ""};
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw PlatformExit{0, ""};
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
      for (unsigned char character : PrintableLatin1(event.text.text)) Press({KeyKind::Character, character});
      pressedDuringWait_ = true;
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
  // Every other press ends a pause; held keys repeat, as the PC's keyboard did. Keys that carry a
  // character reach the buffer through SDL_TEXTINPUT, which follows this event.
  pressedDuringWait_ = true;
  if (enter) {
    Press({KeyKind::Enter});
  } else if (sym == SDLK_BACKSPACE) {
    Press({KeyKind::Backspace});
  } else if (sym == SDLK_ESCAPE) {
    Press({KeyKind::Escape});
  } else if (ctrl && !alt && (sym == SDLK_c || sym == SDLK_PAUSE || sym == SDLK_CANCEL)) {
    Press({KeyKind::CtrlC});  // Ctrl+Break did the same on the PC
  }
}

void SdlPlatform::Press(KeyPress key) {
  if (key.IsModifier()) return;
  if (readingLine_) blinkStart_ = Clock::now();
  if (keys_.Push(key)) return;
  const Tick now = Now();
  if (now < fullBellEnd_) return;  // one beep at a time, however fast the key repeats
  fullBellEnd_ = now + kFullBufferBellTicks;
  speaker_.AddTone(now, kFullBufferBellTicks, kFullBufferBellHz);
}

std::optional<KeyPress> SdlPlatform::TakeKey() { return keys_.Pop(); }

void SdlPlatform::ClearKeys() { keys_.Clear(); }

void SdlPlatform::PlayTones(Tick start, std::span<const Tone> tones) { speaker_.Add(start, tones); }

void SdlPlatform::SoundBell(Tick start, Tick ticks, int hz) { speaker_.AddTone(start, ticks, hz); }

void SdlPlatform::Note(const GameEvent& event) {
  switch (event.kind) {
    case GameEvent::Kind::Input:
      readingLine_ = true;
      lineRow_ = event.row;
      lineColumn_ = event.column;
      blinkStart_ = Clock::now();
      break;
    case GameEvent::Kind::Line:
    case GameEvent::Kind::Ending:
    case GameEvent::Kind::Exit:
      readingLine_ = false;
      break;
    default:
      break;
  }
}

std::optional<CursorBar> SdlPlatform::Cursor(Clock::time_point now) const {
  const Framebuffer* framebuffer = this->framebuffer();
  if (!readingLine_ || !framebuffer) return std::nullopt;
  if (((now - blinkStart_) / kBlinkHalfPeriod) % 2 != 0) return std::nullopt;
  constexpr int kRows = 25;
  constexpr int kCellWidth = 8;
  const int columns = framebuffer->width / kCellWidth;
  const int cellHeight = framebuffer->height / kRows;
  // The display keeps the cursor as typing moves it; until it does, the line's start will do.
  int row = framebuffer->cursorRow > 0 ? framebuffer->cursorRow : lineRow_;
  int column = framebuffer->cursorColumn > 0 ? framebuffer->cursorColumn : lineColumn_;
  if (column > columns) {  // a full row: the next character goes to the next one
    if (row < kRows) {
      ++row;
      column = 1;
    } else {
      column = columns;
    }
  }
  row = std::clamp(row, 1, kRows);
  column = std::clamp(column, 1, std::max(columns, 1));
  const int highest = framebuffer->mode == 1 ? 3 : 15;
  const int colour = framebuffer->cursorColour >= 0 ? framebuffer->cursorColour : highest;
  return CursorBar{{(column - 1) * kCellWidth, row * cellHeight - kCursorScanLines, kCellWidth, kCursorScanLines},
                   framebuffer->palette[std::size_t(colour & 15)]};
}

std::optional<SdlPlatform::Clock::time_point> SdlPlatform::NextShowing(Clock::time_point now) const {
  std::optional<Clock::time_point> next;
  const Framebuffer* framebuffer = this->framebuffer();
  if (!framebuffer) return next;
  const bool changed = mustShow_ || screenshotWanted_ || framebuffer != shownFramebuffer_ ||
                       framebuffer->version != shownVersion_ || Cursor(now) != shownCursor_;
  if (changed) next = lastShown_ + frameInterval_;
  if (readingLine_) {
    const auto phases = (now - blinkStart_) / kBlinkHalfPeriod + 1;
    const Clock::time_point blink = blinkStart_ + phases * kBlinkHalfPeriod;
    next = next ? std::min(*next, blink) : blink;
  }
  return next;
}

void SdlPlatform::PresentIfDue(Clock::time_point now) {
  const Framebuffer* framebuffer = this->framebuffer();
  if (!framebuffer) return;
  const std::optional<CursorBar> cursor = Cursor(now);
  const bool changed = mustShow_ || framebuffer != shownFramebuffer_ || framebuffer->version != shownVersion_ ||
                       cursor != shownCursor_;
  if (screenshotWanted_) {
    screenshotWanted_ = false;
    SaveScreenshot();
  } else if (!changed || now - lastShown_ < frameInterval_) {
    return;
  } else {
    screen_.Present(*framebuffer, cursor);
  }
  lastShown_ = now;
  shownFramebuffer_ = framebuffer;
  shownVersion_ = framebuffer->version;
  shownCursor_ = cursor;
  mustShow_ = false;
}

void SdlPlatform::SaveScreenshot() {
  const Framebuffer* framebuffer = this->framebuffer();
  if (!framebuffer) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::error_code ignored;
  std::filesystem::path path = std::filesystem::absolute(std::string("guess-game-") + stamp + ".png", ignored);
  for (int n = 2; std::filesystem::exists(path, ignored); ++n)
    path = std::filesystem::absolute(std::string("guess-game-") + stamp + "-" + std::to_string(n) + ".png", ignored);
  std::string error;
  const std::string name = path.string();
  if (screen_.Present(*framebuffer, Cursor(Clock::now()), &name, &error))
    std::fprintf(stderr, "guess-game: screenshot saved to %s\n", name.c_str());
  else
    std::fprintf(stderr, "guess-game: cannot save the screenshot: %s\n", error.c_str());
}

}  // namespace guess::sdl
