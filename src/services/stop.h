// How the emulated PC stops a run. A stopping error ("Illegal function call", "Out of memory")
// is raised in one place and reported by the program runner; a normal end carries its exit status.
#pragma once

#include <string>
#include <string_view>

namespace guess {

inline constexpr int kStopStatus = 1;  // a stopping error must not look like success

// A service operation was given an argument outside its limits, or storage ran out.
struct ProgramStop {
  std::string message;
};

// The program ends normally (Machine::ReturnToSystem: the game's end, or Ctrl+C at the keyboard)
// with this status; the start-up display mode has already been restored.
struct ProgramEnd {
  int status = 0;
};

[[noreturn]] inline void StopProgram(std::string_view message) { throw ProgramStop{std::string(message)}; }
[[noreturn]] inline void IllegalFunctionCall() { StopProgram("Illegal function call"); }
[[noreturn]] inline void OutOfMemory() { StopProgram("Out of memory"); }

}  // namespace guess
