// The exit statuses of both programs, in one place: the window program, the replay tool and the
// backends that end a run (the headless machine's stuck script) speak the same numbers, which the
// README, --help and the man pages list.
#pragma once

namespace guess::exit_status {

inline constexpr int kEnd = 0;            // the game's end, or the window closed
inline constexpr int kStoppingError = 1;  // the game stopped with an error
inline constexpr int kNoWindow = 1;       // guess-game: no window could open, or the display went away
inline constexpr int kUsage = 2;          // a bad option, input or settings file; outputs that collide
inline constexpr int kStuck = 3;          // headless: no key will come, or the run passed its limit
inline constexpr int kOutput = 4;         // an output (or standard output) could not be written

// Ended by a signal, as shells report it.
constexpr int BySignal(int signal) { return 128 + signal; }

}  // namespace guess::exit_status
