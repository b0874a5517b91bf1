// Whether a Wayland compositor offers a seat (a keyboard), asked before SDL opens it: SDL's
// wayland driver does not survive a compositor without one.
#pragma once

#include <optional>
#include <string>

namespace guess::sdl {

// The compositor WAYLAND_DISPLAY names (under XDG_RUNTIME_DIR unless a path), asked over its
// socket for its globals: true when one is a wl_seat, false when none is, nothing when it cannot
// be asked (no such socket, a WAYLAND_SOCKET handed over, a reply that makes no sense), in which
// case SDL finds out for itself.
std::optional<bool> WaylandOffersSeat();

}  // namespace guess::sdl
