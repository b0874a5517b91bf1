// The replay recorders: screenshots named in run order, one JSON object a line, and the WAV at the
// end, when the length of the run is known.
#include "platform/headless/run_recorder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/files/wav_writer.h"

namespace guess {
namespace {

// The log is written in large pieces: a run's log is some hundred kilobytes.
constexpr std::size_t kLogBufferBytes = 1 << 16;

}  // namespace

bool IsScreenFileName(std::string_view name) {
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash < 3) return false;
  if (name.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) return false;
  const std::string_view what = name.substr(dash + 1);
  return what == "pause.png" || what == "input.png" || what == "end.png";
}

RunRecorder::RunRecorder(HeadlessPlatform& platform, RecorderOptions options)
    : platform_(platform), options_(std::move(options)) {
  if (!options_.screensDir.empty()) {
    PrepareScreens();
    platform_.SetScreenSink([this](std::string_view what) { SaveScreen(what); });
  }
  if (!options_.logPath.empty()) {
    std::string error;
    if (log_.Open(options_.logPath, &error)) {
      logBuffer_.resize(kLogBufferBytes);
      std::setvbuf(log_.get(), logBuffer_.data(), _IOFBF, logBuffer_.size());
    } else {
      errors_.push_back(error);
      logFailed_ = true;
    }
    platform_.SetEventSink([this](const HeadlessPlatform::LoggedEvent& event) { WriteEvent(event); });
  }
}

void RunRecorder::PrepareScreens() {
  namespace fs = std::filesystem;
  const fs::path dir(options_.screensDir);
  std::error_code failure;
  fs::create_directories(dir, failure);
  if (failure) {
    errors_.push_back(options_.screensDir + ": cannot create the directory (" + failure.message() + ")");
    screensFailed_ = true;
    return;
  }
  // An earlier run's screens would stand beside this run's as if they belonged to it.
  for (fs::directory_iterator entry(dir, failure), end; !failure && entry != end; entry.increment(failure)) {
    if (!IsScreenFileName(entry->path().filename().string())) continue;
    std::error_code kept;
    if (entry->is_directory(kept) || !fs::remove(entry->path(), kept)) {
      errors_.push_back(entry->path().string() + ": cannot remove this screen of an earlier run (" +
                        (kept ? kept.message() : std::string("a directory")) + ")");
      screensFailed_ = true;
      return;
    }
  }
  if (failure) {
    errors_.push_back(options_.screensDir + ": cannot read the directory (" + failure.message() + ")");
    screensFailed_ = true;
  }
}

void RunRecorder::SaveScreen(std::string_view what) {
  ++screensTaken_;  // numbers follow the run even when a file fails
  const Framebuffer* framebuffer = platform_.framebuffer();
  if (screensFailed_ || framebuffer == nullptr) return;
  std::array<char, 16> number{};
  std::snprintf(number.data(), number.size(), "%03d-", screensTaken_);
  const std::string path =
      (std::filesystem::path(options_.screensDir) / (std::string(number.data()) + std::string(what) + ".png")).string();
  std::string error;
  if (screens_.Write(path, *framebuffer, &error)) {
    screensWritten_.push_back(path);
    return;
  }
  errors_.push_back(error);  // the rest would fail the same way
  screensFailed_ = true;
  // The run's screens are all there or none: the ones before would pass for a shorter run.
  for (const std::string& written : screensWritten_) std::remove(written.c_str());
  screensWritten_.clear();
}

void RunRecorder::WriteEvent(const HeadlessPlatform::LoggedEvent& event) {
  if (logFailed_) return;
  std::FILE* file = log_.get();
  if (std::fwrite(event.json.data(), 1, event.json.size(), file) != event.json.size() || std::fputc('\n', file) == EOF) {
    errors_.push_back(options_.logPath + ": write failed (" + std::strerror(errno) + ")");
    logFailed_ = true;
    log_.Discard();  // a log cut short must not look whole
  }
}

std::vector<std::string> RunRecorder::Finish() {
  platform_.FlushEvents();  // sounds still held back when a run ends without an exit event
  if (!options_.logPath.empty() && !logFailed_) {
    std::string error;
    if (!log_.Commit(&error)) errors_.push_back(error);
    logFailed_ = true;  // once only
  }
  if (!options_.wavPath.empty()) {
    // The run's end: the exit, where the sound was cut.
    const std::int64_t end = platform_.ended() ? SampleAtTick(platform_.Now())
                                               : std::max(SampleAtTick(platform_.Now()), platform_.synth().EndSample());
    std::string error;
    if (!WriteWav(options_.wavPath, platform_.synth(), end, &error)) errors_.push_back(error);
    options_.wavPath.clear();  // once only
  }
  return errors_;
}

}  // namespace guess
