// Records a headless run for the replay tool and the benchmarks: a numbered PNG of the screen at
// every pause, line read and the end, the events as JSON Lines, and the speaker as a WAV file.
// Every file is written whole or not at all (OutputFile): the log goes into a temporary file as the
// run goes and takes its name at the end.
#pragma once

#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/files/output_file.h"
#include "platform/files/png_writer.h"

namespace guess {

struct RecorderOptions {
  std::string screensDir;  // empty: no screenshots
  std::string logPath;     // empty: no event log
  std::string wavPath;     // empty: no sound file
};

// Whether `name` is a screen file as the recorder names them: NNN-pause.png, NNN-input.png or
// NNN-end.png, NNN three digits or more.
bool IsScreenFileName(std::string_view name);

// Attaches itself to the platform's sinks, so it must outlive the run. Screen files of an earlier
// run in the screens directory are removed first, so the directory holds this run's screens alone.
// A file that cannot be written never stops the run: the problem is kept (once per output) and
// reported by Finish. The screens are all written or none: when one fails, those before it go.
class RunRecorder {
 public:
  RunRecorder(HeadlessPlatform& platform, RecorderOptions options);
  RunRecorder(const RunRecorder&) = delete;
  RunRecorder& operator=(const RunRecorder&) = delete;

  // After the run: closes the log and writes the WAV up to the end of the run (the exit; without
  // one, the end of the last sound if that is later). Gives every problem met, one message each.
  std::vector<std::string> Finish();

 private:
  void PrepareScreens();
  void SaveScreen(std::string_view what);
  void WriteEvent(const HeadlessPlatform::LoggedEvent& event);

  HeadlessPlatform& platform_;
  RecorderOptions options_;
  ScreenPngWriter screens_;
  OutputFile log_;
  std::vector<char> logBuffer_;
  bool screensFailed_ = false;
  bool logFailed_ = false;
  int screensTaken_ = 0;
  std::vector<std::string> screensWritten_;
  std::vector<std::string> errors_;
};

}  // namespace guess
