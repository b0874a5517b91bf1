// The game reaching a backend.
#include "screens/opening.h"

#include "platform/sdl/sdl_platform.h"
