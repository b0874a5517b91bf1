/*
 * Maps a path's ending to a video format, ignoring letter case.
 */
#include "platform/video/video_options.h"

#include <cctype>

namespace guess::video {

std::optional<VideoFormat> VideoFormatOfPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: "a.gif/b" gives nothing.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  std::string extension;
  // Without the cast, a negative char would be undefined behaviour in tolower.
  for (char c : path.substr(dot + 1)) extension += char(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "mp4") return VideoFormat::Mp4;
  if (extension == "webm") return VideoFormat::Webm;
  if (extension == "gif") return VideoFormat::Gif;
  return std::nullopt;
}

}  // namespace guess::video
