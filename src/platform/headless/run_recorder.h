// Records a headless run for the replay tool and the benchmarks: a numbered PNG of the screen at
// every pause, line read and the end, the events as JSON Lines, and the speaker as a WAV file.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace guess {

struct RecorderOptions {
  std::string screensDir;  // empty: no screenshots
  std::string logPath;     // empty: no event log
  std::string wavPath;     // empty: no sound file
};

// Attaches itself to the platform's sinks, so it must outlive the run. A file that cannot be written
// never stops the run: the problem is kept (once per output) and reported by Finish.
class RunRecorder {
 public:
  RunRecorder(HeadlessPlatform& platform, RecorderOptions options);
  RunRecorder(const RunRecorder&) = delete;
  RunRecorder& operator=(const RunRecorder&) = delete;

  // After the run: closes the log and writes the WAV up to the end of the run or of the last sound,
  // whichever is later. Gives every problem met, one message each.
  std::vector<std::string> Finish();

 private:
  void SaveScreen(std::string_view what);
  void WriteEvent(const HeadlessPlatform::LoggedEvent& event);

  HeadlessPlatform& platform_;
  RecorderOptions options_;
  std::ofstream log_;
  bool screensFailed_ = false;
  bool logFailed_ = false;
  int screensTaken_ = 0;
  std::vector<std::string> errors_;
};

}  // namespace guess
