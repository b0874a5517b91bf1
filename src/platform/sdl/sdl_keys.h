// SDL's key events as the window's key rules (WindowKeys) take them: which key, the modifiers held
// with it, whether it repeats. Pure, so a test can run a list of raw events through it.
#pragma once

#include "platform/sdl/sdl_library.h"

#include "platform/realtime/window_keys.h"

namespace guess::sdl {

struct WindowKeyEvent {
  WindowKey key = WindowKey::Other;
  HeldModifiers held;  // only for a key going down
  bool down = true;
  bool repeat = false;

  // Hands the event to the rules.
  void SendTo(WindowKeys& keys) const;
};

WindowKeyEvent ToWindowKeyEvent(const SDL_KeyboardEvent& event);

}  // namespace guess::sdl
