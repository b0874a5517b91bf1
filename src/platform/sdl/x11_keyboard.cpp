/*
 * Moves a window's key events onto an X connection read by a thread of its own, and turns them
 * into WindowKeys calls. One constructor opens a second connection and starts the thread at once;
 * the other borrows a connection and waits for Begin. The thread drains Xlib's queue, reports the
 * end of the round, then sleeps until the server or the destructor wakes it. From then on the
 * display and the set of held keycodes are used by that thread alone, until the destructor has
 * joined it.
 */
#include "platform/sdl/x11_keyboard.h"


#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <vector>

namespace guess::sdl {
namespace {

constexpr long kKeyMasks = KeyPressMask | KeyReleaseMask;

// Both cases of C and Q are listed because Shift or Caps Lock changes the keysym. Named keys win
// over givesText, which only parts the remaining keys into Typing and Other.
WindowKey Classify(KeySym sym, bool givesText) {
  switch (sym) {
    case XK_Shift_L: case XK_Shift_R: return WindowKey::Shift;
    case XK_Control_L: case XK_Control_R: return WindowKey::Ctrl;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return WindowKey::Alt;
    case XK_ISO_Level3_Shift: case XK_Mode_switch: case XK_ISO_Level5_Shift: return WindowKey::AltGr;
    case XK_Super_L: case XK_Super_R: case XK_Hyper_L: case XK_Hyper_R: return WindowKey::Super;
    case XK_Return: case XK_KP_Enter: return WindowKey::Enter;
    case XK_BackSpace: return WindowKey::Backspace;
    case XK_Escape: return WindowKey::Escape;
    case XK_c: case XK_C: return WindowKey::C;
    case XK_q: case XK_Q: return WindowKey::Q;
    case XK_Pause: case XK_Break: case XK_Cancel: return WindowKey::Break;
    case XK_F5: return WindowKey::F5;
    case XK_F11: return WindowKey::F11;
    case XK_Print: return WindowKey::PrintScreen;
    default: return givesText ? WindowKey::Typing : WindowKey::Other;
  }
}

}  // namespace

void SetLostConnectionHandler(int (*handler)(void* display)) {
  XSetIOErrorHandler(reinterpret_cast<XIOErrorHandler>(handler));
}

// Each early return leaves display_ null, which is how active() reports that SDL still has the
// keys.
X11Keyboard::X11Keyboard(SDL_Window* window, WindowKeys& keys, std::function<void()> roundEnded)
    : keys_(keys), roundEnded_(std::move(roundEnded)) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || loaded::SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* sdlDisplay = info.info.x11.display;
  const Window xWindow = info.info.x11.window;
  Display* display = XOpenDisplay(DisplayString(sdlDisplay));
  if (!display) return;
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) {
    XCloseDisplay(display);
    return;
  }
  // Held keys repeat as presses alone, without a release between.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  XSelectInput(display, xWindow, kKeyMasks | FocusChangeMask);
  XFlush(display);
  // SDL keeps every other event of its window; only the keys move here.
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(sdlDisplay, xWindow, &attributes)) {
    // XSelectInput replaces this connection's whole mask for the window, so SDL's current mask is
    // read first and only the key bits are taken out.
    XSelectInput(sdlDisplay, xWindow, attributes.your_event_mask & ~kKeyMasks);
    XFlush(sdlDisplay);
  }
  // Set before the thread starts, as Read takes the connection from here.
  display_ = display;
  reader_ = std::thread([this] { Read(); });
}

// Sends nothing to the server, so the caller may go on using the connection until Begin. Without
// an eventfd display_ stays null and Begin does nothing.
X11Keyboard::X11Keyboard(void* display, unsigned long window, unsigned long deleteAtom, WindowKeys& keys,
                         std::function<void()> roundEnded, std::function<void()> closed)
    : keys_(keys), roundEnded_(std::move(roundEnded)), closed_(std::move(closed)), ownsDisplay_(false),
      window_(window), deleteAtom_(deleteAtom) {
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (stopFd_ >= 0) display_ = display;
}

void X11Keyboard::Begin() {
  if (!display_ || reader_.joinable()) return;
  auto* display = static_cast<Display*>(display_);
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  // SDL takes the window's other events on its own connection.
  XSelectInput(display, window_, kKeyMasks | FocusChangeMask);
  XFlush(display);
  reader_ = std::thread([this] { Read(); });
}

// The eventfd wakes the thread from its endless poll. The join must come before the closes, since
// Read uses both the descriptor and the display until it returns.
X11Keyboard::~X11Keyboard() {
  if (stopFd_ >= 0 && reader_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
    reader_.join();
  }
  if (stopFd_ >= 0) close(stopFd_);
  if (display_ && ownsDisplay_) XCloseDisplay(static_cast<Display*>(display_));
}

// The queue is emptied before each poll because events Xlib has already read no longer make the
// socket readable; sleeping first could leave them waiting.
void X11Keyboard::Read() {
  Display* display = static_cast<Display*>(display_);
  std::array<pollfd, 2> fds{pollfd{ConnectionNumber(display), POLLIN, 0}, pollfd{stopFd_, POLLIN, 0}};
  for (;;) {
    // XPending reads what the server sent; a dead connection ends the program in Xlib's handler.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      Handle(&event);
    }
    // Runs after an empty round too, such as the first one when no event has come yet.
    keys_.EndOfEvents();
    roundEnded_();
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
  }
}

void X11Keyboard::Handle(void* raw) {
  XEvent& event = *static_cast<XEvent*>(raw);
  switch (event.type) {
    case KeyPress: {
      char buffer[16];
      KeySym sym = NoSymbol;
      const int length = XLookupString(&event.xkey, buffer, sizeof buffer, &sym, nullptr);
      // XLookupString gives Latin-1, as the PC's keyboard did; controls are not characters.
      std::vector<unsigned char> characters;
      for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(buffer[i]);
        if ((c >= 0x20 && c <= 0x7E) || c >= 0xA0) characters.push_back(c);
      }
      const WindowKey key = Classify(sym, !characters.empty());
      const unsigned keycode = event.xkey.keycode & 0xFF;
      // With detectable repeat a held key sends press, press, press, release, which gives repeat
      // as false, true, true; only the release or a focus change clears the bit.
      const bool repeat = down_[keycode];
      down_[keycode] = true;
      // X reports the modifiers as they were just before this event, so pressing Ctrl itself
      // arrives with ctrl false.
      const unsigned state = event.xkey.state;
      keys_.Down(key, HeldModifiers{.ctrl = (state & ControlMask) != 0, .alt = (state & Mod1Mask) != 0,
                                    .super = (state & Mod4Mask) != 0},
                 repeat);
      // Ctrl+C yields the control character 3, which the filter above drops, so Text then gets an
      // empty list after Down has reported the key.
      if (key == WindowKey::C || key == WindowKey::Q || key == WindowKey::Typing) keys_.Text(characters);
      break;
    }
    case KeyRelease: {
      down_[event.xkey.keycode & 0xFF] = false;
      KeySym sym = XLookupKeysym(&event.xkey, 0);
      // Index 0 is the key's unshifted keysym, whatever modifiers are held now. No text is looked
      // up, so a key pressed as Typing is released as Other.
      keys_.Up(Classify(sym, false));
      break;
    }
    case ClientMessage:
      // Only the constructor that borrows a connection sets the atom; with a connection of our
      // own, client messages are ignored.
      if (deleteAtom_ == 0) break;
      if (event.xclient.format == 32 && static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom_) {
        if (closed_) closed_();
        break;
      }
      // Messages to the window come to its maker, this connection; SDL wakes its event wait by one
      // (from another thread's SDL_PushEvent), so it goes on to SDL's connection, which takes the
      // window's structure events.
      XSendEvent(static_cast<Display*>(display_), window_, False, StructureNotifyMask, &event);
      XFlush(static_cast<Display*>(display_));
      break;
    case FocusIn:
    case FocusOut:
      // Releases made while another window has the focus do not come here; a bit left set would
      // make the next real press look like a repeat.
      down_.reset();
      keys_.FocusChanged();
      break;
    default:
      break;
  }
}

}  // namespace guess::sdl
