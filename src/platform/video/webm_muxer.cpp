// The elements come from the Matroska libraries; what is ours is the order of the packets, where
// a cluster starts and which blocks the index points to. The segment's size is written eight bytes
// wide as unknown and filled in at the end; the seek index is held open as a Void of its exact
// size and the duration as a double, rewritten in place.
#include "platform/video/webm_muxer.h"

#include <ebml/EbmlHead.h>
#include <ebml/EbmlSubHead.h>
#include <ebml/EbmlVoid.h>
#include <ebml/IOCallback.h>
#include <matroska/KaxBlock.h>
#include <matroska/KaxCluster.h>
#include <matroska/KaxCues.h>
#include <matroska/KaxCuesData.h>
#include <matroska/KaxInfo.h>
#include <matroska/KaxInfoData.h>
#include <matroska/KaxSeekHead.h>
#include <matroska/KaxSegment.h>
#include <matroska/KaxSemantic.h>
#include <matroska/KaxTrackAudio.h>
#include <matroska/KaxTrackEntryData.h>
#include <matroska/KaxTrackVideo.h>
#include <matroska/KaxTracks.h>

#include <deque>
#include <exception>

namespace guess::video {
namespace {

using namespace libebml;
using namespace libmatroska;

constexpr int kVideoTrack = 1;
constexpr int kAudioTrack = 2;
constexpr std::int64_t kNanosPerMilli = 1'000'000;
// Players find their place within five seconds; a block's time within its cluster has 16 bits.
constexpr std::int64_t kClusterMillis = 5000;
// Opus needs this much sound before a point it seeks to (80 ms).
constexpr std::uint64_t kOpusSeekPreRollNanos = 80'000'000;
constexpr std::uint64_t kFrameNanos = 1'000'000'000 / 60;
constexpr std::uint64_t kUnknownSize = (std::uint64_t{1} << 56) - 1;  // in eight bytes

std::int64_t Millis(std::int64_t nanos) { return (nanos + kNanosPerMilli / 2) / kNanosPerMilli; }

// The library leaves out a value equal to its default unless told; what is set here is written.
template <class Element, class Value>
Element& Set(EbmlMaster& parent, const Value& value) {
  auto& element = GetChild<Element>(parent);
  element.SetValue(value);
  element.ForceNoDefault();
  return element;
}

// The stream as the library writes it. A pipe's position is counted, as it cannot be asked.
class FileOutput final : public IOCallback {
 public:
  FileOutput(std::FILE* file, bool seekable) : file_(file), seekable_(seekable) {}
  bool seekFailed = false;

  uint32 read(void*, size_t) override { return 0; }
  void setFilePointer(int64 offset, seek_mode mode) override {
    const std::int64_t to = mode == seek_beginning ? offset : mode == seek_current ? std::int64_t(at_) + offset : -1;
    if (!seekable_ || to < 0 || std::fseek(file_, long(to), SEEK_SET) != 0) {
      seekFailed = true;
      return;
    }
    at_ = std::uint64_t(to);
  }
  // A short write shows on the stream's error, which the caller reports; told of it, the library
  // would throw in the middle of an element.
  size_t write(const void* buffer, size_t size) override {
    std::fwrite(buffer, 1, size, file_);
    at_ += size;
    return size;
  }
  uint64 getFilePointer() override { return at_; }
  void close() override {}

 private:
  std::FILE* file_;
  bool seekable_;
  std::uint64_t at_ = 0;
};

// Info, Tracks and Cues, with positions of a fixed width so that the index has the same size
// whatever they are.
void FillSeekHead(KaxSeekHead& head, std::span<const std::pair<EbmlId, std::uint64_t>> entries) {
  for (const auto& [id, at] : entries) {
    auto& seek = AddNewChild<KaxSeek>(head);
    binary idBytes[4];
    id.Fill(idBytes);
    GetChild<KaxSeekID>(seek).CopyBuffer(idBytes, std::uint32_t(id.GetLength()));
    auto& position = Set<KaxSeekPosition>(seek, at);
    position.SetDefaultSize(8);
  }
}

// The library writes an open size as the number it holds, zero, which says "empty" to a reader:
// all ones in the size's width is what says "unknown". The rest is the library's segment.
class Segment final : public KaxSegment {
 public:
  filepos_t UpdateSize(bool withDefault, bool forceRender) override {
    if (IsFiniteSize()) return KaxSegment::UpdateSize(withDefault, forceRender);
    SetSize_(kUnknownSize);
    return kUnknownSize;
  }
};

}  // namespace

struct WebmMuxer::State {
  struct Packet {
    int track = 0;
    std::int64_t nanos = 0;
    std::unique_ptr<DataBuffer> data;  // the library takes it over with its block
    bool key = false;
    std::int64_t discardNanos = 0;
  };

  std::unique_ptr<FileOutput> out;
  bool seekable = false;
  bool failed = false;  // the library threw: nothing more is written
  Segment segment;
  EbmlVoid seekPlace;
  KaxInfo info;
  KaxDuration* duration = nullptr;
  KaxTracks tracks;
  KaxTrackEntry* videoTrack = nullptr;
  KaxTrackEntry* audioTrack = nullptr;
  KaxCues cues;
  std::deque<Packet> video;
  std::deque<Packet> audio;
  std::unique_ptr<KaxCluster> cluster;
  std::int64_t clusterMillis = 0;
  bool clusterHasBlocks = false;
  KaxSimpleBlock* clusterKey = nullptr;  // the key frame opening the cluster, for the index

  void Start(std::FILE* file, bool seekable, const WebmTracks& tracks);
  void Add(Packet packet);
  bool Finish(std::int64_t durationNanos);
  void Interleave(bool all);
  void WriteBlock(Packet& packet);
  void FlushCluster();
};

WebmMuxer::WebmMuxer() : state_(std::make_unique<State>()) {}
WebmMuxer::~WebmMuxer() = default;

// The library reports what it cannot do by throwing; the file is then a failed write.
bool WebmMuxer::Start(std::FILE* file, bool seekable, const WebmTracks& tracks) {
  try {
    state_->Start(file, seekable, tracks);
  } catch (const std::exception&) {
    state_->failed = true;
  }
  return !state_->failed && !state_->out->seekFailed;
}

void WebmMuxer::AddVideo(std::int64_t nanos, std::span<const std::uint8_t> frame, bool key) {
  state_->Add({kVideoTrack, nanos,
               std::make_unique<DataBuffer>(const_cast<binary*>(frame.data()), std::uint32_t(frame.size()), nullptr, true), key, 0});
}

void WebmMuxer::AddAudio(std::int64_t nanos, std::span<const std::uint8_t> packet, std::int64_t discardNanos) {
  state_->Add({kAudioTrack, nanos,
               std::make_unique<DataBuffer>(const_cast<binary*>(packet.data()), std::uint32_t(packet.size()), nullptr, true), true,
               discardNanos});
}

bool WebmMuxer::Finish(std::int64_t durationNanos) {
  if (state_->failed) return false;
  try {
    return state_->Finish(durationNanos);
  } catch (const std::exception&) {
    state_->failed = true;
    return false;
  }
}

void WebmMuxer::State::Start(std::FILE* file, bool canSeek, const WebmTracks& given) {
  out = std::make_unique<FileOutput>(file, canSeek);
  seekable = canSeek;

  EbmlHead head;
  Set<EVersion>(head, 1u);
  Set<EReadVersion>(head, 1u);
  Set<EMaxIdLength>(head, 4u);
  Set<EMaxSizeLength>(head, 8u);
  Set<EDocType>(head, std::string("webm"));
  Set<EDocTypeVersion>(head, 4u);  // CodecDelay, SeekPreRoll and DiscardPadding are of 4
  Set<EDocTypeReadVersion>(head, 2u);
  head.Render(*out);

  segment.SetSizeInfinite(true);  // until the end
  segment.WriteHead(*out, 8);
  {
    KaxSeekHead sized;
    const std::pair<EbmlId, std::uint64_t> none[] = {{EBML_ID(KaxInfo), 0}, {EBML_ID(KaxTracks), 0}, {EBML_ID(KaxCues), 0}};
    FillSeekHead(sized, none);
    sized.UpdateSize();
    seekPlace.SetSize(sized.HeadSize() + sized.GetSize() - 2);  // a Void's ID and size take a byte each here
    seekPlace.Render(*out);
  }

  Set<KaxTimecodeScale>(info, std::uint64_t(kNanosPerMilli));  // block times in milliseconds
  GetChild<KaxMuxingApp>(info).SetValueUTF8(given.application);
  GetChild<KaxWritingApp>(info).SetValueUTF8(given.application);
  if (canSeek) {
    duration = &Set<KaxDuration>(info, 0.0);
    duration->SetPrecision(EbmlFloat::FLOAT_64);
  }
  info.Render(*out);

  // The same track numbers and UIDs every time.
  auto& videoEntry = AddNewChild<KaxTrackEntry>(tracks);
  videoEntry.SetGlobalTimecodeScale(kNanosPerMilli);
  Set<KaxTrackNumber>(videoEntry, std::uint64_t(kVideoTrack));
  Set<KaxTrackUID>(videoEntry, std::uint64_t(kVideoTrack));
  Set<KaxTrackType>(videoEntry, std::uint64_t(track_video));
  Set<KaxTrackFlagLacing>(videoEntry, 0u);
  Set<KaxTrackLanguage>(videoEntry, std::string("und"));
  Set<KaxCodecID>(videoEntry, std::string("V_VP9"));
  Set<KaxTrackDefaultDuration>(videoEntry, kFrameNanos);
  auto& picture = GetChild<KaxTrackVideo>(videoEntry);
  Set<KaxVideoPixelWidth>(picture, std::uint64_t(given.width));
  Set<KaxVideoPixelHeight>(picture, std::uint64_t(given.height));
  auto& colour = GetChild<KaxVideoColour>(picture);
  Set<KaxVideoColourMatrix>(colour, 1u);  // BT.709
  Set<KaxVideoColourRange>(colour, 1u);   // limited
  Set<KaxVideoColourTransferCharacter>(colour, 1u);
  Set<KaxVideoColourPrimaries>(colour, 1u);

  auto& audioEntry = AddNewChild<KaxTrackEntry>(tracks);
  audioEntry.SetGlobalTimecodeScale(kNanosPerMilli);
  Set<KaxTrackNumber>(audioEntry, std::uint64_t(kAudioTrack));
  Set<KaxTrackUID>(audioEntry, std::uint64_t(kAudioTrack));
  Set<KaxTrackType>(audioEntry, std::uint64_t(track_audio));
  Set<KaxTrackFlagLacing>(audioEntry, 0u);
  Set<KaxTrackLanguage>(audioEntry, std::string("und"));
  Set<KaxCodecID>(audioEntry, std::string("A_OPUS"));
  GetChild<KaxCodecPrivate>(audioEntry).CopyBuffer(given.opusHead.data(), std::uint32_t(given.opusHead.size()));
  Set<KaxCodecDelay>(audioEntry, std::uint64_t(given.codecDelayNanos));
  Set<KaxSeekPreRoll>(audioEntry, kOpusSeekPreRollNanos);
  auto& sound = GetChild<KaxTrackAudio>(audioEntry);
  Set<KaxAudioSamplingFreq>(sound, 48000.0).SetPrecision(EbmlFloat::FLOAT_64);
  Set<KaxAudioChannels>(sound, 1u);
  Set<KaxAudioBitDepth>(sound, 16u);
  tracks.Render(*out);
  videoTrack = &videoEntry;
  audioTrack = &audioEntry;
  cues.SetGlobalTimecodeScale(kNanosPerMilli);
}

void WebmMuxer::State::Add(Packet packet) {
  if (failed) return;
  (packet.track == kVideoTrack ? video : audio).push_back(std::move(packet));
  try {
    Interleave(false);
  } catch (const std::exception&) {
    failed = true;
  }
}

// A packet goes out once the other track has one as late or later (or, at the end, has none left);
// a picture goes before a sound of the same moment.
void WebmMuxer::State::Interleave(bool all) {
  while (!video.empty() || !audio.empty()) {
    if (!all && (video.empty() || audio.empty())) return;
    std::deque<Packet>& next =
        audio.empty() || (!video.empty() && video.front().nanos <= audio.front().nanos) ? video : audio;
    WriteBlock(next.front());
    next.pop_front();
  }
}

void WebmMuxer::State::WriteBlock(Packet& packet) {
  const std::int64_t millis = Millis(packet.nanos);
  const bool keyFrame = packet.track == kVideoTrack && packet.key;
  if (!cluster || (keyFrame && clusterHasBlocks) || millis - clusterMillis >= kClusterMillis) {
    FlushCluster();
    cluster = std::make_unique<KaxCluster>();
    cluster->SetParent(segment);
    cluster->InitTimecode(std::uint64_t(millis), kNanosPerMilli);
    clusterMillis = millis;
  }
  clusterHasBlocks = true;
  const KaxTrackEntry& track = packet.track == kVideoTrack ? *videoTrack : *audioTrack;
  // Whole milliseconds, so that the library's division leaves nothing over.
  const auto at = std::uint64_t(millis * kNanosPerMilli);
  if (packet.discardNanos > 0) {
    auto& group = AddNewChild<KaxBlockGroup>(*cluster);
    group.SetParent(*cluster);
    group.AddFrame(track, at, *packet.data.release(), LACING_NONE);
    Set<KaxDiscardPadding>(group, packet.discardNanos);
  } else {
    auto& block = AddNewChild<KaxSimpleBlock>(*cluster);
    block.SetParent(*cluster);
    block.AddFrame(track, at, *packet.data.release(), LACING_NONE);
    block.SetKeyframe(packet.key);
    if (keyFrame) clusterKey = &block;
  }
}

void WebmMuxer::State::FlushCluster() {
  if (!cluster) return;
  cluster->Render(*out, cues);
  if (clusterKey) {
    auto& point = AddNewChild<KaxCuePoint>(cues);
    point.PositionSet(*clusterKey, kNanosPerMilli);
    // The library gives the cluster; where the block is inside it saves a player the search.
    Set<KaxCueRelativePosition>(GetChild<KaxCueTrackPositions>(point),
                                clusterKey->GetElementPosition() - cluster->GetElementPosition() - cluster->HeadSize());
  }
  cluster.reset();
  clusterHasBlocks = false;
  clusterKey = nullptr;
}

bool WebmMuxer::State::Finish(std::int64_t durationNanos) {
  Interleave(true);
  FlushCluster();
  // An index holds at least one entry: without a key frame there is none to write.
  const bool indexed = cues.ListSize() > 0;
  if (indexed) cues.Render(*out);
  if (!seekable) return true;
  const std::uint64_t end = out->getFilePointer();
  segment.ForceSize(end - segment.GetGlobalPosition(0));
  segment.OverwriteHead(*out);
  KaxSeekHead index;
  const std::pair<EbmlId, std::uint64_t> parts[] = {{EBML_ID(KaxInfo), segment.GetRelativePosition(info)},
                                                    {EBML_ID(KaxTracks), segment.GetRelativePosition(tracks)},
                                                    {EBML_ID(KaxCues), indexed ? segment.GetRelativePosition(cues) : 0}};
  FillSeekHead(index, std::span(parts).first(indexed ? 3 : 2));
  seekPlace.ReplaceWith(index, *out);
  duration->SetValue(double(durationNanos) / kNanosPerMilli);
  duration->OverwriteData(*out);
  out->setFilePointer(std::int64_t(end), seek_beginning);
  return !out->seekFailed;
}

}  // namespace guess::video
