// One list of raw key events through the window's path (SDL's events, sdl_keys) and the page's
// (the DOM's, dom_keys): the same presses at the same ticks, and each host's own keys kept apart.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/realtime/dom_keys.h"
#include "platform/realtime/realtime.h"
#include "platform/records/recording.h"
#include "platform/sdl/sdl_keys.h"

namespace guess {
namespace {

// A physical key as each host names it; `text` is the character it gives, if any.
struct Key {
  SDL_Keycode sym;
  const char* domKey;
  const char* domCode;
  const char* text;
};
const Key kA{SDLK_a, "a", "KeyA", "a"};
const Key kShiftedA{SDLK_a, "A", "KeyA", "A"};
const Key kB{SDLK_b, "b", "KeyB", "b"};
const Key kSeven{SDLK_7, "7", "Digit7", "7"};
const Key kEnter{SDLK_RETURN, "Enter", "Enter", nullptr};
const Key kBackspace{SDLK_BACKSPACE, "Backspace", "Backspace", nullptr};
const Key kTab{SDLK_TAB, "Tab", "Tab", nullptr};
const Key kF1{SDLK_F1, "F1", "F1", nullptr};
const Key kF5{SDLK_F5, "F5", "F5", nullptr};
const Key kF11{SDLK_F11, "F11", "F11", nullptr};
const Key kCtrl{SDLK_LCTRL, "Control", "ControlLeft", nullptr};
const Key kAlt{SDLK_LALT, "Alt", "AltLeft", nullptr};
const Key kShift{SDLK_LSHIFT, "Shift", "ShiftLeft", nullptr};

struct Raw {
  Tick tick;
  bool down;
  Key key;
  bool repeat = false;
};

struct Presses {
  std::vector<std::string> presses;  // "tick press"
  std::vector<std::string> hostActions;
};

WindowKeys::Actions Recording(Presses& run, const Tick& tick) {
  return WindowKeys::Actions{
      .press = [&run, &tick](KeyPress key) { run.presses.push_back(std::to_string(tick) + " " + KeyName(key)); },
      .toggleFullscreen = [&run] { run.hostActions.push_back("full screen"); },
      .screenshot = [&run] { run.hostActions.push_back("screenshot"); },
      .focusControls = [&run] { run.hostActions.push_back("controls"); }};
}

// The modifiers held as each event comes, the key itself included, as SDL and the DOM both say.
struct Held {
  bool shift = false, ctrl = false, alt = false;
  void Follow(const Raw& raw) {
    if (raw.key.sym == SDLK_LSHIFT) shift = raw.down;
    if (raw.key.sym == SDLK_LCTRL) ctrl = raw.down;
    if (raw.key.sym == SDLK_LALT) alt = raw.down;
  }
};

Presses ThroughTheWindow(const std::vector<Raw>& events) {
  Presses run;
  Tick tick = 0;
  WindowKeys keys(Recording(run, tick), KeyHost::Window);
  Held held;
  for (const Raw& raw : events) {
    tick = raw.tick;
    held.Follow(raw);
    SDL_KeyboardEvent event{};
    event.type = raw.down ? SDL_KEYDOWN : SDL_KEYUP;
    event.repeat = raw.repeat;
    event.keysym.sym = raw.key.sym;
    event.keysym.mod = Uint16((held.shift ? KMOD_LSHIFT : 0) | (held.ctrl ? KMOD_LCTRL : 0) | (held.alt ? KMOD_LALT : 0));
    sdl::ToWindowKeyEvent(event).SendTo(keys);
    // SDL's text event follows a key that gives a character, in the same round.
    if (raw.down && raw.key.text) keys.Text(PrintableLatin1(raw.key.text));
    keys.EndOfEvents();
  }
  return run;
}

Presses ThroughThePage(const std::vector<Raw>& events) {
  Presses run;
  Tick tick = 0;
  WindowKeys keys(Recording(run, tick), KeyHost::Page);
  Held held;
  for (const Raw& raw : events) {
    tick = raw.tick;
    held.Follow(raw);
    SendDomKey(DomKeyEvent{.down = raw.down, .key = raw.key.domKey, .code = raw.key.domCode, .ctrl = held.ctrl,
                           .alt = held.alt, .repeat = raw.repeat},
               keys);
  }
  return run;
}

std::vector<Raw> Tap(Tick tick, Key key) { return {{tick, true, key}, {tick + 2, false, key}}; }

TEST(KeyPaths, TheWindowAndThePageGiveTheSamePressesAtTheSameTicks) {
  std::vector<Raw> events;
  auto add = [&events](std::vector<Raw> more) { events.insert(events.end(), more.begin(), more.end()); };
  add(Tap(10, kA));
  add(Tap(20, kSeven));
  add(Tap(30, kEnter));
  add(Tap(40, kBackspace));
  add(Tap(50, kTab));
  add(Tap(60, kF1));
  add(Tap(70, kF5));
  add(Tap(80, kF11));
  add(Tap(90, kCtrl));
  add(Tap(100, kAlt));
  add({{110, true, kAlt}, {112, true, kTab}, {114, false, kTab}, {116, false, kAlt}});
  add({{120, true, kCtrl}, {122, true, kF5}, {124, false, kF5}, {126, false, kCtrl}});
  add({{130, true, kShift}, {132, true, kShift, true}, {134, false, kShift}});
  add({{140, true, kShift}, {142, true, kShiftedA}, {144, false, kShiftedA}, {146, false, kShift}});
  add({{150, true, kB}, {151, true, kB, true}, {152, true, kB, true}, {153, false, kB}});

  const Presses window = ThroughTheWindow(events);
  const Presses page = ThroughThePage(events);
  const std::vector<std::string> presses = {
      "10 a", "20 7", "30 {enter}", "40 {backspace}", "50 {shift}", "60 {shift}", "70 {shift}", "92 {ctrl}",
      "102 {alt}", "130 {shift}", "140 {shift}", "142 A", "150 b", "151 b", "152 b"};
  EXPECT_EQ(window.presses, presses);
  EXPECT_EQ(page.presses, presses);
  // F11 is both hosts' own; Ctrl+F5 is the window's screenshot and the browser's in the page.
  EXPECT_EQ(window.hostActions, (std::vector<std::string>{"full screen", "screenshot"}));
  EXPECT_EQ(page.hostActions, (std::vector<std::string>{"full screen"}));
}

// What the page leaves to the browser: its chords and the system's keys; everything else, the
// page's own keys included, is stopped there.
TEST(KeyPaths, ThePageLeavesTheBrowserItsChordsAlone) {
  struct Case {
    DomKeyEvent event;
    DomKeyOutcome outcome;
    const char* presses;
  };
  const Case cases[] = {
      {{.key = "Tab", .code = "Tab"}, DomKeyOutcome::Taken, "{shift}"},
      {{.key = "F6", .code = "F6"}, DomKeyOutcome::Taken, "[controls]"},
      {{.key = "Enter", .code = "Enter", .alt = true}, DomKeyOutcome::Taken, "[full screen]"},
      {{.key = "t", .code = "KeyT", .ctrl = true}, DomKeyOutcome::Browser, ""},
      {{.key = "c", .code = "KeyC", .ctrl = true}, DomKeyOutcome::Taken, "{ctrl+c}"},
      {{.key = "\xd1\x81", .code = "KeyC", .ctrl = true}, DomKeyOutcome::Taken, "{ctrl+c}"},  // a Cyrillic layout
      {{.key = "@", .code = "KeyQ", .ctrl = true, .alt = true, .altGraph = true}, DomKeyOutcome::Taken, "@"},
      {{.key = "\xc3\xa9", .code = "Digit2"}, DomKeyOutcome::Taken, "\xe9"},
      {{.key = "PrintScreen", .code = "PrintScreen"}, DomKeyOutcome::Browser, ""},
      {{.key = "Unidentified", .code = ""}, DomKeyOutcome::Browser, ""},
      {{.key = "a", .code = "KeyA", .composing = true}, DomKeyOutcome::Browser, ""},
      {{.down = false, .key = "Alt", .code = "AltLeft"}, DomKeyOutcome::Browser, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    WindowKeys keys(WindowKeys::Actions{.press = [&](KeyPress key) { out += KeyName(key); },
                                        .toggleFullscreen = [&] { out += "[full screen]"; },
                                        .screenshot = [&] { out += "[screenshot]"; },
                                        .focusControls = [&] { out += "[controls]"; }},
                    KeyHost::Page);
    EXPECT_EQ(SendDomKey(c.event, keys), c.outcome) << c.event.key;
    EXPECT_EQ(out, c.presses) << c.event.key;
  }
}

}  // namespace
}  // namespace guess
