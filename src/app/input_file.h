// Files the programs read (a settings file, a key script, a recording), a line at a time and
// with limits: real ones are a few kilobytes, and a device such as /dev/zero or /dev/urandom given
// as one must get a clear message at once, not fill the memory.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace guess::app {

struct InputLimits {
  std::size_t maxLine = 0;  // bytes in a line, its line break left out
  std::size_t maxFile = 0;  // bytes in all
};

// Why a file could not be read, the message naming it: "game.rec: cannot read the recording (No
// such file or directory)", "game.rec: line 3 is longer than 4 KiB, the most for a recording".
struct InputError : std::invalid_argument {
  InputError(const std::string& message, int why) : std::invalid_argument(message), cause(why) {}
  int cause = 0;  // errno when the file could not be opened or read, else 0
};

// "4 KiB", "64 MiB": a limit as the messages and the help state it.
std::string BytesText(std::size_t bytes);

// Calls `line` with each line of the file at `path`, without its line break; `cut` is true for a
// last line that has none. `what` names the file in messages ("the recording"). Throws InputError
// before the line that breaks a limit is handed on; what `line` throws passes through.
void ReadInputLines(const std::string& path, std::string_view what, InputLimits limits,
                    const std::function<void(std::string_view line, bool cut)>& line);

// The whole file, line breaks kept, within the limits. Throws InputError.
std::string ReadInput(const std::string& path, std::string_view what, InputLimits limits);

}  // namespace guess::app
