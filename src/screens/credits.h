// The credits screen and the melt that runs its picture down the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "services/machine.h"

namespace guess {

inline constexpr std::size_t kMeltBufferWords = 3001;
inline constexpr int kMeltSteps = 700;

// Obtains the melt's block buffer; gives nullptr when it cannot.
using MeltAllocator = std::unique_ptr<std::int16_t[]> (*)(std::size_t words);
std::unique_ptr<std::int16_t[]> AllocateMeltBuffer(std::size_t words);

// The top-left corner of a melt square for the generator states of its two draws.
Pixel MeltSquare(std::uint32_t stateX, std::uint32_t stateY);
// One melt step: the 49 x 49 square at `corner` copied one pixel down.
void MeltStep(Display& display, std::span<std::int16_t> buffer, Pixel corner);

void ShowCredits(Machine& machine, MeltAllocator allocate = AllocateMeltBuffer);
void MeltScreen(Machine& machine, MeltAllocator allocate = AllocateMeltBuffer);

}  // namespace guess
