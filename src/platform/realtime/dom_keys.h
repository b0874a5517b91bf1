// A web page's key events (the DOM's keydown and keyup) as the window's key rules take them, so the
// page and the window give the emulated PC the same keys. The page forwards each event as it comes;
// what the browser may still do with it (its own chords, the system's keys) follows from the rules.
#pragma once

#include <string_view>

#include "platform/realtime/window_keys.h"

namespace guess {

struct DomKeyEvent {
  bool down = true;
  std::string_view key;   // KeyboardEvent.key: "a", "Enter", "F1", "Unidentified"...
  std::string_view code;  // KeyboardEvent.code: "KeyA", "Tab"...
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
  bool altGraph = false;  // getModifierState("AltGraph"): Ctrl and Alt then compose, as AltGr
  bool repeat = false;
  bool composing = false;  // isComposing: an input method's, read from a text field instead
};

WindowKey WindowKeyOfDom(std::string_view key, std::string_view code);

// What the page does with the event once the rules have it.
enum class DomKeyOutcome {
  Browser,  // leave it to the browser: a chord of its own, a key the rules ignore
  Taken,    // the game's or the page's: the browser's default action is stopped
};

// Hands one event to the rules as a round of its own (its character with it).
DomKeyOutcome SendDomKey(const DomKeyEvent& event, WindowKeys& keys);

}  // namespace guess
