/*
 * Makes output directories, saves screens as PNG files in them, and reads a palette PNG back
 * through libpng without turning its colour numbers into RGB. Saving goes through the directory
 * helper, so the folder exists before the writer opens its file. Reading gives nothing on failure,
 * and its file handle closes itself on every return.
 */
#include "support/test_support.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/files/png_writer.h"

namespace guess::testing {

std::string OutputDir(const std::string& sub) {
  std::filesystem::path dir = std::filesystem::path(GUESS_TEST_OUTPUT_DIR) / sub;
  std::filesystem::create_directories(dir);
  return dir.string();
}

// The ending is appended, not substituted, so "Suite.Test" becomes "Suite.Test.png" and keeps its
// second half.
std::string KeepPicture(const Framebuffer& framebuffer, const std::string& name) {
  std::string path = (std::filesystem::path(OutputDir("pictures")) / (name + ".png")).string();
  WritePng(path, framebuffer);
  return path;
}

std::optional<PaletteImage> ReadPalettePng(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers both failed allocations; destroying a null png does nothing.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  PaletteImage image;
  // libpng reports errors in the calls below by jumping back here, so a damaged file ends as
  // nothing.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  image.width = int(png_get_image_width(png, info));
  image.height = int(png_get_image_height(png, info));
  image.bitDepth = png_get_bit_depth(png, info);
  image.palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  if (!image.palette) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  for (int i = 0; i < count; ++i)
    image.colours.push_back(std::uint32_t(colours[i].red) << 16 | std::uint32_t(colours[i].green) << 8 | colours[i].blue);
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_UNKNOWN) image.pixelsPerUnit = {{x, y}};
  // Must come before the update call. At 4 bits, a 640-pixel row is 320 bytes unpacked to 640,
  // matching the buffer's row stride; bitDepth keeps the file's value.
  png_set_packing(png);  // one byte a pixel
  png_read_update_info(png, info);
  image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
  for (int row = 0; row < image.height; ++row) png_read_row(png, image.pixels.data() + std::size_t(row) * std::size_t(image.width), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

}  // namespace guess::testing
