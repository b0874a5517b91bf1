// Turning the emulated display memory into the 32-bit pixels a window uploads. Kept free of any
// window library so the benchmarks time the very code the window runs.
#pragma once

#include <cstdint>
#include <span>

#include "platform/framebuffer.h"

namespace guess {

// Writes width × height pixels, row by row, as 0xAARRGGBB with full alpha. `out` must hold at
// least that many; nothing is written past them.
void FrameToArgb(const Framebuffer& framebuffer, std::span<std::uint32_t> out);

}  // namespace guess
