// The window's keys on X11, read on an X connection and a thread of their own. SDL's X11 driver
// looks through the whole of Xlib's event queue for every key release it handles (to tell a held
// key's repeats), so a flood of keys costs it time that grows with the square of the flood and
// leaves the window deaf for a minute; here each key costs the same, and SDL is not sent the keys
// at all. The thread never waits on the window's: a flood, a busy renderer or a lost server
// cannot hold up the keys or one another.
#pragma once

#include "platform/sdl/sdl_library.h"

#include <atomic>
#include <bitset>
#include <functional>
#include <thread>

#include "platform/realtime/window_keys.h"

namespace guess::sdl {

// Sets Xlib's handler for a connection to the X server that broke (it must not return).
void SetLostConnectionHandler(int (*handler)(void* display));

class X11Keyboard {
 public:
  // Starts reading the keys of `window` into `keys` (which then belongs to this thread) when SDL
  // runs on X11; otherwise, or when the server refuses, active() is false and nothing changes.
  // `roundEnded` is called on that thread after each round of events.
  X11Keyboard(SDL_Window* window, WindowKeys& keys, std::function<void()> roundEnded);
  // The keys of an EarlyWindow's window, on its connection (`display`, which stays the caller's):
  // the thread starts at Begin, once the caller is done with the connection. The window manager's
  // close requests come here too, as the window was made on it, and `closed` is called for them.
  X11Keyboard(void* display, unsigned long window, unsigned long deleteAtom, WindowKeys& keys,
              std::function<void()> roundEnded, std::function<void()> closed);
  void Begin();
  ~X11Keyboard();
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  bool active() const { return display_ != nullptr; }

 private:
  void Read();
  void Handle(void* event);

  WindowKeys& keys_;
  const std::function<void()> roundEnded_;
  const std::function<void()> closed_;
  void* display_ = nullptr;  // Display*, ours alone once the thread runs
  bool ownsDisplay_ = true;
  unsigned long window_ = 0;
  unsigned long deleteAtom_ = 0;
  int stopFd_ = -1;
  std::bitset<256> down_;  // keycodes held, to tell repeats
  std::thread reader_;
};

}  // namespace guess::sdl
