// The window's keys as the game and the window see them: each case presses and lets go keys as a
// keyboard does (the held modifiers follow from the keys held) and names what came out, presses in
// key-script spelling and the window's own actions in brackets.
#include "platform/realtime/window_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/records/recording.h"

namespace guess {
namespace {

// Plays scripts of key events into a WindowKeys and compares the string its four callbacks build
// up with the output each case names. This table turns the names used in the scripts into keys.
// Play keeps the set of held keys, derives the modifiers from it and passes on text, focus changes
// and round ends in script order. Since presses and window actions land in the same string, their
// order is checked too.
const std::map<std::string, WindowKey> kKeys = {
    {"Shift", WindowKey::Shift}, {"Ctrl", WindowKey::Ctrl},   {"Alt", WindowKey::Alt},
    {"AltGr", WindowKey::AltGr}, {"Super", WindowKey::Super}, {"Enter", WindowKey::Enter},
    {"Bksp", WindowKey::Backspace}, {"Esc", WindowKey::Escape}, {"C", WindowKey::C},
    {"Q", WindowKey::Q},
    {"Break", WindowKey::Break}, {"F5", WindowKey::F5},       {"F11", WindowKey::F11},
    {"Print", WindowKey::PrintScreen}, {"A", WindowKey::Typing}, {"Tab", WindowKey::Other},
};

// Steps: +KEY down, *KEY down again (held, repeating), -KEY up, "x text the last key gave
// (nothing after the quote: none), . the round of events ends, ~ the focus moves.
std::string Play(const std::string& steps) {
  // Declared before keys, as the callbacks hold a reference to it.
  std::string out;
  WindowKeys keys(WindowKeys::Actions{
      .press = [&](KeyPress key) { out += KeyName(key); },
      .toggleFullscreen = [&] { out += "[full]"; },
      .screenshot = [&] { out += "[shot]"; },
      .quit = [&] { out += "[quit]"; }});
  std::set<WindowKey> held;
  std::istringstream in(steps);
  // Steps split at white space, so a text step cannot hold a blank.
  for (std::string step; in >> step;) {
    const char what = step[0];
    const std::string name = step.substr(1);
    if (what == '.') {
      keys.EndOfEvents();
    } else if (what == '~') {
      keys.FocusChanged();
    } else if (what == '"') {
      const std::vector<unsigned char> text(name.begin(), name.end());
      keys.Text(text);
    } else {
      // at() throws on a name that is not in the table, so a misspelt step fails the test.
      const WindowKey key = kKeys.at(name);
      if (what == '-') {
        held.erase(key);
        keys.Up(key);
      } else {
        // The modifiers are taken before this key joins the set: in "+Ctrl *Ctrl" the first Down
        // reports ctrl as false and the repeat reports it as true. Shift and AltGr have no flag
        // here, so a key pressed with just AltGr held arrives with all three flags false.
        keys.Down(key, HeldModifiers{.ctrl = held.contains(WindowKey::Ctrl), .alt = held.contains(WindowKey::Alt),
                                     .super = held.contains(WindowKey::Super)},
                  what == '*');
        held.insert(key);
      }
    }
  }
  // Some output waits for the round to end: Alt let go gives {alt} by itself, but nothing if the
  // focus moves in the same round. This closing call settles what is pending in scripts without a
  // final dot.
  keys.EndOfEvents();
  return out;
}

TEST(WindowKeys, WhatEachKeyGives) {
  struct Case {
    const char* name;
    const char* steps;
    const char* gives;
  };
  // In a new case, keep a blank after a hex escape such as \xE9, since C++ takes any hex digits
  // that follow as part of it.
  const Case cases[] = {
      {"a character", "+A \"a -A", "a"},
      {"a held key repeats", "+A \"a *A \"a *A \"a -A", "aaa"},
      {"Latin-1 from a layout", "+A \"\xE9 -A", "\xE9"},
      {"AltGr composes", "+AltGr +A \"@ -A -AltGr", "@"},
      {"the game's named keys", "+Enter -Enter +Bksp -Bksp +Esc -Esc", "{enter}{backspace}{esc}"},
      {"a key that types nothing is a press", "+Tab -Tab", "{shift}"},
      {"a key whose character never comes", "+A .", "{shift}"},
      {"Shift counts when it goes down, once", "+Shift *Shift *Shift", "{shift}"},
      {"Shift and a letter", "+Shift +A \"A -A -Shift", "{shift}A"},
      {"Ctrl alone counts when let go", "+Ctrl *Ctrl -Ctrl", "{ctrl}"},
      {"Alt alone counts when let go", "+Alt -Alt", "{alt}"},
      {"not while still held", "+Ctrl", ""},
      {"Ctrl+C", "+Ctrl +C -C -Ctrl", "{ctrl+c}"},
      {"Ctrl+C held repeats", "+Ctrl +C *C -C -Ctrl", "{ctrl+c}{ctrl+c}"},
      {"Ctrl+Break", "+Ctrl +Break -Break -Ctrl", "{ctrl+c}"},
      {"Ctrl+Alt+C is no Ctrl+C", "+Ctrl +Alt +C \"c -C -Alt -Ctrl", ""},
      {"a chord reaches nothing", "+Ctrl +A -A -Ctrl +Alt +A \"a -A -Alt", ""},
      {"Alt+Tab, the desktop's", "+Alt +Tab -Tab -Alt", ""},
      {"Alt+Tab taken: focus moves, SDL lets Alt go", "+Alt ~ -Alt .", ""},
      {"Alt let go, the focus moving in the same round", "+Alt -Alt ~ .", ""},
      {"Ctrl then Alt is a chord", "+Ctrl +Alt -Alt -Ctrl", ""},
      {"Super and a key", "+Super +A \"a -A -Super", ""},
      {"Super alone", "+Super -Super", ""},
      {"Alt+Enter", "+Alt +Enter -Enter -Alt", "[full]"},
      {"Alt+Enter held does not flicker", "+Alt +Enter *Enter *Enter -Enter -Alt", "[full]"},
      {"F11", "+F11 *F11 -F11", "[full]"},
      {"Ctrl+F5", "+Ctrl +F5 *F5 -F5 -Ctrl", "[shot]"},
      {"PrintScreen", "+Print -Print", "[shot]"},
      {"F5 alone is a key", "+F5 -F5", "{shift}"},
      {"Ctrl+Q ends the game, once however long held", "+Ctrl +Q *Q -Q -Ctrl", "[quit]"},
      {"Q alone types", "+Q \"q -Q +Shift +Q \"Q -Q -Shift", "q{shift}Q"},
  };
  for (const Case& c : cases) EXPECT_EQ(Play(c.steps), c.gives) << c.name << ": " << c.steps;
}

}  // namespace
}  // namespace guess
