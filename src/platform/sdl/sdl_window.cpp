// The window side: SDL's events and the screen on the program's main thread, the keys as SDL pumps
// them or from X11Keyboard's thread, and the latest picture the game handed over.
#include "platform/sdl/sdl_window.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "platform/realtime/realtime.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_speaker.h"
#include "platform/sdl/wayland_seat.h"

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

// A session bus: the one libdbus finds without DBUS_SESSION_BUS_ADDRESS, in the runtime folder.
bool SessionBusSocket() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  std::error_code ignored;
  return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ignored);
}

// An environment variable set for a while, then as it was.
class EnvironmentFor {
 public:
  EnvironmentFor(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    setenv(name, value, 1);
  }
  ~EnvironmentFor() {
    if (before_) setenv(name_, before_->c_str(), 1);
    else unsetenv(name_);
  }
  EnvironmentFor(const EnvironmentFor&) = delete;
  EnvironmentFor& operator=(const EnvironmentFor&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// The one window for Xlib's handler, which gets no context of its own.
std::atomic<SdlWindow*> watchedWindow{nullptr};

}  // namespace

SdlWindow::Library::Library(bool sdlKeyEvents) {
  // Asking SDL without a display in sight only brings other libraries' complaints; a console
  // (KMSDRM) is still reachable by naming the driver in SDL_VIDEODRIVER.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
    throw WindowUnavailable("no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  if (std::string error; !LoadSdl(&error)) throw WindowUnavailable(error);
  // Signals are the program's (StopSignals): SDL's own handlers would turn them into a close.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only the display the environment names is tried: a failed one is then named, and the others'
  // libraries do not add complaints of their own.
  const bool x11 = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
  const bool wayland = std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY");
  if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
  // SDL's wayland driver crashes on a compositor that offers no seat: X11 instead, if there.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((asked ? std::string_view(asked) == "wayland" : wayland && !x11) && WaylandOffersSeat() == false) {
    const std::string name = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "wayland-0";
    if (!x11) throw WindowUnavailable("the Wayland display " + name + " offers no seat (no keyboard) to play with");
    std::fprintf(stderr, "guess-game: the Wayland display %s offers no seat (no keyboard); using the X display %s\n",
                 name.c_str(), std::getenv("DISPLAY"));
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  }
  // SDL asks the session bus for an input method; where there is none, libdbus would start one
  // (dbus-launch) before the window opens. Nothing of the game's needs the bus.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !SessionBusSocket()) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  {
    // SDL's X11 start reads the locale's whole Compose table for its text input, most of its start-up.
    // X11Keyboard reads the keys on its own connection without it, so SDL gets an empty one then.
    const char* hinted = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool x11Keys = !sdlKeyEvents && hinted && std::string_view(hinted) == "x11";
    std::optional<EnvironmentFor> noCompose;
    if (x11Keys) noCompose.emplace("XCOMPOSEFILE", "/dev/null");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      throw WindowUnavailable("cannot open " + DisplayName() + " (" + SDL_GetError() + ")");
  }
  // Without a display SDL falls back on drivers that show nothing; only take them when asked for.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !std::getenv("SDL_VIDEODRIVER")) {
    SDL_Quit();
    throw WindowUnavailable("cannot open " + DisplayName() + " (SDL found only its " + driver + " driver)");
  }
}

SdlWindow::Library::~Library() {
  // SDL_Quit would wait for an audio device the speaker had to leave behind.
  if (SdlSpeaker::DeviceAbandoned()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return;
  }
  SDL_Quit();
}

// The early window where SDL would take X11 and draw into the window's own image: SDL's X11 driver
// then starts the same on the window it is handed. GUESS_EARLY_WINDOW=0 opens SDL's own instead.
std::unique_ptr<EarlyWindow> OpenEarlyWindow(const SdlScreen::Options& options, bool sdlKeyEvents) {
  const char* early = std::getenv("GUESS_EARLY_WINDOW");
  if ((early && std::string_view(early) == "0") || sdlKeyEvents || options.fullscreen) return nullptr;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (driver && *driver ? std::string_view(driver) != "x11" : wayland && *wayland) return nullptr;
  return EarlyWindow::Open(EarlyWindow::Options{.title = options.title, .scale = options.scale, .scaling = options.scaling,
                                                .aspect = options.aspect, .maxTexture = SdlScreen::kSoftwareLimit});
}

Clock::rep FrameInterval(double hz) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz)).count();
}

SdlWindow::SdlWindow(const SdlScreen::Options& options, std::string screenshotDir, PictureHandOver& handOver,
                     bool sdlKeyEvents)
    : early_(OpenEarlyWindow(options, sdlKeyEvents)),
      title_(options.title),
      screenshotDir_(std::move(screenshotDir)),
      screenOptions_(options),
      handOver_(handOver),
      frameInterval_(FrameInterval(60.0)),
      windowKeys_(WindowKeys::Actions{
          .press = [this](KeyPress key) { Pressed(key); },
          .toggleFullscreen = [this] { ++fullscreenToggles_; Wake(); },
          .screenshot = [this] { ++screenshotsWanted_; Wake(); },
          .quit = [this] { events_.close(); }}) {
  if (!early_) StartSdl(sdlKeyEvents);
}

void SdlWindow::StartSdl(bool sdlKeyEvents) {
  library_.emplace(sdlKeyEvents);
  SdlScreen::Options options = screenOptions_;
  if (early_) options.foreignWindow = early_->window();
  screen_.emplace(options);
  frameInterval_ = FrameInterval(screen_->refreshHz());
  wakeEvent_ = RegisterWakeEvent();
  sdlUp_.store(true, std::memory_order_release);
}

void SdlWindow::TakeSdlEvents() {
  SDL_SetEventFilter(&SdlWindow::FilterEvent, this);
  SDL_StartTextInput();
  WatchDisplayConnection();
}

SdlWindow::~SdlWindow() { StopKeys(); }

void SdlWindow::Start(Events events, bool sdlKeyEvents) {
  events_ = std::move(events);
  auto roundEnded = [this] {
    if (keyInRound_.exchange(false)) Wake();  // the cursor shows steadily after a key
  };
  if (early_) {
    // Xlib's handler from the start: the early window is on the same server.
    watchedWindow = this;
    SetLostConnectionHandler(&SdlWindow::LostDisplay);
    x11Keys_ = std::make_unique<X11Keyboard>(early_->display(), early_->window(), early_->deleteAtom(), windowKeys_,
                                             roundEnded, [this] { events_.close(); });
  } else {
    TakeSdlEvents();
    if (!sdlKeyEvents) x11Keys_ = std::make_unique<X11Keyboard>(screen_->window(), windowKeys_, roundEnded);
  }
  if (x11Keys_ && !x11Keys_->active()) x11Keys_.reset();
}

void SdlWindow::StopKeys() {
  x11Keys_.reset();
  if (sdlUp_) SDL_SetEventFilter(nullptr, nullptr);
  SdlWindow* self = this;
  watchedWindow.compare_exchange_strong(self, nullptr);
}

void SdlWindow::Wake() {
  if (!sdlUp_.load(std::memory_order_acquire)) {
    {
      std::lock_guard lock(earlyMutex_);
      earlyWoken_ = true;
    }
    earlyWake_.notify_one();
    return;
  }
  SDL_Event event{};
  event.type = wakeEvent_;
  SDL_PushEvent(&event);
}

void SdlWindow::SayWaitsForTheEnd(bool waiting) {
  waitsForTheEnd_ = waiting;
  Wake();
}

void SdlWindow::TakePicture() {
  CopyRows(handOver_.frame, handOver_.changed, shown_);
  lineStart_ = handOver_.lineStart;
  handOver_.changed.reset();
  handOver_.showing = Showing::Taken;
}

void SdlWindow::Step(Showing from, Showing to) { handOver_.showing.compare_exchange_strong(from, to); }

// The window holds a picture of the game's once it took the first; it goes up at once.
bool SdlWindow::HasPicture() const { return firstFrame_ || handOver_.showing.load() == Showing::Taken; }

bool SdlWindow::ServeEarly(const std::function<bool()>& stopping) {
  for (;;) {
    {
      std::lock_guard lock(handOver_.mutex);
      if (handOver_.gameOver) return false;
      if (handOver_.showing.load() == Showing::Handed) {
        TakePicture();
        break;
      }
    }
    std::unique_lock lock(earlyMutex_);
    earlyWake_.wait_for(lock, std::chrono::milliseconds(stopping() ? 10 : 100), [this] { return earlyWoken_; });
    earlyWoken_ = false;
  }
  const Clock::time_point now = Clock::now();
  const std::optional<CursorBar> cursor = Cursor(now).bar;
  early_->Show(shown_, cursor);
  firstFrame_ = Clock::now();
  lastShown_ = lastPicture_ = now;
  shownCursor_ = cursor;
  Step(Showing::Taken, Showing::Shown);
  // The connection is the keys' from here.
  if (x11Keys_) x11Keys_->Begin();
  StartSdl(false);
  TakeSdlEvents();
  if (events_.shown) events_.shown();
  return true;
}

void SdlWindow::Serve(const std::function<bool()>& stopping) {
  if (!sdlUp_ && !ServeEarly(stopping)) return;
  for (;;) {
    ServeWindowKeys();
    lastKey_ = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(lastKeyNanos_.load())));
    const Clock::time_point now = Clock::now();
    bool pictureWaits = false;
    {
      std::lock_guard lock(handOver_.mutex);
      if (handOver_.gameOver) return;
      // A new picture is taken only when it is to be shown, so the one held is the one on the
      // screen (which a screenshot saves).
      if (handOver_.showing.load() == Showing::Handed) {
        if (!firstFrame_ || now - lastPicture_ >= frameInterval()) TakePicture();
        else pictureWaits = true;
      }
    }
    ShowIfDue(now);
    std::optional<Clock::time_point> next = NextShowing(now);
    if (pictureWaits) next = std::min(next.value_or(Clock::time_point::max()), lastPicture_ + frameInterval());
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

int SdlWindow::FilterEvent(void* self, SDL_Event* event) {
  auto* window = static_cast<SdlWindow*>(self);
  switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      // Only without X11Keyboard, and on this thread: SDL pumps its events here.
      window->FilterKey(*event);
      return 0;
    case SDL_WINDOWEVENT:
      if (!window->x11Keys_ &&
          (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST || event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED))
        window->windowKeys_.FocusChanged();  // SDL lets the keys go when the desktop takes a chord
      return 1;
    case SDL_QUIT:
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      return 1;
    default:
      // Mouse, touch, text editing, devices: nothing the window serves, so nothing to queue.
      return event->type == window->wakeEvent_ ? 1 : 0;
  }
}

void SdlWindow::FilterKey(const SDL_Event& event) {
  if (event.type == SDL_TEXTINPUT) {
    windowKeys_.Text(PrintableLatin1(event.text.text));
    return;
  }
  ToWindowKeyEvent(event.key).SendTo(windowKeys_);
  ExpectEndOfEvents();  // a key's character, or a lone Ctrl or Alt, waits for the round's end
}

void SdlWindow::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      events_.close();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          events_.close();
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          Seen(true, hidden_);
          break;
        case SDL_WINDOWEVENT_HIDDEN:
          Seen(minimised_, true);
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          if (event.window.event == SDL_WINDOWEVENT_SHOWN) Seen(minimised_, false);
          if (event.window.event == SDL_WINDOWEVENT_MAXIMIZED || event.window.event == SDL_WINDOWEVENT_RESTORED)
            Seen(false, hidden_);
          // A window being drawn is in sight, whatever a window manager forgot to say.
          if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Seen(false, false);
          Step(Showing::Shown, Showing::Lost);
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      screen_->DropTextures();
      Step(Showing::Shown, Showing::Lost);
      break;
    default:
      break;
  }
}

void SdlWindow::Seen(bool minimised, bool hidden) {
  const bool before = minimised_ || hidden_;
  minimised_ = minimised;
  hidden_ = hidden;
  if (before != (minimised || hidden) && events_.held) events_.held(minimised || hidden);
}

void SdlWindow::ExpectEndOfEvents() {
  if (endExpected_) return;
  endExpected_ = true;
  Wake();
}

void SdlWindow::ServeWindowKeys() {
  if (const bool end = waitsForTheEnd_.load(); end != titleSaysEnd_) {
    titleSaysEnd_ = end;
    SDL_SetWindowTitle(screen_->window(), (end ? title_ + kPressAKeyToEnd : title_).c_str());
  }
  // Only the round's net toggle: each one waits on the window system (a tenth of a second without a
  // window manager), so a flood of them must not hold up the close, a signal or the picture.
  if (fullscreenToggles_.exchange(0) % 2 != 0) screen_->ToggleFullscreen();
  // The frame on the screen when the keys were pressed: a newer one is taken only after this.
  const int wanted = screenshotsWanted_.exchange(0);
  for (int n = 0; n < std::min(wanted, 4); ++n) {
    if (HasPicture()) SaveScreenshot(shown_);
    else std::fprintf(stderr, "guess-game: no screen to save yet\n");
  }
}

void SdlWindow::Pressed(KeyPress key) {
  const Clock::time_point now = Clock::now();
  lastKeyNanos_ = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  keyInRound_ = true;
  events_.press(key, now);
}

TextCursor SdlWindow::Cursor(Clock::time_point now) const {
  if (!HasPicture()) return {};
  return ShowTextCursor(shown_, now - std::max(lineStart_, lastKey_));
}

std::optional<Clock::time_point> SdlWindow::ShowingDue(Clock::time_point now, const std::optional<CursorBar>& cursor) const {
  const Showing showing = handOver_.showing.load();
  if (showing == Showing::Taken && !firstFrame_) return now;  // the game's first picture: at once
  if (showing == Showing::Taken || showing == Showing::Lost) return lastPicture_ + frameInterval();
  // A newer picture waits for its frame: the cursor goes up with it.
  if (showing == Showing::Handed || cursor == shownCursor_) return std::nullopt;
  // The cursor alone: after a key, a little later, so that the key's echo goes out with it; and
  // it never holds up the picture that follows.
  return std::max(lastShown_ + frameInterval(), lastKey_ + kEchoWait);
}

std::optional<Clock::time_point> SdlWindow::NextShowing(Clock::time_point now) const {
  if (!HasPicture()) return std::nullopt;  // the first picture wakes the window
  const TextCursor cursor = Cursor(now);
  std::optional<Clock::time_point> next = ShowingDue(now, cursor.bar);
  if (cursor.nextChange) {
    const Clock::time_point blink =
        std::max(lineStart_, lastKey_) + std::chrono::duration_cast<Clock::duration>(*cursor.nextChange);
    next = next ? std::min(*next, blink) : blink;
  }
  return next;
}

void SdlWindow::ShowIfDue(Clock::time_point now) {
  if (!HasPicture()) return;  // nothing goes up before the game's first picture
  const std::optional<CursorBar> cursor = Cursor(now).bar;
  const Showing showing = handOver_.showing.load();
  const std::optional<Clock::time_point> due = ShowingDue(now, cursor);
  if (!due || *due > now) return;
  screen_->Present(&shown_, cursor);
  if (!firstFrame_) {
    firstFrame_ = Clock::now();
    if (events_.shown) events_.shown();
  }
  lastShown_ = now;
  shownCursor_ = cursor;
  if (showing == Showing::Taken || showing == Showing::Lost) {
    lastPicture_ = now;
    Step(showing, Showing::Shown);
  }
}

void SdlWindow::SaveScreenshot(const Framebuffer& frame) {
  const std::time_t wall = std::time(nullptr);
  std::tm local{};
  localtime_r(&wall, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::error_code ignored;
  const std::filesystem::path folder = screenshotDir_.empty() ? PicturesFolder() : std::filesystem::path(screenshotDir_);
  auto named = [&](int n) {
    const std::string name = std::string("guess-game-") + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
    return std::filesystem::absolute(folder / name, ignored).lexically_normal();
  };
  std::filesystem::path path = named(1);
  for (int n = 2; std::filesystem::exists(path, ignored); ++n) path = named(n);
  std::string error;
  if (screen_->SaveScreenshot(path.string(), frame, &error))
    std::fprintf(stderr, "guess-game: screenshot saved to %s\n", path.c_str());
  else
    std::fprintf(stderr, "guess-game: cannot save the screenshot: %s\n", error.c_str());
}

// ---- The X connection ----

void SdlWindow::WatchDisplayConnection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string_view(driver) != "x11") return;
  // One handler for the process: SDL's connection and X11Keyboard's share the one Xlib.
  watchedWindow = this;
  SetLostConnectionHandler(&SdlWindow::LostDisplay);
}

// Only ever installed for X11.
static std::string LostDisplayMessage() {
  const char* display = std::getenv("DISPLAY");
  return std::string("guess-game: lost the connection to the X display ") + (display ? display : "") + "\n";
}

int SdlWindow::LostDisplay(void*) {
  if (SdlWindow* window = watchedWindow.load()) window->EndForLostDisplay();
  std::fputs(LostDisplayMessage().c_str(), stderr);
  std::_Exit(1);
}

void SdlWindow::EndForLostDisplay() {
  static std::atomic<bool> ending{false};
  // Another thread that meets the dead connection waits for this one to end the program.
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  events_.lost();
  std::fputs(LostDisplayMessage().c_str(), stderr);
  std::_Exit(1);
}

}  // namespace guess::sdl
