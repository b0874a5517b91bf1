// A WebM file of one VP9 track (1) and one Opus track (2), written as the packets come: clusters of
// at most five seconds, each video key frame opening one, in time order across the tracks, then
// the index of the key frames. A file that can seek gets its length, its duration and where its
// index is filled in at the end; one that cannot (a pipe) goes without them. Nothing in it depends
// on when or where it was made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace guess::video {

struct WebmTracks {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> opusHead;  // the Opus identification header
  std::int64_t codecDelayNanos = 0;    // the sound the decoder drops at the start
  std::string application;             // for the file's muxing and writing application
};

class WebmMuxer {
 public:
  WebmMuxer();
  ~WebmMuxer();
  WebmMuxer(const WebmMuxer&) = delete;
  WebmMuxer& operator=(const WebmMuxer&) = delete;

  // Writes the file's head. False when it cannot be written.
  bool Start(std::FILE* file, bool seekable, const WebmTracks& tracks);
  // Each track's packets in their own order of time, on the game's clock from 0.
  void AddVideo(std::int64_t nanos, std::span<const std::uint8_t> frame, bool key);
  // `discardNanos`: how much of the packet's end is not played (the last packet's padding).
  void AddAudio(std::int64_t nanos, std::span<const std::uint8_t> packet, std::int64_t discardNanos = 0);
  // Writes the rest and the index and, where it can seek, fills in the head. False when a seek failed;
  // failed writes show on the stream.
  bool Finish(std::int64_t durationNanos);

 private:
  // The container library's objects stay out of the writer's way.
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace guess::video
