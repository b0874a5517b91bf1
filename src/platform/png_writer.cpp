// PNG output through libpng: 8-bit RGB rows built from the palette.
#include "platform/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace guess {

bool WritePng(const std::string& path, const Framebuffer& framebuffer, std::string* error) {
  std::vector<std::uint8_t> rgb(std::size_t(framebuffer.width) * std::size_t(framebuffer.height) * 3);
  std::size_t at = 0;
  for (int y = 0; y < framebuffer.height; ++y) {
    for (int x = 0; x < framebuffer.width; ++x) {
      std::uint32_t colour = framebuffer.RgbAt(x, y);
      rgb[at++] = std::uint8_t(colour >> 16);
      rgb[at++] = std::uint8_t(colour >> 8);
      rgb[at++] = std::uint8_t(colour);
    }
  }
  return WriteRgbPng(path, framebuffer.width, framebuffer.height, rgb, error);
}

namespace {

bool WriteRows(const std::string& path, int width, int height, std::span<const std::uint8_t> samples,
               int channels, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
  if (width <= 0 || height <= 0 || samples.size() < rowBytes * std::size_t(height))
    return fail("no picture to write");
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return fail("cannot open for writing");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return fail("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail("out of memory");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail("write failed");
  }
  png_init_io(png, file.get());
  // Screens are mostly flat colour: the fastest level is nearly as small and several times quicker.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, samples.data() + std::size_t(y) * rowBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0) return fail("write failed");
  return true;
}

}  // namespace

bool WriteRgbPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
                 std::string* error) {
  return WriteRows(path, width, height, rgb, 3, error);
}

bool WriteRgbaPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba,
                  std::string* error) {
  return WriteRows(path, width, height, rgba, 4, error);
}

}  // namespace guess
