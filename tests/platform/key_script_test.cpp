// Key scripts for the replay tool: what each item presses or waits for, and the scripts it refuses.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "support/script_items.h"

namespace guess {
namespace {

using Kind = ScriptItem::Kind;

using testing::Char;
using testing::Key;
using testing::Until;
using testing::Wait;

std::string Describe(const std::vector<ScriptItem>& items) {
  std::string text;
  for (const ScriptItem& item : items) {
    switch (item.kind) {
      case Kind::Key:
        text += item.key.kind == KeyKind::Character ? "char(" + std::to_string(item.key.character) + ")"
                                                    : "key" + std::to_string(int(item.key.kind));
        break;
      case Kind::UntilPause: text += "pause"; break;
      case Kind::UntilInput: text += "input"; break;
      case Kind::Wait: text += "wait(" + std::to_string(item.waitTicks) + ")"; break;
    }
    text += ' ';
  }
  return text;
}

TEST(KeyScript, ParsesEveryItem) {
  struct Case {
    std::string script;
    std::vector<ScriptItem> items;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"5 a", {Char('5'), Char(' '), Char('a')}},
      {"{{}", {Char('{'), Char('}')}},
      {"{{enter}", {Char('{'), Char('e'), Char('n'), Char('t'), Char('e'), Char('r'), Char('}')}},
      {"{enter}{backspace}{esc}{ctrl+c}",
       {Key(KeyKind::Enter), Key(KeyKind::Backspace), Key(KeyKind::Escape), Key(KeyKind::CtrlC)}},
      {"{shift}{ctrl}{alt}", {Key(KeyKind::Shift), Key(KeyKind::Ctrl), Key(KeyKind::Alt)}},
      {"{ENTER}{Pause}", {Key(KeyKind::Enter), Until(Kind::UntilPause)}},
      {"{pause}{input}12{enter}",
       {Until(Kind::UntilPause), Until(Kind::UntilInput), Char('1'), Char('2'), Key(KeyKind::Enter)}},
      // Seconds become the whole fine ticks that have passed: 7 s is 4078.3 ticks.
      {"{wait 7}{wait 0.5}{wait .5}{wait  2 }{wait 0}",
       {Wait(4078), Wait(291), Wait(291), Wait(1165), Wait(0)}},
      // Line breaks only lay a script file out.
      {"{pause}\r\n{enter}\n7\n", {Until(Kind::UntilPause), Key(KeyKind::Enter), Char('7')}},
      // The script is UTF-8; the characters of Latin-1 type themselves.
      {"\xC3\xA9\xC3\xBC\xC2\xA0\xC3\xBF", {Char(0xE9), Char(0xFC), Char(0xA0), Char(0xFF)}},
  };
  for (const Case& c : cases) {
    const std::vector<ScriptItem> parsed = ParseKeyScript(c.script);
    EXPECT_EQ(Describe(parsed), Describe(c.items)) << "script: " << c.script;
  }
  // Each item knows where it is spelt, for messages about it.
  const std::string script = "a{enter}\n\xC3\xA9{wait 2}{{";
  std::vector<std::string> spelt;
  for (const ScriptItem& item : ParseKeyScript(script)) spelt.push_back(script.substr(item.offset, item.length));
  EXPECT_EQ(spelt, (std::vector<std::string>{"a", "{enter}", "\xC3\xA9", "{wait 2}", "{{"}));
}

TEST(KeyScript, RefusesWhatItCannotPress) {
  struct Case {
    std::string script;
    std::string message;  // part of the error
  };
  const std::vector<Case> cases = {
      {"12{foo}", "unknown script item {foo}"},
      {"{}", "unknown script item {}"},
      {"{ enter}", "unknown script item { enter}"},
      {"{wait}", "unknown script item {wait}"},
      {"{wait x}", "{wait x}"},
      {"{wait -1}", "{wait -1}"},
      {"{wait 1.2.3}", "{wait 1.2.3}"},
      {"{wait 1e3}", "{wait 1e3}"},
      {"{wait 99999999999}", "{wait 99999999999}"},
      {"{enter", "unterminated"},
      {"abc{", "unterminated"},
      {"\t", "0x09"},
      {"ab\x7F", "0x7F"},
      {"\xC2\x85", "a control character U+0085 at offset 0"},
      {"12\xE2\x82\xAC", "the key script holds \xE2\x82\xAC (U+20AC) at offset 2, which the keyboard cannot type"},
      {"a\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80 (U+1F600) at offset 1, which"},
      // Not UTF-8: a Latin-1 byte, a stray continuation byte, an overlong form, a cut sequence.
      {"ab\xE9", "not UTF-8 at offset 2 (a byte 0xE9)"},
      {"\x85", "not UTF-8 at offset 0 (a byte 0x85)"},
      {"\xC0\xAF", "not UTF-8 at offset 0"},
      {"x\xC3", "not UTF-8 at offset 1"},
  };
  for (const Case& c : cases) {
    try {
      ParseKeyScript(c.script);
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << "script: " << c.script << "\nerror: " << error.what();
    }
  }
}

}  // namespace
}  // namespace guess
