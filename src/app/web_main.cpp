// The game in a web page: the page calls main once the player has clicked or pressed a key to
// start, and is told when the game is over. There is no command line; the page asks for records
// (the browser test) and gives a recording to play back through its host object.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "game/run_game.h"
#include "platform/exit_status.h"
#include "platform/records/recording.h"
#include "platform/web/web_host.h"
#include "platform/web/web_platform.h"

int main() {
  guess_web_title(std::string(guess::kTitleLine).c_str());
  guess::web::WebPlatform::Options options;
  options.clockHundredths = std::int64_t(guess_web_time_of_day());
  options.recording = guess_web_recording() != 0;
  // A recorded game the page plays back, from its own time of day.
  guess::Recording playback;
  if (const int size = guess_web_playback_size(); size > 0) {
    std::string text(std::size_t(size) + 1, '\0');
    guess_web_playback_text(text.data(), size + 1);
    text.resize(std::size_t(size));
    try {
      playback = guess::ParseRecording(text);
    } catch (const std::invalid_argument& damage) {
      guess_web_playback_failed(damage.what());
      return guess::exit_status::kUsage;
    }
    options.clockHundredths = playback.clockHundredths;
    options.playback = &playback;
  }
  guess::web::WebPlatform platform(options);
  int status = 0;
  try {
    status = guess::RunProgram(platform);
  } catch (const guess::PlatformExit& exit) {
    if (!exit.message.empty()) std::fprintf(stderr, "guess-game: %s\n", exit.message.c_str());
    status = exit.status;
    platform.Note(guess::GameEvent{.kind = guess::GameEvent::Kind::Exit, .number = status});
  }
  platform.Finish();
  guess_web_ended(status);
  return status;
}
