// The emulated display memory as a backend sees it: colour numbers, one byte a pixel, and the
// palette that turns them into RGB. The display services own the one instance; backends only read.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace guess {

inline constexpr int kMaxWidth = 640;
inline constexpr int kMaxHeight = 350;

struct Framebuffer {
  int mode = 0;  // 0 = the start-up text screen
  int colours = 16;  // colour numbers 0 to colours - 1: 16, or 4 in mode 1
  int width = 640;
  int height = 350;
  std::array<std::uint32_t, 16> palette{};  // 0xRRGGBB for each colour number in use
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kMaxWidth * kMaxHeight, 0);
  std::uint64_t version = 0;  // bumped on every change, so a backend can skip unchanged frames
  // The version at which each row last changed: a consumer that took version u re-reads only the
  // rows whose entry is above u. A mode switch or a whole clear marks every row.
  std::array<std::uint64_t, kMaxHeight> rowVersions{};
  // Where typing goes and in which colour, for a backend that shows a blinking cursor while a line
  // is read: the text cursor (row and column from 1; 0 while the display does not keep them) and
  // the foreground colour number (-1: not kept).
  int cursorRow = 0;
  int cursorColumn = 0;
  int cursorColour = -1;
  // Set by the line editor while it reads a line: a backend shows the blinking cursor meanwhile,
  // the blink starting when this turns on. Like the cursor, it does not count as a change of
  // `version`, so a backend compares it itself.
  bool readingLine = false;

  std::uint8_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  std::uint32_t RgbAt(int x, int y) const { return palette[At(x, y) & 15]; }
};

// The standard 16 colours and the four of mode 1.
inline constexpr std::array<std::uint32_t, 16> kStandardPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
inline constexpr std::array<std::uint32_t, 16> kMode1Palette = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};

// The palette a mode of `colours` colours starts with.
constexpr const std::array<std::uint32_t, 16>& StartingPalette(int colours) {
  return colours == 4 ? kMode1Palette : kStandardPalette;
}

}  // namespace guess
