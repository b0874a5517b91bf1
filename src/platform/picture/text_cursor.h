// The text cursor a backend shows while the game reads a line: a bar of two scan lines at the foot
// of the cursor's cell, in the foreground colour, blinking about twice a second and showing steadily
// for a moment after each key. Free of any device, so every view of the framebuffer (the window, a
// browser canvas, a video) draws the same bar at the same moments.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/framebuffer.h"
#include "platform/picture/picture_geometry.h"

namespace guess {

inline constexpr std::chrono::nanoseconds kCursorBlinkHalfPeriod = std::chrono::milliseconds(267);
inline constexpr int kCursorScanLines = 2;

// A bar over the picture in framebuffer pixels, in a colour number and its RGB.
struct CursorBar {
  Rect rect;
  std::uint32_t rgb = 0;
  int colour = 0;
  friend bool operator==(const CursorBar&, const CursorBar&) = default;
};

struct TextCursor {
  std::optional<CursorBar> bar;  // nothing while the blink hides it or no line is read
  // When the bar next shows or hides, counted like `sinceBlinkStart`; nothing while no line is read.
  std::optional<std::chrono::nanoseconds> nextChange;
  friend bool operator==(const TextCursor&, const TextCursor&) = default;
};

// The cursor for `frame`, `sinceBlinkStart` after the blink began: when the line read started or
// the last key was pressed, whichever came later.
TextCursor ShowTextCursor(const Framebuffer& frame, std::chrono::nanoseconds sinceBlinkStart);

}  // namespace guess
