// One table lookup a pixel: the palette with its alpha already in, so the loop does nothing else.
#include "platform/frame_convert.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace guess {

void FrameToArgb(const Framebuffer& framebuffer, std::span<std::uint32_t> out) {
  std::array<std::uint32_t, 16> argb{};
  for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | framebuffer.palette[i];
  const std::size_t count = std::min({std::size_t(std::max(framebuffer.width, 0)) * std::size_t(std::max(framebuffer.height, 0)),
                                      framebuffer.pixels.size(), out.size()});
  const std::uint8_t* pixels = framebuffer.pixels.data();
  std::uint32_t* target = out.data();
  for (std::size_t i = 0; i < count; ++i) target[i] = argb[pixels[i] & 15];
}

}  // namespace guess
