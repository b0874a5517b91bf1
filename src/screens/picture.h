// Line-art pictures held as constant tables of polylines and filled boxes, and the routine that
// draws one with DrawLine and DrawBox on the mode-9 screen.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "services/display.h"

namespace guess {

enum class RowKind { Polyline, FilledBox };

struct PicturePoint {
  std::int16_t x;
  std::int16_t y;
  friend constexpr bool operator==(const PicturePoint&, const PicturePoint&) = default;
};

// A Polyline row holds two or more points (k lines between neighbours); a FilledBox row holds
// exactly two, the corners of one filled rectangle.
struct PictureRow {
  RowKind kind;
  int colour;
  std::span<const PicturePoint> points;
};

using PictureTable = std::span<const PictureRow>;

// Draws the rows in order: DrawLine(P(i-1), Pi, colour, solid) for each neighbour pair of a
// Polyline, DrawBox(A, B, colour) for a FilledBox. No clearing, no pause, no state of its own.
void DrawPicture(Display& display, PictureTable table);

// One call DrawPicture makes, in its order: a line from..to or a box with corners from, to.
struct DrawingCall {
  RowKind kind;
  int colour;
  PicturePoint from;
  PicturePoint to;
  friend constexpr bool operator==(const DrawingCall&, const DrawingCall&) = default;
};
// The picture's drawing list, for checks and recorders.
std::vector<DrawingCall> ExpandPicture(PictureTable table);

extern const PictureTable TitlePicture;
extern const PictureTable PlayfieldPicture;
extern const PictureTable LosePicture;
extern const PictureTable WinPicture;
extern const PictureTable CreditsPicture;

}  // namespace guess
