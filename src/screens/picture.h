// Line-art pictures held as constant tables of polylines and filled boxes, and the routine that
// draws one with DrawLine and DrawBox on the mode-9 screen.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "services/display.h"

namespace guess {

enum class RowKind { Polyline, FilledBox };

struct PicturePoint {
  std::int16_t x;
  std::int16_t y;
};

struct PictureRow {
  RowKind kind;
  int colour;
  std::span<const PicturePoint> points;
};

using PictureTable = std::span<const PictureRow>;

void DrawPicture(Display& display, PictureTable table);

extern const PictureTable TitlePicture;
extern const PictureTable PlayfieldPicture;
extern const PictureTable LosePicture;
extern const PictureTable WinPicture;
extern const PictureTable CreditsPicture;

}  // namespace guess
