// VP9 at its fastest realtime speed on one thread, at constant quality; a picture that did not
// change is sent again as it is, and once a few frames have sharpened it, shown again from its
// reference without encoding. Opus at 64 kb/s in 20 ms packets. VP9's encoder zero-fills far more
// than it uses here; the pages it has not written are given back once it is open and once it has
// its first frame.
#include "platform/video/webm_writer.h"

#include <opus/opus.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/files/output_file.h"
#include "platform/sound/tone_synth.h"
#include "platform/video/video_clock.h"
#include "platform/video/webm_muxer.h"
#include "platform/video/yuv420.h"
#include "platform/video/zero_pages.h"

namespace guess::video {
namespace {

// A still picture goes to the encoder this many frames more, which sharpen it, and is then shown
// again as it stands without encoding anything.
constexpr int kStillFramesEncoded = 4;
constexpr int kCpuUsed = 8;  // the fastest
// Below this a block counts as unchanged and is skipped at once.
constexpr int kStaticThreshold = 100;
constexpr int kQuality = 30;  // the constant quality's level, 0 (best) to 63
constexpr int kOpusBitRate = 64000;
constexpr int kOpusFrame = kSampleRate / 50;  // 20 ms
constexpr int kOpusComplexity = 10;
// Opus's longest packet is 1275 bytes a frame.
constexpr int kOpusMaxPacket = 4000;

std::int64_t SampleNanos(std::int64_t samples) { return (samples * 1'000'000'000 + kSampleRate / 2) / kSampleRate; }

}  // namespace

int ShownFrameSlot(std::span<const std::uint8_t> frame) {
  const std::size_t size = frame.size();
  if (size < 3 || (frame[size - 1] & 0xE0) == 0xC0) return -1;  // several frames in one packet
  const std::uint8_t first = frame[0];
  const bool marker = (first >> 6) == 2;
  const bool profile0 = (first & 0x30) == 0;
  const bool showExisting = (first & 0x08) != 0;
  const bool key = (first & 0x04) == 0;
  const bool shown = (first & 0x02) != 0;
  const bool errorResilient = (first & 0x01) != 0;
  if (!marker || !profile0 || showExisting || !shown) return -1;
  if (key) return 0;
  // After the frame context's reset (two bits, unless error resilient), the slots it refreshes.
  const unsigned refresh = errorResilient ? frame[1] : unsigned((frame[1] & 0x3F) << 2 | frame[2] >> 6);
  for (int slot = 0; slot < 8; ++slot)
    if (refresh & (1u << slot)) return slot;
  return -1;
}

struct WebmWriter::State {
  std::string path;
  int width = 0;
  int height = 0;
  std::string error;
  bool finished = false;

  OutputFile file;  // whole or not at all, as every output
  WebmMuxer muxer;
  vpx_codec_ctx_t vp9{};
  bool vp9Open = false;
  vpx_image_t image{};
  bool imageAllocated = false;
  OpusEncoder* opus = nullptr;
  int lookahead = 0;
  std::int64_t frames = 0;
  // Frames in and packets out of the video encoder, the slot holding the last frame shown, the last
  // key frame, and the frames since the picture last changed.
  std::int64_t picturesSent = 0;
  std::int64_t picturesOut = 0;
  int shownSlot = -1;
  std::int64_t lastKeyFrame = 0;
  int stillFrames = 0;
  std::vector<std::uint8_t> rowA;
  std::vector<std::uint8_t> rowB;
  // The sound: samples taken, samples encoded (a whole number of packets), those not yet encoded,
  // and the last packet, held back until it is known whether it is the last.
  std::int64_t samplesIn = 0;
  std::int64_t samplesEncoded = 0;
  std::vector<std::int16_t> pendingSamples;
  std::vector<std::uint8_t> heldPacket;
  std::int64_t heldNanos = -1;

  bool Fail(const std::string& why) {
    if (error.empty()) error = path + ": " + why;
    return false;
  }
  bool FailVp9(const char* what) {
    const char* detail = vpx_codec_error_detail(&vp9);
    return Fail(std::string(what) + " (" + vpx_codec_error(&vp9) + (detail ? std::string(": ") + detail : "") + ")");
  }
  bool ok() const { return error.empty() && !finished; }
  Planes420 Planes() const {
    return {{image.planes[VPX_PLANE_Y], image.planes[VPX_PLANE_U], image.planes[VPX_PLANE_V]},
            {image.stride[VPX_PLANE_Y], image.stride[VPX_PLANE_U], image.stride[VPX_PLANE_V]}};
  }

  bool Open();
  bool OpenVideo();
  bool OpenAudio();
  void SendPicture(std::int64_t pts, const vpx_image_t* picture);
  bool ShowAgain(std::int64_t pts);
  void EncodeSound(std::span<const std::int16_t> frame);
  ~State();
};

WebmWriter::State::~State() {
  if (vp9Open) vpx_codec_destroy(&vp9);
  if (imageAllocated) vpx_img_free(&image);
  if (opus) opus_encoder_destroy(opus);
}

bool WebmWriter::State::Open() {
  std::string why;
  if (!file.Open(path, &why)) {
    error = why;
    return false;
  }
  if (!OpenVideo() || !OpenAudio()) return false;
  // The Opus identification header: version 1, one channel, the samples to skip, the input's rate,
  // no gain, the mapping of mono and stereo.
  const auto skip = std::uint16_t(lookahead);
  const auto rate = std::uint32_t(kSampleRate);
  const std::vector<std::uint8_t> head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1,
                                          std::uint8_t(skip), std::uint8_t(skip >> 8),
                                          std::uint8_t(rate), std::uint8_t(rate >> 8), std::uint8_t(rate >> 16), std::uint8_t(rate >> 24),
                                          0, 0, 0};
  const WebmTracks tracks{.width = width,
                          .height = height,
                          .opusHead = head,
                          .codecDelayNanos = SampleNanos(lookahead),
                          .application = "guess-game-replay-webm"};
  if (!muxer.Start(file.get(), !file.direct(), tracks)) return Fail("cannot write the header");
  return true;
}

bool WebmWriter::State::OpenVideo() {
  vpx_codec_iface_t* encoder = vpx_codec_vp9_cx();
  vpx_codec_enc_cfg_t config;
  if (vpx_codec_enc_config_default(encoder, &config, 0) != VPX_CODEC_OK) return Fail("cannot start the video encoder");
  config.g_w = unsigned(width);
  config.g_h = unsigned(height);
  config.g_timebase = {1, int(kFramesPerSecond)};
  // One thread: VP9's threads wait on each other over these small, mostly still frames (two took
  // twice the time of one on a busy machine). No look-ahead, whose frames only cost memory here.
  config.g_threads = 1;
  config.g_lag_in_frames = 0;
  config.g_pass = VPX_RC_ONE_PASS;
  config.rc_end_usage = VPX_Q;
  config.kf_mode = VPX_KF_AUTO;
  config.kf_min_dist = 0;
  config.kf_max_dist = kKeyFrameInterval;
  std::optional<FreshZeroPages> fresh;
  fresh.emplace();  // its one thread is this one
  if (vpx_codec_enc_init(&vp9, encoder, &config, 0) != VPX_CODEC_OK) return FailVp9("cannot start the video encoder");
  vp9Open = true;
  fresh->Drop();
  const bool controlled = vpx_codec_control(&vp9, VP8E_SET_CPUUSED, kCpuUsed) == VPX_CODEC_OK &&
                          vpx_codec_control(&vp9, VP8E_SET_STATIC_THRESHOLD, kStaticThreshold) == VPX_CODEC_OK &&
                          vpx_codec_control(&vp9, VP8E_SET_CQ_LEVEL, kQuality) == VPX_CODEC_OK &&
                          vpx_codec_control(&vp9, VP9E_SET_COLOR_SPACE, VPX_CS_BT_709) == VPX_CODEC_OK &&
                          vpx_codec_control(&vp9, VP9E_SET_COLOR_RANGE, VPX_CR_STUDIO_RANGE) == VPX_CODEC_OK;
  if (!controlled) return FailVp9("cannot set up the video encoder");
  if (!vpx_img_alloc(&image, VPX_IMG_FMT_I420, unsigned(width), unsigned(height), 32)) return Fail("out of memory");
  imageAllocated = true;
  FillBlack(Planes(), width, height);
  return true;
}

bool WebmWriter::State::OpenAudio() {
  int status = OPUS_OK;
  opus = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_AUDIO, &status);
  if (status != OPUS_OK || !opus) {
    opus = nullptr;
    return Fail(std::string("cannot start the audio encoder (") + opus_strerror(status) + ")");
  }
  // Variable rate, unconstrained; the same as every Opus encoder's defaults but the constraint.
  const bool set = opus_encoder_ctl(opus, OPUS_SET_BITRATE(kOpusBitRate)) == OPUS_OK &&
                   opus_encoder_ctl(opus, OPUS_SET_COMPLEXITY(kOpusComplexity)) == OPUS_OK &&
                   opus_encoder_ctl(opus, OPUS_SET_VBR(1)) == OPUS_OK && opus_encoder_ctl(opus, OPUS_SET_VBR_CONSTRAINT(0)) == OPUS_OK &&
                   opus_encoder_ctl(opus, OPUS_GET_LOOKAHEAD(&lookahead)) == OPUS_OK;
  if (!set) return Fail("cannot set up the audio encoder");
  return true;
}

void WebmWriter::State::SendPicture(std::int64_t pts, const vpx_image_t* picture) {
  // The key frames stay ten seconds apart however many frames were shown again between them.
  const bool key = picture && pts - lastKeyFrame >= kKeyFrameInterval;
  if (picture) ++picturesSent;
  // The first frame makes the frames the encoder keeps beside its references.
  std::optional<FreshZeroPages> fresh;
  if (picturesSent == 1 && picture) fresh.emplace();
  if (vpx_codec_encode(&vp9, picture, pts, 1, key ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME) != VPX_CODEC_OK) {
    FailVp9("cannot encode");
    return;
  }
  if (fresh) fresh->Drop();
  vpx_codec_iter_t at = nullptr;
  while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&vp9, &at)) {
    if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
    const std::span<const std::uint8_t> frame(static_cast<const std::uint8_t*>(packet->data.frame.buf), packet->data.frame.sz);
    const bool isKey = (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
    ++picturesOut;
    shownSlot = ShownFrameSlot(frame);
    if (isKey) lastKeyFrame = packet->data.frame.pts;
    muxer.AddVideo(FrameNanos(packet->data.frame.pts), frame, isKey);
  }
}

// A VP9 frame of one byte that shows the frame in a reference slot again: the still picture at no
// cost to the encoder, which has given out every frame it was sent.
bool WebmWriter::State::ShowAgain(std::int64_t pts) {
  if (shownSlot < 0 || picturesOut != picturesSent || pts - lastKeyFrame >= kKeyFrameInterval) return false;
  const std::uint8_t frame = std::uint8_t(0x88 | shownSlot);  // frame marker, profile 0, show_existing_frame
  muxer.AddVideo(FrameNanos(pts), {&frame, 1}, false);
  return true;
}

// One packet's worth of samples. Its packet's moment is that of its first sample less the
// encoder's delay, which the file's CodecDelay tells the player to drop: the first packet is at 0.
void WebmWriter::State::EncodeSound(std::span<const std::int16_t> samples) {
  std::array<std::uint8_t, kOpusMaxPacket> packet{};
  const opus_int32 size = opus_encode(opus, samples.data(), kOpusFrame, packet.data(), opus_int32(packet.size()));
  if (size < 0) {
    Fail(std::string("cannot encode the sound (") + opus_strerror(size) + ")");
    return;
  }
  if (heldNanos >= 0) muxer.AddAudio(heldNanos, heldPacket);
  heldPacket.assign(packet.begin(), packet.begin() + size);
  heldNanos = SampleNanos(samplesEncoded);
  samplesEncoded += kOpusFrame;
}

WebmWriter::WebmWriter(const std::string& path, int width, int height) : state_(std::make_unique<State>()) {
  state_->path = path;
  state_->width = width;
  state_->height = height;
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
    state_->Fail("the size must be two even numbers");
    return;
  }
  state_->Open();
}

WebmWriter::~WebmWriter() = default;

std::unique_ptr<FrameWriter> OpenWebmWriter(const VideoOptions& options) {
  return std::make_unique<WebmWriter>(options.path, options.width, options.height);
}

const std::string& WebmWriter::error() const { return state_->error; }

void WebmWriter::AddFrame(std::span<const std::uint8_t> changed, const RowSource& rows, const std::array<std::uint32_t, 16>&) {
  State& s = *state_;
  if (!s.ok()) return;
  const std::int64_t frame = s.frames++;
  if (std::find(changed.begin(), changed.end(), std::uint8_t{1}) != changed.end()) {
    ConvertChangedRows(changed, rows, s.Planes(), s.width, s.height, s.rowA, s.rowB);
    s.stillFrames = 0;
  } else if (++s.stillFrames > kStillFramesEncoded && s.ShowAgain(frame)) {
    return;
  }
  s.SendPicture(frame, &s.image);
}

void WebmWriter::AddSamples(std::span<const std::int16_t> samples) {
  State& s = *state_;
  if (!s.ok()) return;
  s.samplesIn += std::int64_t(samples.size());
  s.pendingSamples.insert(s.pendingSamples.end(), samples.begin(), samples.end());
  std::size_t at = 0;
  for (; s.ok() && s.pendingSamples.size() - at >= std::size_t(kOpusFrame); at += kOpusFrame)
    s.EncodeSound({s.pendingSamples.data() + at, std::size_t(kOpusFrame)});
  s.pendingSamples.erase(s.pendingSamples.begin(), s.pendingSamples.begin() + std::ptrdiff_t(at));
}

bool WebmWriter::Finish() {
  State& s = *state_;
  if (s.finished) return s.error.empty();
  if (s.ok()) {
    // The sound to its end and past the encoder's delay, in silence after the last sample; what the
    // last packet holds past the end is marked to be dropped.
    while (s.ok() && (!s.pendingSamples.empty() || s.samplesEncoded < s.samplesIn + s.lookahead)) {
      s.pendingSamples.resize(std::size_t(kOpusFrame), 0);
      s.EncodeSound(s.pendingSamples);
      s.pendingSamples.clear();
    }
    if (s.ok() && s.heldNanos >= 0)
      s.muxer.AddAudio(s.heldNanos, s.heldPacket, SampleNanos(s.samplesEncoded - s.lookahead - s.samplesIn));
    if (s.ok()) s.SendPicture(-1, nullptr);  // what the encoder still holds
    if (s.ok() && !s.muxer.Finish(FrameNanos(s.frames))) s.Fail("write failed");
  }
  s.finished = true;
  return s.file.Close(s.error);
}

}  // namespace guess::video
