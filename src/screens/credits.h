// The credits screen and the melt that runs its picture down the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "services/machine.h"

namespace guess {

inline constexpr std::size_t kMeltBufferWords = 3001;
inline constexpr int kMeltSteps = 700;

void ShowCredits(Machine& machine);
void MeltScreen(Machine& machine);

// Where the melt obtains its buffer; tests replace it to make the allocation fail.
using MeltAllocator = std::unique_ptr<std::int16_t[]> (*)(std::size_t words);
void SetMeltAllocator(MeltAllocator allocator);

}  // namespace guess
