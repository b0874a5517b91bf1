// What a video is asked for: its file, format and size. Free of FFmpeg, so that a program can read
// the options without loading the encoders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace guess::video {

enum class VideoFormat { Mp4, Webm, Gif };

// The format a file name asks for by its extension (any letter case), or nothing.
std::optional<VideoFormat> VideoFormatOfPath(std::string_view path);

inline constexpr int kDefaultWidth = 960;
inline constexpr int kDefaultHeight = 720;

struct VideoOptions {
  std::string path;
  VideoFormat format = VideoFormat::Mp4;
  int width = kDefaultWidth;
  int height = kDefaultHeight;
};

}  // namespace guess::video
