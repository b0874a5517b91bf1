// What a video is asked for: its file, format and size. Free of FFmpeg, so that a program can read
// the options without loading the encoders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace guess::video {

enum class VideoFormat { Mp4, Webm, Gif };

// The format a file name asks for by its extension (any letter case), or nothing.
std::optional<VideoFormat> VideoFormatOfPath(std::string_view path);

inline constexpr int kDefaultWidth = 960;
inline constexpr int kDefaultHeight = 720;
// A video is 60 pictures for each second of the run: one of days would encode for hours.
inline constexpr std::int64_t kDefaultMaxSeconds = 3600;

struct VideoOptions {
  std::string path;
  VideoFormat format = VideoFormat::Mp4;
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  std::int64_t maxSeconds = kDefaultMaxSeconds;  // the video ends there; the run goes on
};

}  // namespace guess::video
