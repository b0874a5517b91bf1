// Any turtle macro, in any graphics mode and with itself as a sub-macro, either draws or stops
// with the machine's error.
#include <cstdint>
#include <string>

#include "platform/headless/headless_platform.h"
#include "services/display.h"
#include "services/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr int kModes[] = {1, 7, 9};
  guess::HeadlessPlatform platform(guess::HeadlessPlatform::Options{});
  guess::Display display(platform);
  std::string macro(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    display.SetScreenMode(kModes[data[0] % 3]);
    if (data[0] & 4) display.SetViewport({20, 20}, {200, 150}, std::nullopt, 1, guess::CoordinateMode::Relative);
    display.DrawMacro(macro, guess::MacroVariables{{"self", macro}, {"t", "F60 L120 E60"}});
  } catch (const guess::ProgramStop&) {
  }
  return 0;
}
