// The command lines of both programs: each program lists its options in one table, and this parser
// reads the arguments against it, writes the usage line and the options part of --help from it,
// and reads the settings file with the same rows. So every option is spelt, checked and shown one
// way, and --help cannot leave one out.
#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace guess::app {

// A value an option cannot take. The message says what it expects ("expected 4:3 or square"); the
// parser puts the option and the value before it.
struct BadValue : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// A bad command line or settings file, with the message for the user ("--scale needs a value").
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

struct Option {
  std::string_view name;   // the long name without its dashes: "scale"
  std::string_view value;  // the value's name in the help ("N"); empty for a flag
  std::string_view help;   // one paragraph; OptionsHelp wraps it
  // Takes the value (empty for a flag) and throws BadValue when it cannot.
  std::function<void(const std::string& value)> apply;
  std::string_view needs = "a value";  // what a missing or empty value is reported as needing
  bool mayBeEmpty = false;             // an empty value is a value ("--keys=")
  // Options with the same text here are one option for "given twice", reported with this text.
  std::string_view oneOf = {};
  std::string_view heading = {};  // a group heading that --help shows before this option
  bool setting = false;           // may be set in the settings file too
};

// What the command line asks for beyond the options it gives.
enum class Request { Run, Help, Version };

// An option found on the command line, with its value (empty for a flag).
struct Given {
  const Option* option = nullptr;
  std::string value;
};

struct CommandLine {
  Request request = Request::Run;
  std::vector<Given> given;  // in their order
  // The value given for the option named so, or nothing.
  const Given* Find(std::string_view name) const;
};

// Reads the arguments against the table: "--name value" and "--name=value"; each option at most
// once; "--" ends the options (both programs take no other arguments, so anything after it is
// unexpected). -h/--help anywhere before "--" asks for the help whatever else is there; -V/--version
// asks for the version. Throws UsageError, naming the option.
CommandLine ReadCommandLine(std::span<const Option> options, std::span<const std::string_view> args);

// Applies what was given, in order, through each option's apply (rows without one are the
// program's own to read). A BadValue becomes a UsageError "--scale 0: expected ...".
void Apply(const CommandLine& line);

// "<lead> <program> [--name VALUE] ... [-h|--help] [-V|--version] <tail>", wrapped within 80
// columns, the lines after the first indented under the first option; ends in a line break.
std::string UsageLines(std::string_view lead, std::string_view program, std::span<const Option> options,
                       std::string_view tail = {});

// The options part of --help: "Options:", -h/--help and -V/--version, then each option with its
// help beside it (headings before their groups); within 80 columns.
std::string OptionsHelp(std::span<const Option> options);

// Words of `text` wrapped to lines of at most `width` columns, each line after the first starting
// with `indent` (the first one is the caller's to start); a word longer than a line stands alone.
std::string Wrapped(std::string_view text, std::size_t width, std::size_t indent = 0);

// The settings file: one "name = value" a line, the names of the table's options marked as
// settings (a flag's value true or false, yes or no, on or off); a line whose first character
// other than a blank is "#" is a comment, blank lines are ignored. Each setting at most once.
// Throws UsageError naming the file, the line and what the option accepts.
void ApplySettings(std::span<const Option> options, std::string_view file, std::string_view text);

// The names of the options marked as settings, "fullscreen, scale, ...".
std::string SettingNames(std::span<const Option> options);

// Where the settings file is: $XDG_CONFIG_HOME/guess-game/guess-game.conf, or under ~/.config
// when that is unset or not an absolute path; empty when neither is known.
std::string DefaultSettingsFile(const char* xdgConfigHome, const char* home);

}  // namespace guess::app
