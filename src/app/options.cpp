// The programs' option table at work: reading arguments and settings against it, and writing the
// usage and help from it.
#include "app/options.h"

#include <algorithm>
#include <optional>

namespace guess::app {

namespace {

// Usage and help lines wrap to this width, counted from the left edge, so an indent uses up part
// of it.
constexpr std::size_t kColumns = 80;
constexpr std::size_t kWidestHelpColumn = 26;  // an option spelt longer puts its help below it

std::string Dashed(std::string_view name) { return "--" + std::string(name); }

// "--scale N", as the help and the usage spell an option.
std::string Spelling(const Option& option) {
  std::string text = Dashed(option.name);
  if (!option.value.empty()) text += " " + std::string(option.value);
  return text;
}

// Returns a view into `text`, valid only as long as that text is; a text of nothing but blanks
// gives an empty view. "\r" counts as a blank, so "scale = 2\r" from a file with CRLF line breaks
// still gives the value "2".
std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Names must match in full; abbreviations are not tried. The result points into the caller's
// table, which must outlive it.
const Option* Named(std::span<const Option> options, std::string_view name) {
  for (const Option& option : options)
    if (option.name == name) return &option;
  return nullptr;
}

// Options of one oneOf text count as one for "given twice".
bool SameOption(const Option& a, const Option& b) { return &a == &b || (!a.oneOf.empty() && a.oneOf == b.oneOf); }

std::string TwiceMessage(const Option& option) {
  return option.oneOf.empty() ? Dashed(option.name) + " is given twice" : std::string(option.oneOf);
}

// Only BadValue becomes a UsageError, with `shown` telling the user which value is meant; other
// exceptions pass through unchanged.
void ApplyOne(const Option& option, const std::string& value, const std::string& shown) {
  if (!option.apply) return;
  try {
    option.apply(value);
  } catch (const BadValue& bad) {
    throw UsageError(shown + ": " + bad.what());
  }
}

}  // namespace

// When a run is asked for, at most one entry can match, since ReadCommandLine throws on an option
// given twice. The pointer goes into `given`, so it must not be kept across a change to that
// vector.
const Given* CommandLine::Find(std::string_view name) const {
  for (const Given& one : given)
    if (one.option->name == name) return &one;
  return nullptr;
}

// Only collects: no apply function is called here, so a faulty command line is refused before any
// option takes effect. Each Given points at its row in `options`, so the table must live as long
// as the result.
CommandLine ReadCommandLine(std::span<const Option> options, std::span<const std::string_view> args) {
  CommandLine line;
  bool help = false;
  bool version = false;
  // The first fault is reported, but only once the rest is read: a --help after it still helps.
  std::optional<std::string> fault;
  auto fail = [&](std::string message) {
    if (!fault) fault = std::move(message);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") {
      if (i + 1 < args.size()) fail("unexpected argument " + std::string(args[i + 1]));
      break;
    }
    std::optional<std::string_view> inlineValue;
    // The first "=" splits, so a value may hold more of them: "--keys=a=b" gives the name "--keys"
    // and the value "a=b". The optional keeps "--keys=", an empty value, apart from "--keys",
    // whose value is the next argument.
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
      inlineValue = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    // Matched before the table is searched, so a row named "help" or "version" would never be
    // reached.
    if (arg == "-h" || arg == "--help" || arg == "-V" || arg == "--version") {
      if (inlineValue) fail(std::string(arg) + " takes no value");
      else (arg == "-h" || arg == "--help" ? help : version) = true;
      continue;
    }
    const Option* option = arg.starts_with("--") ? Named(options, arg.substr(2)) : nullptr;
    if (!option) {
      // A lone "-" is reported as an unexpected argument, "-x" as an unknown option.
      fail(arg.starts_with("-") && arg.size() > 1 ? "unknown option " + std::string(arg)
                                                  : "unexpected argument " + std::string(arg));
      continue;
    }
    Given given{option, {}};
    if (option->value.empty()) {
      if (inlineValue) fail(std::string(arg) + " takes no value");
    } else if (inlineValue) {
      given.value = *inlineValue;
    } else if (i + 1 < args.size()) {
      // The next argument is the value whatever it looks like, even if it starts with dashes;
      // moving `i` on keeps it from being read as an option as well.
      given.value = args[++i];
    } else {
      fail(std::string(arg) + " needs a value");
      continue;
    }
    if (!option->value.empty() && given.value.empty() && !option->mayBeEmpty) {
      fail(std::string(arg) + " needs " + std::string(option->needs));
    }
    for (const Given& before : line.given) {
      if (SameOption(*before.option, *option)) {
        fail(TwiceMessage(*option));
        break;
      }
    }
    // A faulty or repeated option is stored too, but such a result is returned only when help was
    // asked for.
    line.given.push_back(std::move(given));
  }
  if (help) {
    line.request = Request::Help;
    return line;
  }
  // The order decides what wins: "--help --bogus" shows the help, while "--version --bogus" is an
  // error.
  if (fault) throw UsageError(*fault);
  if (version) line.request = Request::Version;
  return line;
}

// An exception part way leaves the options before it applied.
void Apply(const CommandLine& line) {
  for (const Given& given : line.given) {
    const Option& option = *given.option;
    ApplyOne(option, given.value, option.value.empty() ? Dashed(option.name) : Dashed(option.name) + " " + given.value);
  }
}

// Fills each line with as many words as fit, runs of blanks counting as one. The column starts at
// `indent` because the caller has already written that much of the first line. Even an empty text
// gives a line break.
std::string Wrapped(std::string_view text, std::size_t width, std::size_t indent) {
  std::string out;
  std::size_t column = indent;
  bool lineStarted = false;
  auto newLine = [&] {
    out += '\n';
    out.append(indent, ' ');
    column = indent;
    lineStarted = false;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\n') {  // a line break the author wants
      newLine();
      ++at;
      continue;
    }
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    const std::string_view word = text.substr(at, end - at);
    // With width 10 and indent 2, a first word of 4 letters ends at column 6; then a word of 3
    // fits (6 + 1 + 3 = 10) and one of 4 does not. A line not yet started takes a word of any
    // length.
    if (lineStarted && column + 1 + word.size() > width) newLine();
    if (lineStarted) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineStarted = true;
    at = end;
  }
  return out + "\n";
}

std::string UsageLines(std::string_view lead, std::string_view program, std::span<const Option> options,
                       std::string_view tail) {
  std::string words;
  for (const Option& option : options) words += "[" + Spelling(option) + "]\n";
  words += "[-h|--help]\n[-V|--version]\n";
  if (!tail.empty()) words += std::string(tail) + "\n";
  // One word a line in `words`, so that a bracket is never broken at its inner blank.
  std::string first = std::string(lead) + " " + std::string(program) + " ";
  std::string text;
  // "usage: guess-game-replay " makes 25 columns, so later lines are indented by 25.
  std::size_t column = first.size();
  text = first;
  bool lineStarted = false;
  for (std::size_t at = 0; at < words.size();) {
    // Each entry in `words` ends in a line break, so the search always finds one and the loop
    // stops exactly at the end.
    const std::size_t end = words.find('\n', at);
    const std::string_view word = std::string_view(words).substr(at, end - at);
    at = end + 1;
    if (lineStarted && column + 1 + word.size() > kColumns) {
      text += "\n" + std::string(first.size(), ' ');
      column = first.size();
      lineStarted = false;
    }
    if (lineStarted) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
    lineStarted = true;
  }
  return text + "\n";
}

std::string OptionsHelp(std::span<const Option> options) {
  struct Row {
    std::string spelling;
    std::string_view help;
    std::string_view heading;
  };
  // Help and version first, before the first group's heading.
  std::vector<Row> rows = {{"-h, --help", "show this help and exit", {}}, {"-V, --version", "show the version and exit", {}}};
  for (const Option& option : options) rows.push_back({Spelling(option), option.help, option.heading});
  std::size_t helpColumn = 0;
  // Two blanks before the spelling and two after: "--max-video-seconds N" has 21 characters and
  // asks for column 25. The cap below limits what one long spelling can take from every row's
  // help.
  for (const Row& row : rows) helpColumn = std::max(helpColumn, 2 + row.spelling.size() + 2);
  helpColumn = std::min(helpColumn, kWidestHelpColumn);

  std::string text = "Options:\n";
  for (const Row& row : rows) {
    if (!row.heading.empty()) text += std::string(row.heading) + ":\n";
    std::string line = "  " + row.spelling;
    // At the cap of 26, a spelling of 22 characters still shares its line with the help (2 + 22 +
    // 2); one of 23 gets its own line, and the help starts below on a line of blanks.
    if (line.size() + 2 > helpColumn) {
      text += line + "\n";
      line.clear();
    }
    line.resize(helpColumn, ' ');
    text += line + Wrapped(row.help, kColumns, helpColumn);
  }
  return text;
}

std::string SettingNames(std::span<const Option> options) {
  std::string names;
  for (const Option& option : options) {
    if (option.setting) names += (names.empty() ? "" : ", ") + std::string(option.name);
  }
  return names;
}

// Settings are applied as they are read, so an error on a later line leaves the earlier ones in
// effect.
void ApplySettings(std::span<const Option> options, std::string_view file, std::string_view text) {
  const std::string names = SettingNames(options);
  std::vector<std::pair<const Option*, std::size_t>> seen;  // each setting with its line
  std::size_t number = 0;
  // "<=" also visits the empty line after a final line break, which is skipped as blank; `at` then
  // becomes text.size() + 1 and the loop ends.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    ++number;
    const std::string where = std::string(file) + ": line " + std::to_string(number) + ": ";
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      throw UsageError(where + "\"" + std::string(line) + "\": expected name = value (the settings: " + names + ")");
    }
    const std::string_view name = Trimmed(line.substr(0, equals));
    const std::string value(Trimmed(line.substr(equals + 1)));
    const Option* option = Named(options, name);
    if (!option || !option->setting) {
      throw UsageError(where + (option ? std::string(name) + " is not a setting" : "unknown setting \"" + std::string(name) + "\"") +
                       " (the settings: " + names + ")");
    }
    for (const auto& [before, firstLine] : seen) {
      if (before == option) {
        throw UsageError(where + std::string(name) + " is set twice (first on line " + std::to_string(firstLine) + ")");
      }
    }
    seen.emplace_back(option, number);
    const std::string shown = where + std::string(name) + " = " + value;
    // A true flag calls apply with an empty value, just as the command line does. A false one
    // calls nothing and so leaves the default, but it is already in `seen`, so setting it again is
    // still an error.
    if (option->value.empty()) {
      if (value == "true" || value == "yes" || value == "on") {
        ApplyOne(*option, {}, shown);
      } else if (value != "false" && value != "no" && value != "off") {
        throw UsageError(shown + ": expected true or false (or yes or no, on or off)");
      }
      continue;
    }
    if (value.empty() && !option->mayBeEmpty) throw UsageError(where + std::string(name) + " needs " + std::string(option->needs));
    ApplyOne(*option, value, shown);
  }
}

std::string DefaultSettingsFile(const char* xdgConfigHome, const char* home) {
  constexpr std::string_view kFile = "/guess-game/guess-game.conf";
  // A null, empty or relative `xdgConfigHome` falls through to `home`: "/home/a" gives
  // "/home/a/.config/guess-game/guess-game.conf".
  if (xdgConfigHome && xdgConfigHome[0] == '/') return xdgConfigHome + std::string(kFile);
  if (home && home[0] != '\0') return home + std::string("/.config") + std::string(kFile);
  return {};
}

}  // namespace guess::app
