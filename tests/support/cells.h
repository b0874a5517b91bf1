// Reads text back off the framebuffer: whether a cell holds a character's glyph in a colour.
#pragma once

#include <string>
#include <string_view>

#include "platform/framebuffer.h"
#include "services/font.h"

namespace guess::testing {

inline int CellHeightOf(const Framebuffer& fb) { return fb.height == 350 ? 14 : 8; }

// True when every pixel of cell (row, column) is the glyph of `character` in `colour` on black.
inline bool CellShows(const Framebuffer& fb, int row, int column, unsigned char character, int colour) {
  int h = CellHeightOf(fb);
  auto glyph = Glyph(character, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 8; ++x) {
      bool on = (glyph[std::size_t(y)] >> (7 - x)) & 1;
      if (fb.At((column - 1) * 8 + x, (row - 1) * h + y) != (on ? colour : 0)) return false;
    }
  return true;
}

// True when the cells from (row, column) on show `text` in `colour`.
inline bool CellsShow(const Framebuffer& fb, int row, int column, std::string_view text, int colour) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!CellShows(fb, row, column + int(i), static_cast<unsigned char>(text[i]), colour)) return false;
  return true;
}

}  // namespace guess::testing
