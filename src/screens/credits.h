// The credits screen and the melt that runs its picture down the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "services/machine.h"

namespace guess {

inline constexpr std::size_t kMeltBufferWords = 3001;
inline constexpr int kMeltSteps = 700;

// Obtains the melt's block buffer; gives nullptr when it cannot.
using MeltAllocator = std::unique_ptr<std::int16_t[]> (*)(std::size_t words);
std::unique_ptr<std::int16_t[]> AllocateMeltBuffer(std::size_t words);

void ShowCredits(Machine& machine, MeltAllocator allocate = AllocateMeltBuffer);
void MeltScreen(Machine& machine, MeltAllocator allocate = AllocateMeltBuffer);

}  // namespace guess
