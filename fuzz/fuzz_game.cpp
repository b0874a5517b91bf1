// Whole headless games from arbitrary key scripts: every run ends with an exit status, or with
// the headless machine's own "script ran dry" exit.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "game/run_game.h"
#include "platform/headless/headless_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  guess::HeadlessPlatform::Options options;
  try {
    options.script = guess::ParseKeyScript(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::invalid_argument&) {
    return 0;
  }
  guess::HeadlessPlatform platform(std::move(options));
  try {
    int status = guess::RunProgram(platform);
    if (status != 0) std::abort();  // the game's own arguments never reach a stopping error
  } catch (const guess::PlatformExit& exit) {
    if (exit.status != 3) std::abort();
  }
  return 0;
}
