// A backend that reaches into the game.
#include "platform/platform.h"
#include "game/run_game.h"
