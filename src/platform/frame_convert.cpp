// One table lookup a pixel: the palette with its alpha already in, so the loop does nothing else.
#include "platform/frame_convert.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace guess {

namespace {

// The smallest of the picture's area, the pixels held and the room in the output, so neither
// buffer is overrun; a negative width or height counts as 0 and gives no pixels.
std::size_t PixelCount(const Framebuffer& framebuffer, std::size_t room) {
  return std::min({std::size_t(std::max(framebuffer.width, 0)) * std::size_t(std::max(framebuffer.height, 0)),
                   framebuffer.pixels.size(), room});
}

}  // namespace

void FrameToArgb(const Framebuffer& framebuffer, std::span<std::uint32_t> out) {
  std::array<std::uint32_t, 16> argb{};
  for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | framebuffer.palette[i];
  const std::size_t count = PixelCount(framebuffer, out.size());
  const std::uint8_t* pixels = framebuffer.pixels.data();
  std::uint32_t* target = out.data();
  // The mask keeps the index within the 16 entries whatever the byte holds: 0x1F reads entry 15.
  for (std::size_t i = 0; i < count; ++i) target[i] = argb[pixels[i] & 15];
}

void FrameToRgba(const Framebuffer& framebuffer, std::span<std::uint8_t> out) {
  std::array<std::array<std::uint8_t, 4>, 16> rgba{};
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const std::uint32_t rgb = framebuffer.palette[i];
    // Stored byte by byte, so memory order does not depend on endianness: 0xAA5500 becomes AA 55
    // 00 FF.
    rgba[i] = {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 0xFF};
  }
  // Room is counted in whole pixels; one to three spare bytes at the end stay untouched.
  const std::size_t count = PixelCount(framebuffer, out.size() / 4);
  const std::uint8_t* pixels = framebuffer.pixels.data();
  std::uint8_t* target = out.data();
  for (std::size_t i = 0; i < count; ++i) std::memcpy(target + 4 * i, rgba[pixels[i] & 15].data(), 4);
}

}  // namespace guess
