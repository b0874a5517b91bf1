// The FFmpeg side of a video: one muxer, a video encoder fed 4:2:0 pictures converted from RGB or
// the framebuffer's colour numbers, and an audio encoder fed through libswresample in the encoder's
// own frame size. A picture that did not change is sent again as it is, so a still screen costs
// the encoder alone.
#include "platform/video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <thread>

#include "platform/framebuffer.h"
#include "platform/files/output_file.h"
#include "platform/sound/tone_synth.h"
#include "platform/video/video_clock.h"
#include "platform/video/yuv420.h"

namespace guess::video {
namespace {

// A GIF counts its delays in hundredths, and browsers stretch a delay under two of them to ten,
// so a picture that would show for less than that gives way to the next one.
constexpr std::int64_t kGifMinimumDelay = 2;
constexpr std::int64_t kAacBitRate = 96000;
// A GIF's colour table holds sixteen palettes of sixteen colours: a colour number of the n-th
// palette seen is entry 16 n + the number. An entry never changes its colour once given, so a row
// kept from an earlier frame shows as it did. The display's two palettes come first.
constexpr std::size_t kGifPalettes = AVPALETTE_COUNT / 16;

std::string AvError(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(code, text.data(), text.size());
  return text.data();
}

struct CodecDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerDeleter {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

}  // namespace

struct VideoWriter::State {
  std::string path;
  VideoFormat format = VideoFormat::Mp4;
  int width = 0;
  int height = 0;
  std::string error;
  bool finished = false;

  OutputFile file;  // whole or not at all, as every output
  AVFormatContext* muxer = nullptr;
  bool headerWritten = false;
  CodecPtr video;
  AVStream* videoStream = nullptr;
  CodecPtr audio;
  AVStream* audioStream = nullptr;
  std::unique_ptr<SwrContext, ResamplerDeleter> resampler;
  FramePtr picture;
  FramePtr sound;
  std::unique_ptr<AVPacket, PacketDeleter> packet;
  std::int64_t frames = 0;
  std::int64_t samplesSent = 0;
  std::vector<std::int16_t> pendingSamples;
  std::vector<std::uint8_t> rowA;
  std::vector<std::uint8_t> rowB;
  // GIF: the palettes in its colour table, and the picture waiting to be written, from this
  // hundredth on.
  std::vector<std::array<std::uint32_t, 16>> gifPalettes = {kStandardPalette, kMode1Palette};
  std::vector<std::uint8_t> gifRows;  // the rows of the next picture, as they come
  bool gifPending = false;
  std::int64_t gifPendingStart = 0;

  bool Fail(const std::string& why) {
    if (error.empty()) error = path + ": " + why;
    return false;
  }
  bool Failed(int code, const char* what) {
    if (code >= 0) return false;
    Fail(std::string(what) + " (" + AvError(code) + ")");
    return true;
  }
  bool ok() const { return error.empty() && !finished; }
  Planes420 Planes() const {
    return {{picture->data[0], picture->data[1], picture->data[2]}, {picture->linesize[0], picture->linesize[1], picture->linesize[2]}};
  }

  bool Open();
  bool OpenVideo();
  bool OpenAudio();
  bool Send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
  void SendPicture(std::int64_t pts);
  std::uint8_t GifPaletteOffset(const std::array<std::uint32_t, 16>& palette);
  void WriteGifColours();
  void EncodeSound(bool last);
  ~State();
};

VideoWriter::State::~State() {
  if (muxer) {
    if (muxer->pb) avio_closep(&muxer->pb);
    avformat_free_context(muxer);
  }
}

bool VideoWriter::State::Open() {
  std::string why;
  if (!file.Open(path, &why)) {
    error = why;
    return false;
  }
  const std::string& written = file.temporaryPath();
  const char* name = format == VideoFormat::Mp4 ? "mp4" : "gif";
  if (Failed(avformat_alloc_output_context2(&muxer, nullptr, name, written.c_str()), "cannot start the file")) return false;
  packet.reset(av_packet_alloc());
  if (!packet) return Fail("out of memory");
  if (!OpenVideo()) return false;
  if (format != VideoFormat::Gif && !OpenAudio()) return false;
  if (Failed(avio_open(&muxer->pb, written.c_str(), AVIO_FLAG_WRITE), "cannot open for writing")) return false;
  AVDictionary* options = nullptr;
  // The index first, so a player can start before the whole file has arrived.
  if (format == VideoFormat::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
  if (format == VideoFormat::Gif) av_dict_set(&options, "loop", "-1", 0);  // a run is shown once
  const int header = avformat_write_header(muxer, &options);
  av_dict_free(&options);
  if (Failed(header, "cannot write the header")) return false;
  headerWritten = true;
  return true;
}

bool VideoWriter::State::OpenVideo() {
  const char* encoderName = format == VideoFormat::Mp4 ? "libx264" : "gif";
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
  if (!encoder) return Fail(std::string("this FFmpeg has no ") + encoderName + " encoder");
  video.reset(avcodec_alloc_context3(encoder));
  if (!video) return Fail("out of memory");
  AVCodecContext* codec = video.get();
  codec->width = width;
  codec->height = height;
  codec->sample_aspect_ratio = {1, 1};
  if (format == VideoFormat::Gif) {
    codec->pix_fmt = AV_PIX_FMT_PAL8;
    codec->time_base = {1, 100};
  } else {
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = {1, int(kFramesPerSecond)};
    codec->framerate = {int(kFramesPerSecond), 1};
    codec->gop_size = kKeyFrameInterval;
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->colorspace = AVCOL_SPC_BT709;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_BT709;
    // More encoder threads than this only wait on each other: the frames are small and mostly still.
    codec->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  }
  if (format == VideoFormat::Mp4) {
    // Flat colours and still screens: the fastest preset keeps them sharp at this quantizer, and a
    // fixed one spends nothing on refining a still picture frame after frame as a quality target does.
    av_opt_set(codec->priv_data, "preset", "ultrafast", 0);
    av_opt_set(codec->priv_data, "qp", "18", 0);
  }
  if (muxer->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (Failed(avcodec_open2(codec, encoder, nullptr), "cannot start the video encoder")) return false;
  videoStream = avformat_new_stream(muxer, nullptr);
  if (!videoStream) return Fail("out of memory");
  videoStream->time_base = codec->time_base;
  videoStream->avg_frame_rate = {int(kFramesPerSecond), 1};
  if (Failed(avcodec_parameters_from_context(videoStream->codecpar, codec), "cannot describe the video")) return false;

  picture.reset(av_frame_alloc());
  if (!picture) return Fail("out of memory");
  picture->format = codec->pix_fmt;
  picture->width = width;
  picture->height = height;
  if (Failed(av_frame_get_buffer(picture.get(), 0), "out of memory")) return false;
  if (format == VideoFormat::Gif) {
    WriteGifColours();
    for (int y = 0; y < height; ++y) std::fill_n(picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0], width, 0);
  } else {
    FillBlack(Planes(), width, height);
  }
  return true;
}

bool VideoWriter::State::OpenAudio() {
  const char* encoderName = "aac";
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
  if (!encoder) return Fail(std::string("this FFmpeg has no ") + encoderName + " encoder");
  audio.reset(avcodec_alloc_context3(encoder));
  if (!audio) return Fail("out of memory");
  AVCodecContext* codec = audio.get();
  codec->sample_rate = kSampleRate;
  codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  codec->bit_rate = kAacBitRate;
  codec->time_base = {1, kSampleRate};
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (Failed(av_channel_layout_copy(&codec->ch_layout, &mono), "out of memory")) return false;
  if (muxer->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(codec->priv_data, "aac_coder", "fast", 0);  // tones, not music
  if (Failed(avcodec_open2(codec, encoder, nullptr), "cannot start the audio encoder")) return false;
  audioStream = avformat_new_stream(muxer, nullptr);
  if (!audioStream) return Fail("out of memory");
  audioStream->time_base = codec->time_base;
  if (Failed(avcodec_parameters_from_context(audioStream->codecpar, codec), "cannot describe the sound")) return false;

  SwrContext* converter = nullptr;
  if (Failed(swr_alloc_set_opts2(&converter, &codec->ch_layout, codec->sample_fmt, kSampleRate, &mono,
                                 AV_SAMPLE_FMT_S16, kSampleRate, 0, nullptr),
             "cannot convert the sound")) {
    return false;
  }
  resampler.reset(converter);
  if (Failed(swr_init(converter), "cannot convert the sound")) return false;

  sound.reset(av_frame_alloc());
  if (!sound) return Fail("out of memory");
  sound->format = codec->sample_fmt;
  sound->sample_rate = kSampleRate;
  sound->nb_samples = codec->frame_size > 0 ? codec->frame_size : 1024;
  if (Failed(av_channel_layout_copy(&sound->ch_layout, &mono), "out of memory")) return false;
  if (Failed(av_frame_get_buffer(sound.get(), 0), "out of memory")) return false;
  return true;
}

bool VideoWriter::State::Send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
  if (Failed(avcodec_send_frame(codec, frame), "cannot encode")) return false;
  for (;;) {
    const int received = avcodec_receive_packet(codec, packet.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (Failed(received, "cannot encode")) return false;
    av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (Failed(av_interleaved_write_frame(muxer, packet.get()), "write failed")) return false;
  }
}

void VideoWriter::State::SendPicture(std::int64_t pts) {
  picture->pts = pts;
  Send(video.get(), videoStream, picture.get());
}

void VideoWriter::State::WriteGifColours() {
  auto* colours = reinterpret_cast<std::uint32_t*>(picture->data[1]);
  std::fill(colours, colours + AVPALETTE_COUNT, 0xFF000000u);
  for (std::size_t p = 0; p < gifPalettes.size(); ++p)
    for (std::size_t i = 0; i < 16; ++i) colours[16 * p + i] = 0xFF000000u | gifPalettes[p][i];
}

std::uint8_t VideoWriter::State::GifPaletteOffset(const std::array<std::uint32_t, 16>& palette) {
  auto found = std::find(gifPalettes.begin(), gifPalettes.end(), palette);
  if (found == gifPalettes.end()) {
    // The display has only two; past sixteen the last is given up for the newest.
    if (gifPalettes.size() == kGifPalettes) gifPalettes.pop_back();
    gifPalettes.push_back(palette);
    WriteGifColours();
    found = gifPalettes.end() - 1;
  }
  return std::uint8_t(16 * (found - gifPalettes.begin()));
}

void VideoWriter::State::EncodeSound(bool last) {
  const std::size_t frameSize = std::size_t(sound->nb_samples);
  const bool shortLast = (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
  if (last && !shortLast && pendingSamples.size() % frameSize != 0)
    pendingSamples.resize(pendingSamples.size() + frameSize - pendingSamples.size() % frameSize, 0);
  std::size_t at = 0;
  while (ok() && (pendingSamples.size() - at >= frameSize || (last && at < pendingSamples.size()))) {
    const std::size_t count = std::min(frameSize, pendingSamples.size() - at);
    if (Failed(av_frame_make_writable(sound.get()), "out of memory")) return;
    const auto* input = reinterpret_cast<const std::uint8_t*>(pendingSamples.data() + at);
    const int converted = swr_convert(resampler.get(), sound->data, int(count), &input, int(count));
    if (Failed(converted, "cannot convert the sound")) return;
    sound->nb_samples = converted;
    sound->pts = samplesSent;
    samplesSent += converted;
    at += count;
    Send(audio.get(), audioStream, sound.get());
    sound->nb_samples = int(frameSize);
  }
  pendingSamples.erase(pendingSamples.begin(), pendingSamples.begin() + std::ptrdiff_t(at));
}

VideoWriter::VideoWriter(const std::string& path, VideoFormat format, int width, int height)
    : state_(std::make_unique<State>()) {
  // The libraries' progress notes would mix with the tool's own messages; their errors still show.
  av_log_set_level(AV_LOG_ERROR);
  state_->path = path;
  state_->format = format;
  state_->width = width;
  state_->height = height;
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
    state_->Fail("the size must be two even numbers");
    return;
  }
  if (format == VideoFormat::Webm) {
    state_->Fail("WebM is made by its own writer, not FFmpeg's");
    return;
  }
  state_->Open();
}

VideoWriter::~VideoWriter() = default;

std::unique_ptr<FrameWriter> OpenVideoWriter(const VideoOptions& options) {
  return std::make_unique<VideoWriter>(options.path, options.format, options.width, options.height);
}

bool VideoWriter::hasSound() const { return state_->audio != nullptr; }
bool VideoWriter::inColourNumbers() const { return state_->format == VideoFormat::Gif; }
const std::string& VideoWriter::error() const { return state_->error; }

void VideoWriter::AddFrame(std::span<const std::uint8_t> changed, const RowSource& rows,
                           const std::array<std::uint32_t, 16>& palette) {
  State& s = *state_;
  if (!s.ok()) return;
  auto isChanged = [&](int y) { return std::size_t(y) < changed.size() && changed[std::size_t(y)] != 0; };
  const std::int64_t frame = s.frames++;

  if (s.format == VideoFormat::Gif) {
    // A new picture begins only where a colour changes: a row drawn again the same, or the same
    // colour under another palette, shows on as it was.
    const std::uint8_t offset = s.GifPaletteOffset(palette);
    const auto* colours = reinterpret_cast<const std::uint32_t*>(s.picture->data[1]);
    s.gifRows.resize(std::size_t(s.width) * std::size_t(s.height));
    std::vector<int> redrawn;
    for (int y = 0; y < s.height; ++y) {
      if (!isChanged(y)) continue;
      const std::span row(s.gifRows.data() + std::size_t(y) * std::size_t(s.width), std::size_t(s.width));
      rows(y, row);
      for (std::uint8_t& colour : row) colour = std::uint8_t(colour + offset);
      const std::uint8_t* shown = s.picture->data[0] + std::ptrdiff_t(y) * s.picture->linesize[0];
      for (int x = 0; x < s.width; ++x) {
        if (colours[row[std::size_t(x)]] != colours[shown[x]]) {
          redrawn.push_back(y);
          break;
        }
      }
    }
    if (redrawn.empty() && s.gifPending) return;  // the picture shows on
    const std::int64_t at = (frame * 100 * 3 / kFramesPerSecond + 1) / 3;  // to the nearest hundredth
    if (s.gifPending && at - s.gifPendingStart >= kGifMinimumDelay) {
      s.SendPicture(s.gifPendingStart);
      s.gifPendingStart = at;
    } else if (!s.gifPending) {
      s.gifPendingStart = at;
    }
    s.gifPending = true;
    if (!s.ok() || s.Failed(av_frame_make_writable(s.picture.get()), "out of memory")) return;
    for (const int y : redrawn)
      std::copy_n(s.gifRows.data() + std::size_t(y) * std::size_t(s.width), s.width,
                  s.picture->data[0] + std::ptrdiff_t(y) * s.picture->linesize[0]);
    return;
  }

  if (std::find(changed.begin(), changed.end(), std::uint8_t{1}) != changed.end()) {
    if (s.Failed(av_frame_make_writable(s.picture.get()), "out of memory")) return;
    ConvertChangedRows(changed, rows, s.Planes(), s.width, s.height, s.rowA, s.rowB);
  }
  s.SendPicture(frame);
}

void VideoWriter::AddSamples(std::span<const std::int16_t> samples) {
  State& s = *state_;
  if (!s.ok() || !s.audio) return;
  s.pendingSamples.insert(s.pendingSamples.end(), samples.begin(), samples.end());
  s.EncodeSound(false);
}

bool VideoWriter::Finish() {
  State& s = *state_;
  if (s.finished) return s.error.empty();
  if (s.ok()) {
    if (s.format == VideoFormat::Gif && s.gifPending) {
      const std::int64_t end = (s.frames * 100 * 3 / kFramesPerSecond + 1) / 3;
      s.SendPicture(s.gifPendingStart);
      // The muxer times a frame by the next one; the last one's delay is an option.
      av_opt_set_int(s.muxer->priv_data, "final_delay", std::max(end - s.gifPendingStart, kGifMinimumDelay), 0);
    }
    if (s.audio) {
      s.EncodeSound(true);
      if (s.ok()) s.Send(s.audio.get(), s.audioStream, nullptr);
    }
    if (s.ok()) s.Send(s.video.get(), s.videoStream, nullptr);
    if (s.ok() && s.headerWritten) s.Failed(av_write_trailer(s.muxer), "write failed");
  }
  if (s.muxer && s.muxer->pb) {
    const int closed = avio_closep(&s.muxer->pb);
    if (s.error.empty()) s.Failed(closed, "write failed");
  }
  s.finished = true;
  return s.file.Close(s.error);
}

}  // namespace guess::video
