#include "platform/realtime/window_keys.h"

namespace guess {

void WindowKeys::Down(WindowKey key, HeldModifiers held, bool repeat) {
  if (textExpected_) SettleTyping();
  chord_ = false;
  switch (key) {
    case WindowKey::Shift:
      lone_.reset();
      if (!repeat) actions_.press(KeyPress{KeyKind::Shift});
      return;
    case WindowKey::Ctrl:
      if (!repeat) lone_ = held.alt || held.super ? std::nullopt : std::optional(KeyKind::Ctrl);
      return;
    case WindowKey::Alt:
      if (!repeat) lone_ = held.ctrl || held.super ? std::nullopt : std::optional(KeyKind::Alt);
      return;
    case WindowKey::AltGr:
    case WindowKey::Super:
      lone_.reset();
      return;
    default:
      break;
  }
  lone_.reset();
  if ((key == WindowKey::Enter && held.alt) || key == WindowKey::F11) {
    if (!repeat) actions_.toggleFullscreen();
    return;
  }
  if ((key == WindowKey::F5 && held.ctrl) || key == WindowKey::PrintScreen) {
    if (!repeat) actions_.screenshot();
    return;
  }
  if (held.ctrl && !held.alt && (key == WindowKey::C || key == WindowKey::Break)) {
    actions_.press(KeyPress{KeyKind::CtrlC});
    return;
  }
  if (held.ctrl || held.alt || held.super) {
    chord_ = true;
    textExpected_ = true;  // its character, if one follows, is dropped
    return;
  }
  switch (key) {
    case WindowKey::Enter: actions_.press(KeyPress{KeyKind::Enter}); return;
    case WindowKey::Backspace: actions_.press(KeyPress{KeyKind::Backspace}); return;
    case WindowKey::Escape: actions_.press(KeyPress{KeyKind::Escape}); return;
    case WindowKey::C:
    case WindowKey::Typing: textExpected_ = true; return;
    default: actions_.press(KeyPress{KeyKind::Shift}); return;
  }
}

void WindowKeys::Up(WindowKey key) {
  if (textExpected_) SettleTyping();
  const std::optional<KeyKind> kind = key == WindowKey::Ctrl  ? std::optional(KeyKind::Ctrl)
                                      : key == WindowKey::Alt ? std::optional(KeyKind::Alt)
                                                              : std::nullopt;
  if (kind && lone_ == kind) released_ = kind;
  if (kind) lone_.reset();
}

void WindowKeys::Text(std::span<const unsigned char> characters) {
  const bool expected = textExpected_;
  textExpected_ = false;
  if (chord_) return;
  if (characters.empty()) {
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
