// The replay tool's key scripts: characters that type themselves and braced items for the other keys,
// for letting the game run to its next pause or line read, and for letting time pass.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/headless/headless_platform.h"
#include "platform/records/utf8.h"

namespace guess {
namespace {

// Longer than any run can be, and small enough to stay exact in fine ticks.
constexpr double kMaxWaitSeconds = 1e9;

// Names are in lower case, because ParseBracedItem lowers what it reads before comparing.
struct NamedItem {
  std::string_view name;
  ScriptItem item;
};

constexpr ScriptItem KeyItem(KeyKind kind) { return ScriptItem{ScriptItem::Kind::Key, KeyPress{kind, 0}, 0}; }

// Items that are complete by name alone. A wait needs an argument and is parsed separately; offset
// and length stay 0 until ParseKeyScript fills them in.
constexpr std::array kNamedItems = {
    NamedItem{"enter", KeyItem(KeyKind::Enter)},
    NamedItem{"backspace", KeyItem(KeyKind::Backspace)},
    NamedItem{"esc", KeyItem(KeyKind::Escape)},
    NamedItem{"ctrl+c", KeyItem(KeyKind::CtrlC)},
    NamedItem{"shift", KeyItem(KeyKind::Shift)},
    NamedItem{"ctrl", KeyItem(KeyKind::Ctrl)},
    NamedItem{"alt", KeyItem(KeyKind::Alt)},
    NamedItem{"pause", ScriptItem{ScriptItem::Kind::UntilPause, {}, 0}},
    NamedItem{"input", ScriptItem{ScriptItem::Kind::UntilInput, {}, 0}},
};

// The format must take exactly one unsigned. The longest result needed, such as U+10FFFF, fits the
// 16 bytes with its terminator.
std::string Hex(const char* format, unsigned value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), format, value);
  return text.data();
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  // The characters go through unsigned char because std::tolower is undefined for negative values
  // other than EOF, which bytes above 0x7F would be where char is signed.
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return lowered;
}

// "2", "0.5", ".5": plain decimals only, so a typo cannot turn into a surprising length.
std::optional<double> ParseSeconds(std::string_view text) {
  // Counting first keeps out forms a stream would accept: "-1", "+2" and "1e3" fail on a
  // character, "." for want of a digit and "1.2.3" for its second point.
  std::size_t digits = 0;
  std::size_t points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  // A stream in the classic locale, as libc++ 13 (the browser build's) has no floating from_chars;
  // both round correctly, so the seconds are the same.
  std::istringstream in{std::string(text)};
  // The decimal separator is then a point, whatever the global locale says.
  in.imbue(std::locale::classic());
  double seconds = 0;
  // The whole text must be consumed, and the limit itself is still accepted.
  if (!(in >> seconds) || in.peek() != std::char_traits<char>::eof() || seconds > kMaxWaitSeconds) return std::nullopt;
  return seconds;
}

// Takes the text between the braces. Names match in any case, while error messages quote the item
// as it was written.
ScriptItem ParseBracedItem(std::string_view inside) {
  const std::string name = Lowered(inside);
  for (const NamedItem& named : kNamedItems) {
    if (name == named.name) return named.item;
  }
  // The space is part of the test, so a bare "{wait}" is reported as an unknown item.
  if (name.starts_with("wait ")) {
    std::string_view argument = std::string_view(name).substr(5);
    argument.remove_prefix(std::min(argument.find_first_not_of(' '), argument.size()));
    // Trims trailing spaces, so "wait   2.5 " leaves "2.5". With nothing but spaces the argument
    // is already empty: npos + 1 wraps to 0, nothing more is removed, and ParseSeconds refuses the
    // empty text.
    argument.remove_suffix(argument.size() - std::min(argument.find_last_not_of(' ') + 1, argument.size()));
    if (std::optional<double> seconds = ParseSeconds(argument)) {
      return ScriptItem{ScriptItem::Kind::Wait, {}, SecondsToFineTicks(*seconds)};
    }
    throw std::invalid_argument("bad script item {" + std::string(inside) +
                                "}: the wait needs plain seconds such as 2 or 0.5, at most 1000000000");
  }
  throw std::invalid_argument("unknown script item {" + std::string(inside) + "}");
}

}  // namespace

// Goes through the script once from the left and throws at the first bad item, so the caller gets
// a complete list or none. The size check keeps every offset within its 32 bits.
std::vector<ScriptItem> ParseKeyScript(std::string_view script) {
  if (script.size() > std::numeric_limits<std::uint32_t>::max()) throw std::invalid_argument("the key script is too long (4 GiB or more)");
  std::vector<ScriptItem> items;
  // Stamps each item with its place in bytes: in "ab{enter}" the last item has offset 2 and length
  // 7.
  auto add = [&](ScriptItem item, std::size_t at, std::size_t length) {
    item.offset = std::uint32_t(at);
    item.length = std::uint32_t(length);
    items.push_back(item);
  };
  std::size_t at = 0;
  while (at < script.size()) {
    const auto c = static_cast<unsigned char>(script[at]);
    // Must come before the control character check, which would refuse a line break. It presses no
    // key, but its bytes still count in the offsets that follow.
    if (c == '\n' || c == '\r') {  // so a script file can be written on several lines
      ++at;
    } else if (c == '{' && at + 1 < script.size() && script[at + 1] == '{') {
      // Tested before the single brace, or "{{" would be taken for the start of a named item.
      add(ScriptItem{ScriptItem::Kind::Key, KeyPress{KeyKind::Character, '{'}, 0}, at, 2);
      at += 2;
    } else if (c == '{') {
      // The first closing brace ends the item. A closing brace outside an item needs no escape and
      // types itself.
      const std::size_t close = script.find('}', at + 1);
      if (close == std::string_view::npos) {
        throw std::invalid_argument("unterminated script item " + std::string(script.substr(at, 20)) +
                                    " (write {{ to type a {)");
      }
      add(ParseBracedItem(script.substr(at + 1, close - at - 1)), at, close + 1 - at);
      at = close + 1;
    } else {
      const auto decoded = DecodeUtf8(script, at);
      if (!decoded) {
        throw std::invalid_argument("the key script is not UTF-8 at offset " + std::to_string(at) + " (a byte " +
                                    Hex("0x%02X", c) + ")");
      }
      const auto [code, length] = *decoded;
      // Covers 0x00 to 0x1F, 0x7F and 0x80 to 0x9F. A tab is refused too, as only line breaks were
      // let through above.
      if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
        throw std::invalid_argument("the key script holds a control character " +
                                    (code < 0x80 ? Hex("0x%02X", unsigned(code)) : Hex("U+%04X", unsigned(code))) +
                                    " at offset " + std::to_string(at) + "; use {enter}, {backspace}, {esc} or {ctrl+c}");
      }
      if (code > 0xFF) {
        throw std::invalid_argument("the key script holds " + std::string(script.substr(at, length)) + " (" +
                                    Hex("U+%04X", unsigned(code)) + ") at offset " + std::to_string(at) +
                                    ", which the keyboard cannot type");
      }
      // The check above makes the narrowing exact. An é is two bytes in UTF-8 but one key with the
      // value 0xE9, and `at` moves on by both bytes.
      add(ScriptItem{ScriptItem::Kind::Key, KeyPress{KeyKind::Character, static_cast<unsigned char>(code)}, 0}, at, length);
      at += length;
    }
  }
  return items;
}

}  // namespace guess
