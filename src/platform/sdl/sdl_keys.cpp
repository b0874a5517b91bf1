#include "platform/sdl/sdl_keys.h"

namespace guess::sdl {
namespace {

// Keys whose character follows in a text event (letters, digits, the keypad's with Num Lock on).
bool GivesText(SDL_Keycode sym) {
  if ((sym & SDLK_SCANCODE_MASK) == 0) return sym >= 0x20 && sym != 0x7F;
  return sym >= SDLK_KP_DIVIDE && sym <= SDLK_KP_PERIOD && sym != SDLK_KP_ENTER;
}

WindowKey KeyOf(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: return WindowKey::Shift;
    case SDLK_LCTRL: case SDLK_RCTRL: return WindowKey::Ctrl;
    case SDLK_LALT: return WindowKey::Alt;
    case SDLK_RALT: case SDLK_MODE: return WindowKey::AltGr;  // SDL does not tell them apart
    case SDLK_LGUI: case SDLK_RGUI: return WindowKey::Super;
    case SDLK_RETURN: case SDLK_RETURN2: case SDLK_KP_ENTER: return WindowKey::Enter;
    case SDLK_BACKSPACE: return WindowKey::Backspace;
    case SDLK_ESCAPE: return WindowKey::Escape;
    case SDLK_c: return WindowKey::C;
    case SDLK_q: return WindowKey::Q;
    case SDLK_PAUSE: case SDLK_CANCEL: return WindowKey::Break;
    case SDLK_F5: return WindowKey::F5;
    case SDLK_F11: return WindowKey::F11;
    case SDLK_PRINTSCREEN: return WindowKey::PrintScreen;
    default: return GivesText(sym) ? WindowKey::Typing : WindowKey::Other;
  }
}

}  // namespace

WindowKeyEvent ToWindowKeyEvent(const SDL_KeyboardEvent& event) {
  WindowKeyEvent out;
  out.key = KeyOf(event.keysym.sym);
  out.down = event.type != SDL_KEYUP;
  if (!out.down) return out;
  const Uint16 held = event.keysym.mod;
  out.held = HeldModifiers{.ctrl = out.key != WindowKey::Ctrl && (held & KMOD_CTRL) != 0,
                           .alt = out.key != WindowKey::Alt && (held & KMOD_LALT) != 0,
                           .super = out.key != WindowKey::Super && (held & KMOD_GUI) != 0};
  out.repeat = event.repeat != 0;
  return out;
}

void WindowKeyEvent::SendTo(WindowKeys& keys) const {
  if (down) keys.Down(key, held, repeat);
  else keys.Up(key);
}

}  // namespace guess::sdl
