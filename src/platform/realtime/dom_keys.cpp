#include "platform/realtime/dom_keys.h"

#include <vector>

#include "platform/realtime/realtime.h"

namespace guess {
namespace {

// One character, as a key that types it names itself.
bool OneCharacter(std::string_view key) {
  if (key.empty()) return false;
  const unsigned char lead = static_cast<unsigned char>(key[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  return length == key.size();
}

}  // namespace

WindowKey WindowKeyOfDom(std::string_view key, std::string_view code) {
  struct Named {
    std::string_view key;
    WindowKey windowKey;
  };
  static constexpr Named kNamed[] = {
      {"Shift", WindowKey::Shift},     {"Control", WindowKey::Ctrl},   {"Alt", WindowKey::Alt},
      {"AltGraph", WindowKey::AltGr},  {"Meta", WindowKey::Super},     {"OS", WindowKey::Super},
      {"Super", WindowKey::Super},     {"Hyper", WindowKey::Super},    {"Enter", WindowKey::Enter},
      {"Backspace", WindowKey::Backspace}, {"Escape", WindowKey::Escape}, {"Pause", WindowKey::Break},
      {"Cancel", WindowKey::Break},    {"F5", WindowKey::F5},          {"F6", WindowKey::F6},
      {"F11", WindowKey::F11},         {"PrintScreen", WindowKey::PrintScreen},
  };
  for (const Named& named : kNamed) {
    if (named.key == key) return named.windowKey;
  }
  if (key == "c" || key == "C") return WindowKey::C;
  if (OneCharacter(key)) {
    // Ctrl+C on a layout whose C key types another letter is still Ctrl+C.
    return code == "KeyC" && static_cast<unsigned char>(key[0]) >= 0x80 ? WindowKey::C : WindowKey::Typing;
  }
  return WindowKey::Other;
}

DomKeyOutcome SendDomKey(const DomKeyEvent& event, WindowKeys& keys) {
  // An input method's keys, and a phone keyboard's, which names none: their text comes through a
  // text field.
  if (event.composing || event.key == "Unidentified" || event.key == "Process" || event.key.empty()) {
    return DomKeyOutcome::Browser;
  }
  const WindowKey key = WindowKeyOfDom(event.key, event.code);
  KeyUse use;
  if (event.down) {
    const bool composes = event.altGraph;  // AltGr's Ctrl and Alt are no chord
    const HeldModifiers held{.ctrl = !composes && event.ctrl && key != WindowKey::Ctrl,
                             .alt = !composes && event.alt && key != WindowKey::Alt,
                             .super = event.meta && key != WindowKey::Super};
    use = keys.Down(key, held, event.repeat);
    // The character a key types alone; with Ctrl, Alt or the system key it types none (a window's
    // Ctrl+C gives a control character, which is no text).
    if ((key == WindowKey::Typing || key == WindowKey::C) && !held.ctrl && !held.alt && !held.super) {
      const std::vector<unsigned char> text = PrintableLatin1(event.key);
      keys.Text(text);
    }
  } else {
    use = keys.Up(key);  // a lone Alt let go is the game's, not the browser's menu
  }
  keys.EndOfEvents();
  return use == KeyUse::Game || use == KeyUse::Host ? DomKeyOutcome::Taken : DomKeyOutcome::Browser;
}

}  // namespace guess
