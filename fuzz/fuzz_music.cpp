// Any music macro either gives a schedule of sane tones or stops with the machine's error.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/music.h"
#include "services/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view macro(reinterpret_cast<const char*>(data), size);
  try {
    for (const guess::ScheduledNote& note : guess::ParseMusic(macro, guess::MusicSettings{})) {
      if (note.tone.ticks < 0 || note.silence.ticks < 0 || note.tone.hz < 0 || note.silence.hz != 0) std::abort();
    }
  } catch (const guess::ProgramStop&) {
  }
  return 0;
}
