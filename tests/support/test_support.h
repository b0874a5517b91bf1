// Helpers the test programs share: a place for output files and a picture of a failing screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/framebuffer.h"

namespace guess::testing {

// A directory under the build tree for files a test writes (created on demand).
std::string OutputDir(const std::string& sub = "");
// Saves the framebuffer as OutputDir()/name.png, so a failing case leaves its picture behind.
std::string KeepPicture(const Framebuffer& framebuffer, const std::string& name);

// A palette PNG as read back: its header, palette, pixel shape and one colour number a pixel.
struct PaletteImage {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  bool palette = false;  // colour type 3
  std::vector<std::uint32_t> colours;  // 0xRRGGBB
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pixelsPerUnit;  // pHYs, unit unknown
  std::vector<std::uint8_t> pixels;
  std::uint8_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};
// Nothing when the file is missing or not a palette PNG.
std::optional<PaletteImage> ReadPalettePng(const std::string& path);

}  // namespace guess::testing
