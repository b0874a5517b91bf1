// PNG output through libpng: palette rows packed straight from the colour numbers, no filters
// (flat-colour screens gain little from them), the fastest compression level.
#include "platform/png_writer.h"

#include <png.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/output_file.h"

namespace guess {
namespace {

// The public writers each fill a PngImage and hand it to Write, the one place that drives libpng
// and the output file. WritePng packs colour numbers at 2 or 4 bits a pixel; the RGB and RGBA
// writers share WriteTrueColour, which copies 8-bit samples. Write checks only that the sizes are
// positive, so `rows` must already hold `stride` times `height` bytes, with a stride that fits the
// width, depth and colour type.
struct PngImage {
  int width = 0;
  int height = 0;
  int bitDepth = 8;
  int colourType = PNG_COLOR_TYPE_RGB;
  std::vector<png_color> palette;
  std::optional<PixelShape> shape;
  std::vector<std::uint8_t> rows;  // packed, `stride` bytes a row
  std::size_t stride = 0;
};

bool Write(const std::string& path, const PngImage& image, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  if (image.width <= 0 || image.height <= 0) return fail("no picture to write");
  OutputFile file;
  if (!file.Open(path, error)) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return fail("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail("out of memory");
  }
  // With no error handlers given, libpng reports a failure by jumping back here, which skips C++
  // destructors. So `png` and `info` are set before this point and not reassigned after it, and
  // the calls below create no object that needs destroying.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail("write failed");
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), image.bitDepth, image.colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!image.palette.empty()) png_set_PLTE(png, info, image.palette.data(), int(image.palette.size()));
  // With the unit unknown, the two numbers give only the pixels' proportions, not a print size.
  // True-colour pictures set no shape and go without.
  if (image.shape) png_set_pHYs(png, info, image.shape->perUnitX, image.shape->perUnitY, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) png_write_row(png, image.rows.data() + std::size_t(y) * image.stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Reached only after png_write_end; every earlier failure returns without committing the file.
  return file.Commit(error);
}

}  // namespace

PixelShape FourByThreePixelShape(int width, int height) {
  // The picture is width / x units wide and height / y high; 4:3 needs x : y = 3 width : 4 height.
  std::uint32_t x = 3u * std::uint32_t(width);
  std::uint32_t y = 4u * std::uint32_t(height);
  const std::uint32_t common = std::gcd(x, y);
  // The divisor is 0 only when both sizes are 0, and dividing by it would be undefined.
  if (common == 0) return {};
  return {x / common, y / common};
}

bool WritePng(const std::string& path, const Framebuffer& framebuffer, std::string* error) {
  PngImage image;
  image.width = framebuffer.width;
  image.height = framebuffer.height;
  image.colourType = PNG_COLOR_TYPE_PALETTE;
  const int colours = framebuffer.mode == 1 ? 4 : 16;
  image.bitDepth = colours == 4 ? 2 : 4;
  for (int i = 0; i < colours; ++i) {
    const std::uint32_t rgb = framebuffer.palette[std::size_t(i)];
    image.palette.push_back(png_color{png_byte(rgb >> 16), png_byte(rgb >> 8), png_byte(rgb)});
  }
  image.shape = FourByThreePixelShape(image.width, image.height);
  const int perByte = 8 / image.bitDepth;
  // Rounds up so a part-filled last byte still counts: 5 pixels at 2 bits, four to a byte, take 2
  // bytes.
  image.stride = std::size_t((image.width + perByte - 1) / perByte);
  // The rows must start at zero because pixels are ORed in below.
  image.rows.assign(image.stride * std::size_t(std::max(image.height, 0)), 0);
  const unsigned mask = unsigned(colours - 1);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* in = framebuffer.pixels.data() + std::size_t(y) * std::size_t(framebuffer.width);
    std::uint8_t* out = image.rows.data() + std::size_t(y) * image.stride;
    for (int x = 0; x < image.width; ++x) {
      // Leftmost pixel in the high bits, as PNG packs them.
      const int shift = 8 - image.bitDepth * (x % perByte + 1);
      // The mask keeps a colour number from spilling into its neighbours' bits. At 2 bits, pixel 5
      // goes into byte 1, shifted left by 4.
      out[x / perByte] |= std::uint8_t((in[x] & mask) << shift);
    }
  }
  return Write(path, image, error);
}

namespace {

bool WriteTrueColour(const std::string& path, int width, int height, std::span<const std::uint8_t> samples,
                     int channels, std::string* error) {
  const std::size_t stride = std::size_t(std::max(width, 0)) * std::size_t(channels);
  // A negative width counts as 0 in the stride, so it cannot turn into a huge unsigned number
  // before this test. Samples beyond the last row are accepted and not copied.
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
