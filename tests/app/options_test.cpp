// The option parser both programs share, and the settings file read with the same table: what a
// command line or a settings line gives, and the message for each way it can be wrong.
#include "app/options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using guess::app::BadValue;
using guess::app::Option;
using guess::app::Request;
using guess::app::UsageError;

// A small program: a flag, a number, a path, two options that are one, and one the settings
// file may not set.
struct Program {
  std::map<std::string, std::string> set;  // what was applied, by option
  std::vector<Option> options;
  Program() {
    auto keep = [this](const char* name) { return [this, name](const std::string& value) { set[name] = value; }; };
    options = {
        {.name = "mute", .help = "no sound", .apply = keep("mute"), .setting = true},
        {.name = "scale",
         .value = "N",
         .help = "the scale",
         .apply =
             [this](const std::string& value) {
               if (value != "1" && value != "2") throw BadValue("expected 1 or 2");
               set["scale"] = value;
             },
         .setting = true},
        {.name = "log", .value = "FILE", .help = "the log", .apply = keep("log"), .needs = "a file name"},
        {.name = "keys", .value = "SCRIPT", .help = "keys", .apply = keep("keys"), .mayBeEmpty = true, .oneOf = "one script"},
        {.name = "keys-file", .value = "FILE", .help = "keys from a file", .apply = keep("keys-file"), .oneOf = "one script"},
    };
  }
  // The request, or the message of the UsageError.
  std::string Run(const std::vector<std::string_view>& args) {
    try {
      const guess::app::CommandLine line = guess::app::ReadCommandLine(options, args);
      if (line.request != Request::Run) return line.request == Request::Help ? "help" : "version";
      guess::app::Apply(line);
      return "run";
    } catch (const UsageError& error) {
      return error.what();
    }
  }
};

TEST(Options, CommandLines) {
  struct Case {
    std::vector<std::string_view> args;
    std::string outcome;                       // "run", "help", "version" or the message
    std::map<std::string, std::string> set;    // for "run"
  };
  const std::vector<Case> cases = {
      {{}, "run", {}},
      {{"--mute", "--scale", "2", "--log=a=b"}, "run", {{"mute", ""}, {"scale", "2"}, {"log", "a=b"}}},
      {{"--log", "--mute"}, "run", {{"log", "--mute"}}},  // a value is the next argument, whatever it is
      {{"--keys="}, "run", {{"keys", ""}}},
      {{"--keys", ""}, "run", {{"keys", ""}}},
      {{"--mute", "--"}, "run", {{"mute", ""}}},
      {{"--scale=3"}, "--scale 3: expected 1 or 2", {}},
      {{"--scale"}, "--scale needs a value", {}},
      {{"--scale="}, "--scale needs a value", {}},
      {{"--log", ""}, "--log needs a file name", {}},
      {{"--mute=yes"}, "--mute takes no value", {}},
      {{"--help=1"}, "--help takes no value", {}},
      {{"--log", "a", "--log=b"}, "--log is given twice", {}},
      {{"--mute", "--mute"}, "--mute is given twice", {}},
      {{"--keys", "a", "--keys-file", "b"}, "one script", {}},
      {{"--bogus"}, "unknown option --bogus", {}},
      {{"--Mute"}, "unknown option --Mute", {}},
      {{"--mut"}, "unknown option --mut", {}},  // no abbreviations
      {{"-x"}, "unknown option -x", {}},
      {{"stray"}, "unexpected argument stray", {}},
      {{"-"}, "unexpected argument -", {}},
      {{"--", "--mute"}, "unexpected argument --mute", {}},
      {{"--bogus", "--scale=3"}, "unknown option --bogus", {}},  // the first fault
      {{"-h"}, "help", {}},
      {{"--bogus", "--help"}, "help", {}},  // help wins over any fault
      {{"--scale", "-h"}, "--scale -h: expected 1 or 2", {}},  // a value, not a request
      {{"--", "--help"}, "unexpected argument --help", {}},
      {{"-V"}, "version", {}},
      {{"--version", "--mute"}, "version", {}},
      {{"--version", "--bogus"}, "unknown option --bogus", {}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view arg : c.args) shown += "[" + std::string(arg) + "] ";
    Program program;
    EXPECT_EQ(program.Run(c.args), c.outcome) << shown;
    if (c.outcome == "run") {
      EXPECT_EQ(program.set, c.set) << shown;
    }
  }
}

TEST(Options, SettingsFiles) {
  struct Case {
    std::string text;
    std::string outcome;  // "ok" or the message
    std::map<std::string, std::string> set;
  };
  const std::vector<Case> cases = {
      {"", "ok", {}},
      {"# the desk\n\n  scale = 2 \r\nmute=yes\n", "ok", {{"scale", "2"}, {"mute", ""}}},
      {"  # indented comment\nmute = false\n", "ok", {}},
      {"mute = on", "ok", {{"mute", ""}}},  // no line break at the end
      {"scale = 3\n", "game.conf: line 1: scale = 3: expected 1 or 2", {}},
      {"\n\nscale\n", "game.conf: line 3: \"scale\": expected name = value (the settings: mute, scale)", {}},
      {"scale =\n", "game.conf: line 1: scale needs a value", {}},
      {"mute = maybe\n", "game.conf: line 1: mute = maybe: expected true or false (or yes or no, on or off)", {}},
      {"log = a\n", "game.conf: line 1: log is not a setting (the settings: mute, scale)", {}},
      {"volume = 5\n", "game.conf: line 1: unknown setting \"volume\" (the settings: mute, scale)", {}},
      {"--scale = 2\n", "game.conf: line 1: unknown setting \"--scale\" (the settings: mute, scale)", {}},
      {"scale = 1\nscale = 2\n", "game.conf: line 2: scale is set twice (first on line 1)", {}},
      {"scale = 2 # big\n", "game.conf: line 1: scale = 2 # big: expected 1 or 2", {}},  // comments are whole lines
  };
  for (const Case& c : cases) {
    Program program;
    std::string outcome = "ok";
    try {
      guess::app::ApplySettings(program.options, "game.conf", c.text);
    } catch (const UsageError& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, c.outcome) << c.text;
    if (c.outcome == "ok") {
      EXPECT_EQ(program.set, c.set) << c.text;
    }
  }
}

TEST(Options, SettingsFileIsFoundAsTheDesktopSays) {
  using guess::app::DefaultSettingsFile;
  EXPECT_EQ(DefaultSettingsFile("/x/config", "/home/p"), "/x/config/guess-game/guess-game.conf");
  EXPECT_EQ(DefaultSettingsFile("relative", "/home/p"), "/home/p/.config/guess-game/guess-game.conf");
  EXPECT_EQ(DefaultSettingsFile("", "/home/p"), "/home/p/.config/guess-game/guess-game.conf");
  EXPECT_EQ(DefaultSettingsFile(nullptr, nullptr), "");
}

// The usage lists every option and the help shows every one, all within 80 columns however long
// the help of an option is.
TEST(Options, UsageAndHelpFitEightyColumns) {
  Program program;
  const std::string longHelp = "a long help text that goes on and on, " + std::string(20, 'y') +
                               " and further still, past the end of one line and the next, and ends here";
  program.options[0].help = longHelp;
  program.options.push_back({.name = "an-option-with-a-very-long-name", .value = "VALUE", .help = "short", .heading = "More"});
  const std::string usage = guess::app::UsageLines("usage:", "program", program.options, "(--help for more)");
  const std::string help = guess::app::OptionsHelp(program.options);
  for (const Option& option : program.options) {
    std::string spelt = "--" + std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
    EXPECT_NE(usage.find("[" + spelt + "]"), std::string::npos) << spelt << "\n" << usage;
    EXPECT_NE(help.find("  " + spelt), std::string::npos) << spelt << "\n" << help;
  }
  for (const char* part : {"[-h|--help]", "[-V|--version]", "(--help for more)"}) EXPECT_NE(usage.find(part), std::string::npos);
  EXPECT_EQ(usage.rfind("usage: program [--mute] [--scale N]", 0), 0u) << usage;
  // Too long to share its line: the help goes below, at the column of the others.
  EXPECT_NE(help.find("\nMore:\n  --an-option-with-a-very-long-name VALUE\n" + std::string(26, ' ') + "short\n"), std::string::npos)
      << help;
  for (const std::string& text : {usage, help}) {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u) << text.substr(start, end - start) << "\n" << text;
      if (end > start) {
        EXPECT_NE(text[end - 1], ' ') << "a blank at the end: " << text.substr(start, end - start);
      }
    }
  }
}

}  // namespace
