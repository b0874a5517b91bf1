// Writes a framebuffer as a PNG of the screen itself: the mode's own size, palette colours (2 bits
// a pixel for mode 1's four colours, 4 bits for sixteen) straight from the colour numbers, and a
// pHYs pixel shape that makes the picture 4:3, as a monitor showed it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/framebuffer.h"

namespace guess {

// The shape of one pixel as pixels per unit across and down (pHYs, unit unknown): 640 x 350 and
// 320 x 200 both fill a 4:3 screen.
struct PixelShape {
  std::uint32_t perUnitX = 1;
  std::uint32_t perUnitY = 1;
  friend bool operator==(const PixelShape&, const PixelShape&) = default;
};
PixelShape FourByThreePixelShape(int width, int height);

// Written whole or not at all (see OutputFile). Returns false and fills `error` when the file
// cannot be written.
bool WritePng(const std::string& path, const Framebuffer& framebuffer, std::string* error = nullptr);

// WritePng for many screens one after another: the compressor and its buffers are kept from one
// picture to the next, so a run's screens cost little more than their compression.
class ScreenPngWriter {
 public:
  ScreenPngWriter();
  ~ScreenPngWriter();
  ScreenPngWriter(const ScreenPngWriter&) = delete;
  ScreenPngWriter& operator=(const ScreenPngWriter&) = delete;

  bool Write(const std::string& path, const Framebuffer& framebuffer, std::string* error = nullptr);

 private:
  struct Compressor;
  std::unique_ptr<Compressor> compressor_;
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> compressed_;
};
// The same for any picture given as rows of 8-bit RGB triples.
bool WriteRgbPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
                 std::string* error = nullptr);
// Rows of 8-bit RGBA quadruples, alpha not premultiplied (the icons).
bool WriteRgbaPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba,
                  std::string* error = nullptr);

}  // namespace guess
