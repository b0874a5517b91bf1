// What a desktop window's keys mean to the emulated PC, free of any toolkit so that every window
// backend agrees and a test can press them: the window's own keys (full screen, screenshot), the
// chords the desktop takes, Ctrl and Alt alone, and the keys that reach the game's keyboard.
//
// - Each host keeps a few keys for itself (HostKeeps, one table for the window and the page): Alt+Enter
//   and F11 toggle full screen in both; the window saves a screenshot on Ctrl+F5 and PrintScreen and
//   ends the game on Ctrl+Q (status 0, as a close does, full screen too); the page moves the focus to its controls on F6 and leaves PrintScreen to the system. They never reach
//   the game. (Not a key, but the window's too: minimised or hidden, the emulated PC stands still,
//   HeldClock, as the page does while hidden.) Every other chord with Ctrl, Alt or the system key is the desktop's or the browser's.
// - Shift counts as a press when it goes down. Ctrl or Alt alone counts when it comes up again
//   with no other key between, so a chord (Alt+Tab, Ctrl+F5) never reaches the game; a focus lost
//   or gained in between cancels it. A key held with Ctrl, Alt or the desktop's key is part of a
//   chord and reaches nothing, but Ctrl+C and Ctrl+Break (the game's Ctrl+C). AltGr composes
//   characters as any layout needs.
// - Enter, Backspace and Esc are the game's keys; a key that gives a character gives it (Latin-1);
//   a key that gives none (a function or arrow key) ends a pause and types nothing, which to the
//   game is the same press as Shift alone. Held keys repeat, modifiers do not.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "platform/platform.h"

namespace guess {

enum class WindowKey {
  Shift, Ctrl, Alt, AltGr, Super,
  Enter, Backspace, Escape,
  C,        // gives 'c' or 'C', or Ctrl+C with Ctrl
  Q,        // gives 'q' or 'Q'; Ctrl+Q ends the game in a window
  Break,    // Pause/Break and Cancel: Ctrl+C with Ctrl
  F5, F6, F11, PrintScreen,
  Typing,   // any other key that gives a character, which follows through Text
  Other,    // any other key
};

// The modifiers held when a key went down (not counting the key itself).
struct HeldModifiers {
  bool ctrl = false;
  bool alt = false;    // Alt, not AltGr
  bool super = false;  // the desktop's key
};

// Where the keys come from: a window of its own, or a web page inside a browser.
enum class KeyHost { Window, Page };
// What a host does with a key it keeps; System: it is the browser's or the desktop's, untouched.
enum class HostAction { Fullscreen, Screenshot, Quit, FocusControls, System };
std::optional<HostAction> HostKeeps(KeyHost host, WindowKey key, HeldModifiers held);

// What became of a key that went down or up: the game's (or on its way to it), the host's own,
// part of a chord the desktop or browser takes, or a modifier still held.
enum class KeyUse { Game, Host, Chord, Modifier };

class WindowKeys {
 public:
  struct Actions {
    std::function<void(KeyPress)> press;  // a press for the emulated PC's keyboard
    std::function<void()> toggleFullscreen;
    std::function<void()> screenshot;
    std::function<void()> quit;           // the window's
    std::function<void()> focusControls;  // the page's
  };
  explicit WindowKeys(Actions actions, KeyHost host = KeyHost::Window) : actions_(std::move(actions)), host_(host) {}

  KeyUse Down(WindowKey key, HeldModifiers held, bool repeat);
  // Game: a lone Ctrl or Alt let go, which counts at the round's end.
  KeyUse Up(WindowKey key);
  // The printable Latin-1 characters the last key down gave (none: it gave none).
  void Text(std::span<const unsigned char> characters);
  void FocusChanged();
  // A round of events is over: a key still waiting for its character counts without one, and a
  // lone Ctrl or Alt let go in the round counts now (unless the focus changed in the round).
  void EndOfEvents();

 private:
  void SettleTyping();

  Actions actions_;
  const KeyHost host_;
  bool textExpected_ = false;  // a key went down whose character should follow
  bool chord_ = false;         // that key was held with Ctrl or Alt: its character is not the game's
  std::optional<KeyKind> lone_;      // Ctrl or Alt went down and nothing else since
  std::optional<KeyKind> released_;  // ... and came up again in this round
};

}  // namespace guess
