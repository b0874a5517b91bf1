// The elements are EBML: an ID, the content's size as a variable-length number, the content. Sizes
// that are only known at the end (the segment's) are written eight bytes wide and filled in; the
// seek index and the duration are held open as Void elements of their exact size.
#include "platform/video/webm_muxer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

namespace guess::video {
namespace {

constexpr std::uint32_t kEbml = 0x1A45DFA3;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kSeekHead = 0x114D9B74;
constexpr std::uint32_t kSeek = 0x4DBB;
constexpr std::uint32_t kSeekId = 0x53AB;
constexpr std::uint32_t kSeekPosition = 0x53AC;
constexpr std::uint32_t kVoid = 0xEC;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kTracks = 0x1654AE6B;
constexpr std::uint32_t kTrackEntry = 0xAE;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kCues = 0x1C53BB6B;
constexpr std::uint32_t kSimpleBlock = 0xA3;
constexpr std::uint32_t kBlockGroup = 0xA0;
constexpr std::uint32_t kBlock = 0xA1;
constexpr std::uint32_t kDiscardPadding = 0x75A2;
constexpr std::uint32_t kDuration = 0x4489;

constexpr int kVideoTrack = 1;
constexpr int kAudioTrack = 2;
constexpr std::int64_t kNanosPerMilli = 1'000'000;
// Players find their place within five seconds; a block's time within its cluster has 16 bits.
constexpr std::int64_t kClusterMillis = 5000;
// Opus needs this much sound before a point it seeks to (80 ms).
constexpr std::int64_t kOpusSeekPreRollNanos = 80'000'000;

class Ebml {
 public:
  std::vector<std::uint8_t> bytes;

  void Id(std::uint32_t id) {
    for (int shift = (std::bit_width(id) - 1) / 8 * 8; shift >= 0; shift -= 8) bytes.push_back(std::uint8_t(id >> shift));
  }
  // `width` 0: as few bytes as the number needs (all ones in a width mean "unknown").
  void Size(std::uint64_t size, int width = 0) {
    if (width == 0) {
      width = 1;
      while (width < 8 && size >= (std::uint64_t{1} << (7 * width)) - 1) ++width;
    }
    const std::uint64_t marked = size | std::uint64_t{1} << (7 * width);
    for (int i = width - 1; i >= 0; --i) bytes.push_back(std::uint8_t(marked >> (8 * i)));
  }
  void Uint(std::uint32_t id, std::uint64_t value, int width = 0) {
    if (width == 0) width = std::max(1, int(std::bit_width(value) + 7) / 8);
    Id(id);
    Size(std::uint64_t(width));
    for (int i = width - 1; i >= 0; --i) bytes.push_back(std::uint8_t(value >> (8 * i)));
  }
  void Int(std::uint32_t id, std::int64_t value) {
    int width = 1;
    while (width < 8 && (value < -(std::int64_t{1} << (8 * width - 1)) || value >= std::int64_t{1} << (8 * width - 1))) ++width;
    Uint(id, std::uint64_t(value) & (width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1), width);
  }
  void Float(std::uint32_t id, double value) { Uint(id, std::bit_cast<std::uint64_t>(value), 8); }
  void Binary(std::uint32_t id, std::span<const std::uint8_t> data) {
    Id(id);
    Size(data.size());
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  void String(std::uint32_t id, std::string_view text) {
    Binary(id, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  void Master(std::uint32_t id, const Ebml& content) { Binary(id, content.bytes); }
  // A Void element of exactly `total` bytes (2 to 128).
  void Void(std::size_t total) {
    Id(kVoid);
    Size(total - 2);
    bytes.resize(bytes.size() + total - 2, 0);
  }
};

std::int64_t Millis(std::int64_t nanos) { return (nanos + kNanosPerMilli / 2) / kNanosPerMilli; }

Ebml SeekHead(std::uint64_t info, std::uint64_t tracks, std::uint64_t cues) {
  Ebml head;
  for (const auto& [id, at] : {std::pair{kInfo, info}, std::pair{kTracks, tracks}, std::pair{kCues, cues}}) {
    Ebml seek;
    Ebml idBytes;
    idBytes.Id(id);
    seek.Binary(kSeekId, idBytes.bytes);
    seek.Uint(kSeekPosition, at, 8);  // the same size whatever the position, to fill in its place
    head.Master(kSeek, seek);
  }
  Ebml element;
  element.Master(kSeekHead, head);
  return element;
}

}  // namespace

void WebmMuxer::Write(std::span<const std::uint8_t> bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
  written_ += bytes.size();
}

bool WebmMuxer::Start(std::FILE* file, bool seekable, const WebmTracks& tracks) {
  file_ = file;
  seekable_ = seekable;
  Ebml head;
  {
    Ebml ebml;
    ebml.Uint(0x4286, 1);  // EBMLVersion
    ebml.Uint(0x42F7, 1);  // EBMLReadVersion
    ebml.Uint(0x42F2, 4);  // EBMLMaxIDLength
    ebml.Uint(0x42F3, 8);  // EBMLMaxSizeLength
    ebml.String(0x4282, "webm");
    ebml.Uint(0x4287, 4);  // DocTypeVersion: CodecDelay, SeekPreRoll and DiscardPadding are of 4
    ebml.Uint(0x4285, 2);  // DocTypeReadVersion
    head.Master(kEbml, ebml);
  }
  head.Id(kSegment);
  segmentSizeAt_ = head.bytes.size();
  head.Size((std::uint64_t{1} << 56) - 1, 8);  // unknown, until the end
  segmentStart_ = head.bytes.size();
  seekHeadAt_ = head.bytes.size();
  head.Void(SeekHead(0, 0, 0).bytes.size());
  infoAt_ = head.bytes.size() - segmentStart_;
  {
    Ebml info;
    info.Uint(0x2AD7B1, kNanosPerMilli);  // TimestampScale: block times in milliseconds
    info.String(0x4D80, tracks.application);  // MuxingApp
    info.String(0x5741, tracks.application);  // WritingApp
    durationAt_ = info.bytes.size();
    info.Void(11);  // the Duration's place: an ID of two bytes, a size of one, a double
    Ebml element;
    element.Master(kInfo, info);
    durationAt_ += head.bytes.size() + (element.bytes.size() - info.bytes.size());
    head.bytes.insert(head.bytes.end(), element.bytes.begin(), element.bytes.end());
  }
  tracksAt_ = head.bytes.size() - segmentStart_;
  {
    Ebml video;
    video.Uint(0xD7, kVideoTrack);  // TrackNumber
    video.Uint(0x73C5, kVideoTrack);  // TrackUID, the same every time
    video.Uint(0x83, 1);  // TrackType: video
    video.Uint(0x9C, 0);  // FlagLacing
    video.String(0x22B59C, "und");  // Language
    video.String(0x86, "V_VP9");
    video.Uint(0x23E383, std::uint64_t(1'000'000'000 / 60));  // DefaultDuration, one frame
    Ebml picture;
    picture.Uint(0xB0, std::uint64_t(tracks.width));  // PixelWidth, PixelHeight
    picture.Uint(0xBA, std::uint64_t(tracks.height));
    Ebml colour;
    colour.Uint(0x55B1, 1);  // MatrixCoefficients: BT.709
    colour.Uint(0x55B9, 1);  // Range: limited
    colour.Uint(0x55BA, 1);  // TransferCharacteristics: BT.709
    colour.Uint(0x55BB, 1);  // Primaries: BT.709
    picture.Master(0x55B0, colour);
    video.Master(0xE0, picture);

    Ebml audio;
    audio.Uint(0xD7, kAudioTrack);
    audio.Uint(0x73C5, kAudioTrack);
    audio.Uint(0x83, 2);  // TrackType: audio
    audio.Uint(0x9C, 0);
    audio.String(0x22B59C, "und");
    audio.String(0x86, "A_OPUS");
    audio.Binary(0x63A2, tracks.opusHead);  // CodecPrivate
    audio.Uint(0x56AA, std::uint64_t(tracks.codecDelayNanos));  // CodecDelay
    audio.Uint(0x56BB, kOpusSeekPreRollNanos);  // SeekPreRoll
    Ebml sound;
    sound.Float(0xB5, 48000.0);  // SamplingFrequency
    sound.Uint(0x9F, 1);  // Channels
    sound.Uint(0x6264, 16);  // BitDepth
    audio.Master(0xE1, sound);

    Ebml entries;
    entries.Master(kTrackEntry, video);
    entries.Master(kTrackEntry, audio);
    head.Master(kTracks, entries);
  }
  Write(head.bytes);
  return true;
}

void WebmMuxer::AddVideo(std::int64_t nanos, std::span<const std::uint8_t> frame, bool key) {
  video_.push_back({kVideoTrack, nanos, {frame.begin(), frame.end()}, key, 0});
  Interleave(false);
}

void WebmMuxer::AddAudio(std::int64_t nanos, std::span<const std::uint8_t> packet, std::int64_t discardNanos) {
  audio_.push_back({kAudioTrack, nanos, {packet.begin(), packet.end()}, true, discardNanos});
  Interleave(false);
}

// A packet goes out once the other track has one as late or later (or, at the end, has none left);
// a picture goes before a sound of the same moment.
void WebmMuxer::Interleave(bool all) {
  while (!video_.empty() || !audio_.empty()) {
    if (!all && (video_.empty() || audio_.empty())) return;
    std::deque<Block>& next =
        audio_.empty() || (!video_.empty() && video_.front().nanos <= audio_.front().nanos) ? video_ : audio_;
    WriteBlock(next.front());
    next.pop_front();
  }
}

void WebmMuxer::WriteBlock(const Block& block) {
  const std::int64_t millis = Millis(block.nanos);
  const bool keyFrame = block.track == kVideoTrack && block.key;
  if (!clusterOpen_ || (keyFrame && cluster_.size() > 0) || millis - clusterMillis_ >= kClusterMillis) {
    FlushCluster();
    clusterOpen_ = true;
    clusterMillis_ = millis;
    clusterAt_ = written_ - segmentStart_;
    Ebml timestamp;
    timestamp.Uint(0xE7, std::uint64_t(millis));
    cluster_ = std::move(timestamp.bytes);
  }
  if (keyFrame) cues_.push_back({millis, clusterAt_, cluster_.size()});
  Ebml header;  // track, time within the cluster, flags
  header.Size(std::uint64_t(block.track));
  const std::int64_t relative = millis - clusterMillis_;
  header.bytes.push_back(std::uint8_t(relative >> 8));
  header.bytes.push_back(std::uint8_t(relative));
  header.bytes.push_back(block.key ? 0x80 : 0x00);
  Ebml element;
  if (block.discardNanos > 0) {
    Ebml group;
    group.Id(kBlock);
    group.Size(header.bytes.size() + block.data.size());
    group.bytes.insert(group.bytes.end(), header.bytes.begin(), header.bytes.end());
    group.bytes.insert(group.bytes.end(), block.data.begin(), block.data.end());
    group.Int(kDiscardPadding, block.discardNanos);
    element.Master(kBlockGroup, group);
  } else {
    element.Id(kSimpleBlock);
    element.Size(header.bytes.size() + block.data.size());
    element.bytes.insert(element.bytes.end(), header.bytes.begin(), header.bytes.end());
    element.bytes.insert(element.bytes.end(), block.data.begin(), block.data.end());
  }
  cluster_.insert(cluster_.end(), element.bytes.begin(), element.bytes.end());
}

void WebmMuxer::FlushCluster() {
  if (!clusterOpen_) return;
  Ebml head;
  head.Id(kCluster);
  head.Size(cluster_.size());
  Write(head.bytes);
  Write(cluster_);
  cluster_.clear();
  clusterOpen_ = false;
}

bool WebmMuxer::Finish(std::int64_t durationNanos) {
  Interleave(true);
  FlushCluster();
  const std::uint64_t cuesAt = written_ - segmentStart_;
  {
    Ebml points;
    for (const Cue& cue : cues_) {
      Ebml position;
      position.Uint(0xF7, kVideoTrack);  // CueTrack
      position.Uint(0xF1, cue.cluster);  // CueClusterPosition
      position.Uint(0xF0, cue.block);  // CueRelativePosition
      Ebml point;
      point.Uint(0xB3, std::uint64_t(cue.millis));  // CueTime
      point.Master(0xB7, position);
      points.Master(0xBB, point);
    }
    Ebml cues;
    cues.Master(kCues, points);
    Write(cues.bytes);
  }
  if (!seekable_) return true;
  const std::uint64_t end = written_;
  auto patch = [&](std::uint64_t at, const Ebml& bytes) {
    if (std::fseek(file_, long(at), SEEK_SET) != 0) return false;
    std::fwrite(bytes.bytes.data(), 1, bytes.bytes.size(), file_);
    return true;
  };
  Ebml size;
  size.Size(end - segmentStart_, 8);
  Ebml duration;
  duration.Float(kDuration, double(durationNanos) / kNanosPerMilli);
  const bool patched = patch(segmentSizeAt_, size) && patch(seekHeadAt_, SeekHead(infoAt_, tracksAt_, cuesAt)) &&
                       patch(durationAt_, duration) && std::fseek(file_, long(end), SEEK_SET) == 0;
  return patched;
}

}  // namespace guess::video
