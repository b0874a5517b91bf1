// The replay recorders: screenshots named in run order, one JSON object a line, and the WAV at the
// end, when the length of the run is known.
#include "platform/headless/run_recorder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/png_writer.h"
#include "platform/wav_writer.h"

namespace guess {

RunRecorder::RunRecorder(HeadlessPlatform& platform, RecorderOptions options)
    : platform_(platform), options_(std::move(options)) {
  if (!options_.screensDir.empty()) {
    std::error_code failure;
    std::filesystem::create_directories(options_.screensDir, failure);
    if (failure) {
      errors_.push_back(options_.screensDir + ": cannot create the directory (" + failure.message() + ")");
      screensFailed_ = true;
    }
    platform_.SetScreenSink([this](std::string_view what) { SaveScreen(what); });
  }
  if (!options_.logPath.empty()) {
    log_.open(options_.logPath, std::ios::binary | std::ios::trunc);
    if (!log_) {
      errors_.push_back(options_.logPath + ": cannot open for writing");
      logFailed_ = true;
    }
    platform_.SetEventSink([this](const HeadlessPlatform::LoggedEvent& event) { WriteEvent(event); });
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
  if (!WritePng(path, *framebuffer, &error)) {
    errors_.push_back(error);  // the rest would fail the same way
    screensFailed_ = true;
  }
}

void RunRecorder::WriteEvent(const HeadlessPlatform::LoggedEvent& event) {
  if (logFailed_) return;
  log_ << event.json << '\n';
  if (!log_) {
    errors_.push_back(options_.logPath + ": write failed");
    logFailed_ = true;
  }
}

std::vector<std::string> RunRecorder::Finish() {
  platform_.FlushEvents();  // sounds still held back when a run ends without an exit event
  if (log_.is_open()) {
    log_.close();
    if (!log_ && !logFailed_) errors_.push_back(options_.logPath + ": write failed");
    logFailed_ = true;
  }
  if (!options_.wavPath.empty()) {
    const std::int64_t end = std::max(SampleAtTick(platform_.Now()), platform_.synth().EndSample());
    std::string error;
    if (!WriteWav(options_.wavPath, platform_.synth(), end, &error)) errors_.push_back(error);
    options_.wavPath.clear();  // once only
  }
  return errors_;
}

}  // namespace guess
