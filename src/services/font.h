// Glyphs of the 8 x 8 (modes 1 and 7) and 8 x 14 (mode 9 and the text screen) character cells,
// one per Latin-1 code point, each row a byte with the leftmost pixel in the high bit.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace guess {

extern const std::array<std::uint8_t, 256 * 8> kFont8x8;
extern const std::array<std::uint8_t, 256 * 14> kFont8x14;

inline std::span<const std::uint8_t> Glyph(unsigned char character, int cellHeight) {
  if (cellHeight == 8) return std::span(kFont8x8).subspan(character * 8u, 8);
  return std::span(kFont8x14).subspan(character * 14u, 14);
}

}  // namespace guess
