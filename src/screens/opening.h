// The opening: the welcome rings, the cascade of "A game made of:" and the three maker banners.
#pragma once

#include <cstdint>
#include <string>

#include "services/machine.h"

namespace guess {

void ShowWelcomeRings(Machine& machine);
void ShowMadeByCascade(Machine& machine);
// Not a routine of its own in the game's sequence, but the banner stretch of RunGame.
void ShowMakerBanners(Machine& machine);

// The three banners of that stretch; each expects a fresh mode-1 screen (the first makes it).
void ShowOrvandBanner(Machine& machine, std::int16_t& zoomStep);
void ShowKeldorianBanner(Machine& machine, std::string& triangleMacro);
void ShowTolmareBanner(Machine& machine);

}  // namespace guess
