/*
 * Turns key downs, key ups, text and focus changes into presses for the emulated keyboard or calls
 * on the host's actions. Down sorts a key in a fixed order: modifier, key the host keeps, Ctrl+C,
 * chord, then game key. A key whose character is still to come leaves textExpected_ set, and the
 * next Text, Down, Up or EndOfEvents settles it. A lone Ctrl or Alt moves from lone_ in Down to
 * released_ in Up and is pressed in EndOfEvents, so a round of events has to close with that call.
 */
#include "platform/realtime/window_keys.h"

namespace guess {
namespace {

struct KeptKey {
  KeyHost host;
  WindowKey key;
  bool withCtrl;
  bool withAlt;
  HostAction action;
};

// The keys each host keeps for itself, whatever else is held.
constexpr KeptKey kKept[] = {
    {KeyHost::Window, WindowKey::Enter, false, true, HostAction::Fullscreen},
    {KeyHost::Window, WindowKey::F11, false, false, HostAction::Fullscreen},
    {KeyHost::Window, WindowKey::F5, true, false, HostAction::Screenshot},
    {KeyHost::Window, WindowKey::PrintScreen, false, false, HostAction::Screenshot},
    {KeyHost::Window, WindowKey::Q, true, false, HostAction::Quit},
    {KeyHost::Page, WindowKey::Enter, false, true, HostAction::Fullscreen},
    {KeyHost::Page, WindowKey::F11, false, false, HostAction::Fullscreen},
    // F6 moves between a browser's panes: here it leaves the game for the page's controls.
    {KeyHost::Page, WindowKey::F6, false, false, HostAction::FocusControls},
    {KeyHost::Page, WindowKey::PrintScreen, false, false, HostAction::System},
};

}  // namespace

std::optional<HostAction> HostKeeps(KeyHost host, WindowKey key, HeldModifiers held) {
  for (const KeptKey& kept : kKept) {
    // Modifiers the entry does not ask for are ignored: Ctrl+Alt+Enter still matches the Alt+Enter
    // entry.
    if (kept.host == host && kept.key == key && (!kept.withCtrl || held.ctrl) && (!kept.withAlt || held.alt)) {
      return kept.action;
    }
  }
  return std::nullopt;
}

KeyUse WindowKeys::Down(WindowKey key, HeldModifiers held, bool repeat) {
  // Settles the previous key first, so its press comes before this one's. This has to precede the
  // reset of chord_, which SettleTyping reads to tell whether that key belonged to a chord.
  if (textExpected_) SettleTyping();
  chord_ = false;
  switch (key) {
    case WindowKey::Shift:
      lone_.reset();
      if (!repeat) actions_.press(KeyPress{KeyKind::Shift});
      return KeyUse::Game;
    case WindowKey::Ctrl:
      // A repeat leaves lone_ as it is, so a long-held Ctrl can still count when it comes up.
      if (!repeat) lone_ = held.alt || held.super ? std::nullopt : std::optional(KeyKind::Ctrl);
      return KeyUse::Modifier;
    case WindowKey::Alt:
      if (!repeat) lone_ = held.ctrl || held.super ? std::nullopt : std::optional(KeyKind::Alt);
      return KeyUse::Modifier;
    case WindowKey::AltGr:
    case WindowKey::Super:
      lone_.reset();
      return KeyUse::Modifier;
    default:
      break;
  }
  lone_.reset();
  // Looked up before the chord test below, which would otherwise claim Ctrl+Q and Alt+Enter.
  if (const std::optional<HostAction> action = HostKeeps(host_, key, held)) {
    if (repeat) return KeyUse::Host;  // a held key does not flicker the screen
    switch (*action) {
      case HostAction::Fullscreen: actions_.toggleFullscreen(); return KeyUse::Host;
      case HostAction::Screenshot: actions_.screenshot(); return KeyUse::Host;
      case HostAction::Quit:
        if (actions_.quit) actions_.quit();
        return KeyUse::Host;
      case HostAction::FocusControls:
        if (actions_.focusControls) actions_.focusControls();
        return KeyUse::Host;
      case HostAction::System: return KeyUse::Chord;
    }
  }
  if (held.ctrl && !held.alt && (key == WindowKey::C || key == WindowKey::Break)) {
    actions_.press(KeyPress{KeyKind::CtrlC});
    return KeyUse::Game;
  }
  if (held.ctrl || held.alt || held.super) {
    chord_ = true;
    textExpected_ = true;  // its character, if one follows, is dropped
    return KeyUse::Chord;
  }
  switch (key) {
    case WindowKey::Enter: actions_.press(KeyPress{KeyKind::Enter}); break;
    case WindowKey::Backspace: actions_.press(KeyPress{KeyKind::Backspace}); break;
    case WindowKey::Escape: actions_.press(KeyPress{KeyKind::Escape}); break;
    case WindowKey::C:
    case WindowKey::Q:
    case WindowKey::Typing: textExpected_ = true; break;
    // A key the host did not keep can land here too: F5 without Ctrl is pressed as Shift.
    default: actions_.press(KeyPress{KeyKind::Shift}); break;
  }
  return KeyUse::Game;
}

KeyUse WindowKeys::Up(WindowKey key) {
  if (textExpected_) SettleTyping();
  const std::optional<KeyKind> kind = key == WindowKey::Ctrl  ? std::optional(KeyKind::Ctrl)
                                      : key == WindowKey::Alt ? std::optional(KeyKind::Alt)
                                                              : std::nullopt;
  // Ctrl then Alt leaves lone_ empty, because Alt went down with Ctrl held; neither release then
  // counts.
  const bool lone = kind && lone_ == kind;
  if (lone) released_ = kind;
  if (kind) lone_.reset();
  return lone ? KeyUse::Game : KeyUse::Modifier;
}

void WindowKeys::Text(std::span<const unsigned char> characters) {
  const bool expected = textExpected_;
  textExpected_ = false;
  if (chord_) return;
  if (characters.empty()) {
    // An empty call counts only while a key is waiting, so it cannot add a second press for a key
    // already settled.
    if (expected) actions_.press(KeyPress{KeyKind::Shift});
    return;
  }
  for (unsigned char character : characters) actions_.press(KeyPress{KeyKind::Character, character});
}

void WindowKeys::FocusChanged() {
  lone_.reset();
  released_.reset();
}

void WindowKeys::EndOfEvents() {
  if (textExpected_) SettleTyping();
  if (released_) actions_.press(KeyPress{*released_});
  released_.reset();
}

void WindowKeys::SettleTyping() {
  textExpected_ = false;
  if (!chord_) actions_.press(KeyPress{KeyKind::Shift});
}

}  // namespace guess
