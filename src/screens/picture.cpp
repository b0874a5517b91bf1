// Draws a picture table, and lists the drawing calls that drawing it makes. The tables are screen
// pixels, so the caller has mode 9 selected with no viewport and no world window.
#include "screens/picture.h"

namespace guess {
namespace {

Point ToPoint(PicturePoint p) { return Point(int{p.x}, int{p.y}); }

}  // namespace

void DrawPicture(Display& display, PictureTable table) {
  for (const PictureRow& row : table) {
    if (row.kind == RowKind::FilledBox) {
      display.DrawBox(ToPoint(row.points[0]), ToPoint(row.points[1]), row.colour);
      continue;
    }
    for (std::size_t i = 1; i < row.points.size(); ++i) {
      display.DrawLine(ToPoint(row.points[i - 1]), ToPoint(row.points[i]), row.colour, -1);
    }
  }
}

std::vector<DrawingCall> ExpandPicture(PictureTable table) {
  std::vector<DrawingCall> calls;
  for (const PictureRow& row : table) {
    if (row.kind == RowKind::FilledBox) {
      calls.push_back({row.kind, row.colour, row.points[0], row.points[1]});
      continue;
    }
    for (std::size_t i = 1; i < row.points.size(); ++i) {
      calls.push_back({row.kind, row.colour, row.points[i - 1], row.points[i]});
    }
  }
  return calls;
}

}  // namespace guess
