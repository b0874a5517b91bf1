// Reads text back off the framebuffer: whether cells hold a text's glyphs in a colour. The one
// cell reader every test program uses.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/framebuffer.h"
#include "services/display.h"
#include "services/font.h"

namespace guess::testing {

// Success when the cells from (row, column) on hold the glyphs of `text` in `colour` on colour 0,
// every pixel of each; otherwise names the first cell that differs.
inline ::testing::AssertionResult CellsShow(const Framebuffer& fb, int row, int column, std::string_view text,
                                            int colour) {
  const ModeInfo* mode = FindMode(fb.mode);
  if (mode == nullptr) return ::testing::AssertionFailure() << "no such mode " << fb.mode;
  const int height = mode->cellHeight;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int cell = column + int(i);
    const auto glyph = Glyph(static_cast<unsigned char>(text[i]), height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool on = (glyph[std::size_t(y)] >> (7 - x)) & 1;
        if (fb.At(8 * (cell - 1) + x, height * (row - 1) + y) != (on ? colour : 0)) {
          return ::testing::AssertionFailure() << "cell " << row << "," << cell << " does not show '" << text[i]
                                               << "' in colour " << colour;
        }
      }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult CellShows(const Framebuffer& fb, int row, int column, unsigned char character,
                                            int colour) {
  const char text = static_cast<char>(character);
  return CellsShow(fb, row, column, std::string_view(&text, 1), colour);
}

}  // namespace guess::testing
