// PNG output. Screens are written by hand through zlib: palette rows packed straight from the colour
// numbers, no filters (flat-colour screens gain little from them), the fastest compression level,
// in the chunks libpng would write. Other pictures go through libpng.
#include "platform/files/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/files/output_file.h"

namespace guess {
namespace {

// A true-colour picture, 8 bits a sample.
struct PngImage {
  int width = 0;
  int height = 0;
  int colourType = PNG_COLOR_TYPE_RGB;
  std::vector<std::uint8_t> rows;  // `stride` bytes a row
  std::size_t stride = 0;
};

// libpng's own handlers print on standard error; the caller reports the failure instead.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

bool Write(const std::string& path, const PngImage& image, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  if (image.width <= 0 || image.height <= 0) return fail("no picture to write");
  OutputFile file;
  if (!file.Open(path, error)) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return fail("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail("out of memory");
  }
  errno = 0;
  if (setjmp(png_jmpbuf(png))) {
    // The failed write's reason, as fwrite left it.
    const int cause = errno != 0 ? errno : EIO;
    png_destroy_write_struct(&png, &info);
    return fail(std::string("write failed (") + std::strerror(cause) + ")");
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, image.colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) png_write_row(png, image.rows.data() + std::size_t(y) * image.stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file.Commit(error);
}

}  // namespace

PixelShape FourByThreePixelShape(int width, int height) {
  // The picture is width / x units wide and height / y high; 4:3 needs x : y = 3 width : 4 height.
  std::uint32_t x = 3u * std::uint32_t(width);
  std::uint32_t y = 4u * std::uint32_t(height);
  const std::uint32_t common = std::gcd(x, y);
  if (common == 0) return {};
  return {x / common, y / common};
}

namespace {

constexpr std::size_t kIdatBytes = 8192;  // compressed data a chunk, as libpng splits it
constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

// One chunk: length, type, data and the CRC of type and data.
bool WriteChunk(std::FILE* file, const char* type, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> head;
  PutBe32(head, std::uint32_t(data.size()));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
  std::vector<std::uint8_t> tail;
  PutBe32(tail, std::uint32_t(crc));
  return std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
         (data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size()) &&
         std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
}

// A picture of at most 16 KiB needs no 32 KiB window to be read back: the zlib header can say
// so, as libpng's does (the stream itself is the same).
void DeclareSmallestWindow(std::vector<std::uint8_t>& stream, std::size_t dataBytes) {
  if (dataBytes > 16384 || stream.size() < 2 || (stream[0] & 0x0F) != 8 || (stream[0] & 0xF0) > 0x70) return;
  unsigned info = stream[0] >> 4;
  std::size_t half = std::size_t(1) << (info + 7);
  if (dataBytes > half) return;
  do {
    half >>= 1;
    --info;
  } while (info > 0 && dataBytes <= half);
  stream[0] = std::uint8_t((stream[0] & 0x0F) | (info << 4));
  unsigned check = stream[1] & 0xE0u;
  check += 0x1F - ((unsigned(stream[0]) << 8) + check) % 0x1F;
  stream[1] = std::uint8_t(check);
}

}  // namespace

struct ScreenPngWriter::Compressor {
  z_stream stream{};
  bool ready = false;
  Compressor() { ready = deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Compressor() {
    if (ready) deflateEnd(&stream);
  }
};

ScreenPngWriter::ScreenPngWriter() : compressor_(std::make_unique<Compressor>()) {}
ScreenPngWriter::~ScreenPngWriter() = default;

bool ScreenPngWriter::Write(const std::string& path, const Framebuffer& framebuffer, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  const int width = framebuffer.width;
  const int height = framebuffer.height;
  if (width <= 0 || height <= 0) return fail("no picture to write");
  z_stream& stream = compressor_->stream;
  if (!compressor_->ready || deflateReset(&stream) != Z_OK) return fail("out of memory");

  const int colours = framebuffer.colours;
  const int bitDepth = colours == 4 ? 2 : 4;
  const int perByte = 8 / bitDepth;
  const std::size_t stride = std::size_t((width + perByte - 1) / perByte);
  const unsigned mask = unsigned(colours - 1);

  // The picture data: each row a filter byte (0, none) and its packed pixels, compressed.
  row_.assign(stride + 1, 0);
  compressed_.resize(deflateBound(&stream, uLong((stride + 1) * std::size_t(height))));
  stream.next_out = compressed_.data();
  stream.avail_out = uInt(compressed_.size());
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = framebuffer.pixels.data() + std::size_t(y) * std::size_t(width);
    std::uint8_t* out = row_.data() + 1;
    // Leftmost pixel in the high bits, as PNG packs them; whole bytes first, then the rest.
    const int whole = width / perByte;
    if (perByte == 2) {
      for (int x = 0; x < whole; ++x) out[x] = std::uint8_t(((in[2 * x] & mask) << 4) | (in[2 * x + 1] & mask));
    } else {
      for (int x = 0; x < whole; ++x) {
        const std::uint8_t* p = in + 4 * x;
        out[x] = std::uint8_t(((p[0] & mask) << 6) | ((p[1] & mask) << 4) | ((p[2] & mask) << 2) | (p[3] & mask));
      }
    }
    if (whole < int(stride)) out[whole] = 0;
    for (int x = whole * perByte; x < width; ++x) {
      out[x / perByte] |= std::uint8_t((in[x] & mask) << (8 - bitDepth * (x % perByte + 1)));
    }
    stream.next_in = row_.data();
    stream.avail_in = uInt(row_.size());
    if (deflate(&stream, y + 1 == height ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR || stream.avail_in != 0) {
      return fail("cannot compress the picture");
    }
  }
  const std::size_t length = compressed_.size() - stream.avail_out;
  DeclareSmallestWindow(compressed_, (stride + 1) * std::size_t(height));

  std::vector<std::uint8_t> header;
  PutBe32(header, std::uint32_t(width));
  PutBe32(header, std::uint32_t(height));
  header.insert(header.end(), {std::uint8_t(bitDepth), 3, 0, 0, 0});  // palette; deflate, no filter, no interlace
  std::vector<std::uint8_t> palette;
  for (int i = 0; i < colours; ++i) {
    const std::uint32_t rgb = framebuffer.palette[std::size_t(i)];
    palette.insert(palette.end(), {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)});
  }
  const PixelShape shape = FourByThreePixelShape(width, height);
  std::vector<std::uint8_t> physical;
  PutBe32(physical, shape.perUnitX);
  PutBe32(physical, shape.perUnitY);
  physical.push_back(0);  // unit unknown: only the shape counts

  OutputFile file;
  if (!file.Open(path, error)) return false;
  bool written = std::fwrite(kSignature, 1, sizeof kSignature, file.get()) == sizeof kSignature &&
                 WriteChunk(file.get(), "IHDR", header) && WriteChunk(file.get(), "PLTE", palette) &&
                 WriteChunk(file.get(), "pHYs", physical);
  for (std::size_t at = 0; written && at < length; at += kIdatBytes) {
    written = WriteChunk(file.get(), "IDAT", std::span(compressed_.data() + at, std::min(kIdatBytes, length - at)));
  }
  written = written && WriteChunk(file.get(), "IEND", {});
  if (!written) {
    const int cause = errno != 0 ? errno : EIO;
    file.Discard();
    return fail(std::string("write failed (") + std::strerror(cause) + ")");
  }
  return file.Commit(error);
}

bool WritePng(const std::string& path, const Framebuffer& framebuffer, std::string* error) {
  return ScreenPngWriter().Write(path, framebuffer, error);
}

namespace {

bool WriteTrueColour(const std::string& path, int width, int height, std::span<const std::uint8_t> samples,
                     int channels, std::string* error) {
  const std::size_t stride = std::size_t(std::max(width, 0)) * std::size_t(channels);
  if (width <= 0 || height <= 0 || samples.size() < stride * std::size_t(height)) {
    if (error) *error = path + ": no picture to write";
    return false;
  }
  PngImage image;
  image.width = width;
  image.height = height;
  image.colourType = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  image.stride = stride;
  image.rows.assign(samples.begin(), samples.begin() + std::ptrdiff_t(stride * std::size_t(height)));
  return Write(path, image, error);
}

}  // namespace

bool WriteRgbPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb, std::string* error) {
  return WriteTrueColour(path, width, height, rgb, 3, error);
}

bool WriteRgbaPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba,
                  std::string* error) {
  return WriteTrueColour(path, width, height, rgba, 4, error);
}

}  // namespace guess
