// The WebM muxer's file read back element by element: what a player needs to find its way (the
// segment's size, the seek index, the duration, the key frames' index), the packets in time order
// and intact, sizes on the edges of the variable-length numbers, and a file that cannot seek.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "platform/video/webm_muxer.h"

namespace guess::video {
namespace {

constexpr std::uint32_t kSegment = 0x18538067, kSeekHead = 0x114D9B74, kSeek = 0x4DBB, kInfo = 0x1549A966,
                        kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kCluster = 0x1F43B675, kCues = 0x1C53BB6B,
                        kCuePoint = 0xBB, kCuePositions = 0xB7, kBlockGroup = 0xA0, kVoid = 0xEC, kEbml = 0x1A45DFA3;
const std::vector<std::uint32_t> kMasters = {kEbml, kSegment, kSeekHead, kSeek, kInfo, kTracks, kTrackEntry,
                                             kCluster, kCues, kCuePoint, kCuePositions, kBlockGroup, 0xE0, 0xE1, 0x55B0};

struct Element {
  std::uint32_t id = 0;
  std::size_t at = 0;    // where its ID starts
  std::size_t data = 0;  // where its content starts
  std::size_t end = 0;
  bool unknownSize = false;
};

class Reader {
 public:
  explicit Reader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // The elements from `from` to `to`.
  std::vector<Element> Children(std::size_t from, std::size_t to) const {
    std::vector<Element> out;
    for (std::size_t at = from; at < to;) {
      Element e;
      e.at = at;
      std::size_t length = 0;
      e.id = std::uint32_t(Number(at, true, &length));
      at += length;
      const std::uint64_t size = Number(at, false, &length);
      e.unknownSize = size == (std::uint64_t{1} << (7 * length)) - 1;
      e.data = at + length;
      e.end = e.unknownSize ? to : e.data + size;
      EXPECT_LE(e.end, to) << "element " << std::hex << e.id << " runs past its parent";
      out.push_back(e);
      at = e.end;
    }
    return out;
  }
  std::vector<Element> Children(const Element& e) const { return Children(e.data, e.end); }
  std::optional<Element> Child(const Element& parent, std::uint32_t id) const {
    for (const Element& e : Children(parent))
      if (e.id == id) return e;
    return std::nullopt;
  }
  std::uint64_t Uint(const Element& e) const {
    std::uint64_t value = 0;
    for (std::size_t i = e.data; i < e.end; ++i) value = value << 8 | bytes_[i];
    return value;
  }
  std::uint64_t Uint(const Element& parent, std::uint32_t id) const {
    const auto child = Child(parent, id);
    EXPECT_TRUE(child) << std::hex << id;
    return child ? Uint(*child) : 0;
  }
  std::vector<std::uint8_t> Bytes(const Element& e) const { return {bytes_.begin() + long(e.data), bytes_.begin() + long(e.end)}; }
  std::uint64_t Number(std::size_t at, bool keepMarker, std::size_t* length) const {
    const std::uint8_t first = bytes_.at(at);
    *length = std::size_t(std::countl_zero(first)) + 1;
    std::uint64_t value = keepMarker ? first : first & (0xFF >> *length);
    for (std::size_t i = 1; i < *length; ++i) value = value << 8 | bytes_.at(at + i);
    return value;
  }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

struct Packet {
  int track = 0;
  std::int64_t millis = 0;
  bool key = false;
  std::vector<std::uint8_t> data;
  std::int64_t discard = 0;
  bool operator==(const Packet&) const = default;
};

// A block's packet, its time from its cluster's.
Packet ReadBlock(const Reader& file, const Element& block, std::int64_t clusterMillis) {
  const std::vector<std::uint8_t> bytes = file.Bytes(block);
  Packet p;
  p.track = bytes[0] & 0x7F;
  p.millis = clusterMillis + std::int16_t(bytes[1] << 8 | bytes[2]);
  p.key = (bytes[3] & 0x80) != 0;
  p.data.assign(bytes.begin() + 4, bytes.end());
  return p;
}

// Frames of lengths that put a block's size on each side of a size byte's limits (2^7 - 1 and
// 2^14 - 1 are "unknown" and must not be used), audio every 20 ms, for 12 s: a key frame at 0 and
// at 8 1/3 s, so clusters end both by time and by key frames; the last sound has a padding to drop.
struct Fixture {
  static constexpr std::int64_t kMillis = 12000;
  std::vector<Packet> sent;
  WebmTracks tracks{.width = 320, .height = 240, .opusHead = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0x38, 1, 0x80, 0xBB, 0, 0, 0, 0, 0},
                    .codecDelayNanos = 6'500'000, .application = "test"};

  Reader Make(bool seekable, bool withPackets = true) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    WebmMuxer muxer;
    EXPECT_TRUE(muxer.Start(file, seekable, tracks));
    const std::vector<std::size_t> lengths = {1, 122, 123, 124, 16378, 16379, 16380, 40};
    std::int64_t audio = 0;
    for (std::int64_t frame = 0; withPackets && frame * 1000 < kMillis * 60; ++frame) {
      const std::int64_t nanos = frame * 1'000'000'000 / 60;
      for (; audio * 20'000'000 <= nanos; ++audio) {
        const bool last = (audio + 1) * 20 >= kMillis;
        std::vector<std::uint8_t> data(7, std::uint8_t(audio));
        muxer.AddAudio(audio * 20'000'000, data, last ? 166'667 : 0);
        sent.push_back({2, audio * 20, true, data, last ? 166'667 : 0});
      }
      const bool key = frame == 0 || frame == 500;
      std::vector<std::uint8_t> data(lengths[std::size_t(frame) % lengths.size()], std::uint8_t(frame));
      data[0] = std::uint8_t(frame >> 8);
      muxer.AddVideo(nanos, data, key);
      sent.push_back({1, (nanos + 500'000) / 1'000'000, key, data, 0});
    }
    EXPECT_TRUE(muxer.Finish(kMillis * 1'000'000));
    std::vector<std::uint8_t> bytes(std::size_t(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return Reader(std::move(bytes));
  }
};

// Reads every cluster's packets, checking each cluster on the way; gives the key frames' places too.
struct Clusters {
  std::vector<Packet> packets;
  std::map<std::int64_t, std::pair<std::size_t, std::size_t>> keyAt;  // ms: the cluster's and the block's offsets
};
Clusters ReadClusters(const Reader& file, const Element& segment) {
  Clusters out;
  for (const Element& cluster : file.Children(segment)) {
    if (cluster.id != kCluster) continue;
    const std::vector<Element> children = file.Children(cluster);
    EXPECT_EQ(children.front().id, 0xE7u) << "a cluster starts with its time";
    const auto start = std::int64_t(file.Uint(children.front()));
    for (std::size_t i = 1; i < children.size(); ++i) {
      Packet p;
      if (children[i].id == kBlockGroup) {
        p = ReadBlock(file, *file.Child(children[i], 0xA1), start);
        p.discard = std::int64_t(file.Uint(children[i], 0x75A2));
        p.key = true;  // a group tells no key flag; only the sound is grouped here
      } else {
        EXPECT_EQ(children[i].id, 0xA3u);
        p = ReadBlock(file, children[i], start);
      }
      EXPECT_LT(p.millis - start, 5000) << "a cluster holds at most five seconds";
      if (!out.packets.empty()) {
        EXPECT_GE(p.millis, out.packets.back().millis) << "in time order";
      }
      if (p.track == 1 && p.key) {
        EXPECT_EQ(i, 1u) << "a key frame opens its cluster";
        out.keyAt[p.millis] = {cluster.at - segment.data, children[i].at - cluster.data};
      }
      out.packets.push_back(p);
    }
  }
  return out;
}

// The seek index's entries: each element's ID and its place from the segment's data.
std::map<std::uint32_t, std::size_t> Sought(const Reader& file, const Element& seekHead) {
  std::map<std::uint32_t, std::size_t> sought;
  for (const Element& seek : file.Children(seekHead)) {
    const std::vector<std::uint8_t> id = file.Bytes(*file.Child(seek, 0x53AB));
    sought[std::uint32_t(id[0]) << 24 | id[1] << 16 | id[2] << 8 | id[3]] = file.Uint(seek, 0x53AC);
  }
  return sought;
}

// Each track's packets as they were sent.
std::vector<Packet> OfTrack(std::vector<Packet> packets, int track) {
  std::erase_if(packets, [&](const Packet& p) { return p.track != track; });
  return packets;
}

TEST(WebmMuxer, AFileThatSeeksHasItsSizeIndexAndDurationAndEveryPacketIntact) {
  Fixture fixture;
  const Reader file = fixture.Make(true);
  const std::vector<Element> top = file.Children(0, file.size());
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(file.Bytes(*file.Child(top[0], 0x4282)), (std::vector<std::uint8_t>{'w', 'e', 'b', 'm'}));
  const Element& segment = top[1];
  ASSERT_EQ(segment.id, kSegment);
  EXPECT_FALSE(segment.unknownSize);
  EXPECT_EQ(segment.end, file.size());

  // The seek index names where Info, Tracks and Cues are, from the segment's data.
  const std::vector<Element> parts = file.Children(segment);
  ASSERT_EQ(parts.front().id, kSeekHead);
  std::map<std::uint32_t, std::size_t> sought = Sought(file, parts.front());
  ASSERT_EQ(sought.size(), 3u);
  for (const std::uint32_t id : {kInfo, kTracks, kCues}) {
    const auto found = std::find_if(parts.begin(), parts.end(), [&](const Element& e) { return e.at - segment.data == sought[id]; });
    ASSERT_NE(found, parts.end()) << std::hex << id;
    EXPECT_EQ(found->id, id);
  }

  const Element info = *file.Child(segment, kInfo);
  EXPECT_EQ(file.Uint(info, 0x2AD7B1), 1'000'000u);
  EXPECT_EQ(std::bit_cast<double>(file.Uint(info, 0x4489)), 12000.0) << "the duration in milliseconds";
  const std::vector<Element> tracks = file.Children(*file.Child(segment, kTracks));
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(file.Uint(tracks[0], 0xD7), 1u);
  EXPECT_EQ(file.Uint(tracks[1], 0xD7), 2u);
  EXPECT_EQ(file.Bytes(*file.Child(tracks[1], 0x63A2)), fixture.tracks.opusHead);
  EXPECT_EQ(file.Uint(tracks[1], 0x56AA), 6'500'000u);
  EXPECT_EQ(file.Uint(tracks[1], 0x56BB), 80'000'000u);

  const Clusters clusters = ReadClusters(file, segment);
  EXPECT_EQ(OfTrack(clusters.packets, 1), OfTrack(fixture.sent, 1));
  EXPECT_EQ(OfTrack(clusters.packets, 2), OfTrack(fixture.sent, 2));

  // Each key frame's cue leads to its block.
  std::map<std::int64_t, std::pair<std::size_t, std::size_t>> cued;
  for (const Element& point : file.Children(*file.Child(segment, kCues))) {
    const Element positions = *file.Child(point, kCuePositions);
    EXPECT_EQ(file.Uint(positions, 0xF7), 1u);
    cued[std::int64_t(file.Uint(point, 0xB3))] = {file.Uint(positions, 0xF1), file.Uint(positions, 0xF0)};
  }
  EXPECT_EQ(cued, clusters.keyAt);
  EXPECT_EQ(cued.size(), 2u);
}

// Through a pipe the head cannot be filled in afterwards: an unknown size, no seek index or
// duration, and the same packets and cues after them.
TEST(WebmMuxer, AFileThatCannotSeekLeavesItsHeadOpenAndHoldsTheSame) {
  Fixture fixture;
  const Reader file = fixture.Make(false);
  const Element segment = file.Children(0, file.size())[1];
  EXPECT_TRUE(segment.unknownSize);
  EXPECT_EQ(file.Children(segment).front().id, kVoid);
  EXPECT_FALSE(file.Child(*file.Child(segment, kInfo), 0x4489));
  const Clusters clusters = ReadClusters(file, segment);
  EXPECT_EQ(clusters.packets.size(), fixture.sent.size());
  EXPECT_EQ(file.Children(*file.Child(segment, kCues)).size(), 2u);
}

// Nothing to index: no Cues at all (an empty one is not allowed), the seek index names the rest.
TEST(WebmMuxer, AFileWithoutPacketsHasNoIndexOfKeyFramesAndStillReads) {
  Fixture fixture;
  const Reader file = fixture.Make(true, false);
  const Element segment = file.Children(0, file.size())[1];
  EXPECT_EQ(segment.end, file.size());
  const std::vector<Element> parts = file.Children(segment);
  ASSERT_EQ(parts.front().id, kSeekHead);
  const std::map<std::uint32_t, std::size_t> sought = Sought(file, parts.front());
  EXPECT_EQ(sought.size(), 2u);
  EXPECT_FALSE(sought.contains(kCues));
  for (const Element& part : parts) {
    EXPECT_NE(part.id, kCues);
    EXPECT_NE(part.id, kCluster);
  }
  EXPECT_EQ(sought.at(kTracks), file.Child(segment, kTracks)->at - segment.data);
}

}  // namespace
}  // namespace guess::video
