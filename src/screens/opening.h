// The opening: the welcome rings, the cascade of "A game made of:" and the three maker banners.
#pragma once

#include "services/machine.h"

namespace guess {

void ShowWelcomeRings(Machine& machine);
void ShowMadeByCascade(Machine& machine);
// Not a routine of its own in the game's sequence, but the banner stretch of RunGame.
void ShowMakerBanners(Machine& machine);

}  // namespace guess
