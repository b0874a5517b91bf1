// Turning the emulated display memory into the 32-bit pixels a window or a canvas uploads. Kept free of any
// window library so the benchmarks time the very code the window runs.
#pragma once

#include <cstdint>
#include <span>

#include "platform/framebuffer.h"

namespace guess {

// Writes width × height pixels, row by row, as 0xAARRGGBB with full alpha. `out` must hold at
// least that many; nothing is written past them.
void FrameToArgb(const Framebuffer& framebuffer, std::span<std::uint32_t> out);
// The same as the bytes R, G, B, A of each pixel, as a canvas takes them.
void FrameToRgba(const Framebuffer& framebuffer, std::span<std::uint8_t> out);

}  // namespace guess
