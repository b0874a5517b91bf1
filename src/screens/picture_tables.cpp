// The game's five pictures as constant tables, one source line for each table row, in drawing
// order. Oddities (repeated points, rows a later row overdraws) belong to the pictures; they
// stay.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>

#include "screens/picture.h"

namespace guess {
namespace {

// Colour numbers of mode 9's default palette.
enum Colour : int {
  // The position in this list is the number itself, Black 0 up to LightGrey 7, so a name inserted
  // or moved here recolours the rows that use the names after it. The enum is unscoped so that a
  // name converts by itself to the plain int the row builders take.
  Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGrey,
  // These run from DarkGrey 8 to White 15. Display::ResolveColour lowers anything above the mode's
  // last colour to that last colour, so in a mode with 16 colours a number past White would come
  // out as White instead of being refused.
  DarkGrey, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White,
};

// A row with its points held in place; PictureRow then views them.
inline constexpr std::size_t kMaxRowPoints = 9;
// PictureRow holds a span, which owns nothing, and the array behind an initializer_list is gone
// once the builder returns. The points therefore need a home of their own, and this is it. The
// fixed capacity gives short and long rows one type, which the std::array tables need in order to
// deduce their element type.
struct RowData {
  RowKind kind;
  int colour;
  // Slots past count stay at {0, 0}. That is a real screen position, so a reader has to stop at
  // count and cannot recognise the end from the values.
  std::array<PicturePoint, kMaxRowPoints> points{};
  // Number of slots in use. It starts at 0 because Polyline also uses it as its write position;
  // FilledBox sets it directly.
  std::size_t count = 0;
};

// Packs the points in the order given, which is the order DrawPicture joins them: k points become
// k - 1 lines. Row 1 of the title table has two points and gives one line; row 5 has nine, the
// most a row can hold, and gives eight. A closed shape has to repeat its first point at the end,
// since nothing joins the last point back to the first.
constexpr RowData Polyline(int colour, std::initializer_list<PicturePoint> points) {
  // The tables are constexpr, so reaching this throw while one is being built stops the
  // compilation instead of raising an error in the running game. The test has to stand before the
  // copy loop, which would otherwise write past the last slot. A single point is refused because
  // it has no neighbour and would draw nothing.
  if (points.size() < 2 || points.size() > kMaxRowPoints) throw std::logic_error("polyline of 2 to 9 points");
  RowData row{RowKind::Polyline, colour};
  // The count serves as index and as result: for {304, 52}, {304, 129} the points land in slots 0
  // and 1 and count ends at 2.
  for (PicturePoint p : points) row.points[row.count++] = p;
  return row;
}

// The corners are stored as written, without sorting. Row 20 of the playfield table runs from x
// 297 to x -4, for example. The order still has a meaning, because Display::DrawBox leaves the pen
// at the second corner.
constexpr RowData FilledBox(int colour, PicturePoint corner1, PicturePoint corner2) {
  // The final 2 is the count, given by hand because no loop fills it here. DrawPicture and
  // ExpandPicture read points[0] and points[1] of a box row without checking the length, so both
  // must be present.
  return {RowKind::FilledBox, colour, {corner1, corner2}, 2};
}

// Turns the owning rows into the views the drawing code takes. The result points into data and
// copies no coordinates, so data must outlive it. The namespace-scope tables do; a temporary array
// passed here would leave the spans dangling. N is deduced from the argument, which gives one view
// for each row.
template <std::size_t N>
constexpr std::array<PictureRow, N> Rows(const std::array<RowData, N>& data) {
  std::array<PictureRow, N> rows{};
  // Row i of the data becomes row i of the result. The order must survive, because later rows
  // paint over earlier ones: in the win table, row 17 turns the square that row 16 made light
  // green back to green.
  for (std::size_t i = 0; i < N; ++i) {
    // The span is cut to count, not to the full capacity. With all nine slots, row 1 of the title
    // table would go on from (304, 129) to the unused {0, 0} and draw a stray line to the top-left
    // corner of the screen.
    rows[i] = {data[i].kind, data[i].colour, std::span(data[i].points.data(), data[i].count)};
  }
  // Returning by value is fine although the rows hold pointers: these lead into data and not into
  // this local array, so they stay good after the copy.
  return rows;
}

// The digits 0 to 9 scattered over the title screen, clear of the title line's band y 144..170.
constexpr std::array kTitleData = {
    /*  1 */ Polyline(Blue, {{304, 52}, {304, 129}}),
    /*  2 */ Polyline(Blue, {{304, 52}, {290, 66}}),
    /*  3 */ Polyline(Blue, {{283, 129}, {325, 129}}),
    // The repeated (416,192) is a one-pixel line over a pixel already red; kept as it stands.
    /*  4 */ Polyline(Red, {{367, 220}, {402, 192}, {416, 192}, {416, 192}, {437, 220}, {367, 290}, {437, 290}}),
    /*  5 */ Polyline(Green, {{59, 178}, {108, 192}, {122, 206}, {108, 220}, {94, 227}, {108, 234}, {122, 248}, {101, 262}, {59, 269}}),
    /*  6 */ Polyline(Cyan, {{549, 262}, {528, 290}, {570, 290}}),
    /*  7 */ Polyline(Cyan, {{549, 283}, {549, 304}}),
    /*  8 */ Polyline(Magenta, {{563, 115}, {584, 108}, {591, 101}, {591, 94}, {584, 87}, {563, 87}, {563, 66}, {584, 66}}),
    /*  9 */ Polyline(Brown, {{507, 10}, {493, 24}, {493, 38}, {500, 45}, {514, 45}, {521, 38}, {521, 24}, {493, 24}}),
    /* 10 */ Polyline(Brown, {{507, 10}, {521, 3}}),
    /* 11 */ Polyline(LightGrey, {{101, 24}, {178, 24}, {129, 136}}),
    /* 12 */ Polyline(DarkGrey, {{185, 171}, {206, 171}, {213, 178}, {213, 192}, {206, 199}, {185, 199}, {178, 192}, {178, 178}, {185, 171}}),
    /* 13 */ Polyline(DarkGrey, {{185, 199}, {178, 206}}),
    /* 14 */ Polyline(DarkGrey, {{206, 199}, {213, 206}, {213, 220}, {206, 227}}),
    /* 15 */ Polyline(DarkGrey, {{178, 206}, {178, 220}, {185, 227}, {206, 227}}),
    /* 16 */ Polyline(LightBlue, {{262, 234}, {283, 234}, {290, 241}, {290, 255}, {283, 262}, {262, 262}, {255, 255}, {255, 241}, {262, 234}}),
    /* 17 */ Polyline(LightBlue, {{283, 262}, {269, 297}}),
    /* 18 */ Polyline(LightGreen, {{409, 87}, {409, 136}, {416, 143}, {444, 143}, {451, 136}, {451, 87}, {444, 80}, {416, 80}, {409, 87}}),
};

// The guessing screen: input panel, echo box, range figures 1-10, the bar with its arrow and the
// message frame.
constexpr std::array kPlayfieldData = {
    /*  1 */ Polyline(DarkGrey, {{66, 66}, {213, 66}, {213, 129}, {66, 129}, {66, 66}}),
    /*  2 */ Polyline(LightGrey, {{59, 59}, {220, 59}, {220, 136}, {59, 136}, {59, 59}, {66, 66}}),
    /*  3 */ Polyline(LightGrey, {{66, 129}, {59, 136}}),
    /*  4 */ Polyline(LightGrey, {{220, 136}, {213, 129}}),
    /*  5 */ Polyline(LightGrey, {{213, 66}, {220, 59}}),
    /*  6 */ Polyline(Green, {{73, 73}, {73, 94}, {206, 94}, {206, 73}, {73, 73}}),
    /*  7 */ Polyline(LightGreen, {{73, 101}, {206, 101}}),
    /*  8 */ Polyline(Blue, {{73, 108}, {206, 108}}),
    /*  9 */ Polyline(Cyan, {{206, 115}, {73, 115}}),
    /* 10 */ Polyline(LightCyan, {{73, 122}, {206, 122}}),
    /* 11 */ Polyline(Green, {{395, 129}, {451, 129}, {451, 164}, {395, 164}, {395, 129}}),
    /* 12 */ Polyline(LightGreen, {{395, 129}, {402, 136}}),
    /* 13 */ Polyline(LightGreen, {{395, 164}, {402, 157}}),
    /* 14 */ Polyline(LightGreen, {{451, 164}, {444, 157}}),
    /* 15 */ Polyline(LightGreen, {{451, 129}, {444, 136}, {444, 157}, {402, 157}, {402, 136}, {444, 136}}),
    /* 16 */ Polyline(Red, {{290, 31}, {290, 94}}),
    /* 17 */ Polyline(Red, {{311, 59}, {360, 59}}),
    /* 18 */ Polyline(Red, {{381, 31}, {381, 94}}),
    /* 19 */ Polyline(Red, {{395, 87}, {402, 94}, {437, 94}, {444, 87}, {444, 38}, {437, 31}, {402, 31}, {395, 38}, {395, 87}}),
    // Starts off the left edge at x -4; drawing clips it.
    /* 20 */ FilledBox(Green, {297, 220}, {-4, 234}),
    /* 21 */ FilledBox(Green, {297, 234}, {633, 220}),
    /* 22 */ Polyline(LightGreen, {{626, 227}, {10, 227}, {3, 234}}),
    /* 23 */ Polyline(LightGreen, {{10, 227}, {3, 220}}),
    /* 24 */ Polyline(LightGreen, {{626, 227}, {633, 220}}),
    /* 25 */ Polyline(LightGreen, {{626, 227}, {633, 234}}),
    // The top edge is finished by row 27; the two pieces share (157,276).
    /* 26 */ Polyline(Yellow, {{150, 276}, {150, 311}, {486, 311}, {486, 276}, {157, 276}}),
    /* 27 */ Polyline(Yellow, {{150, 276}, {157, 276}}),
    /* 28 */ Polyline(LightRed, {{143, 269}, {150, 276}}),
    /* 29 */ Polyline(LightRed, {{150, 311}, {143, 318}, {143, 269}, {493, 269}, {486, 276}}),
    /* 30 */ Polyline(LightRed, {{486, 311}, {493, 318}, {493, 269}}),
    /* 31 */ Polyline(LightRed, {{493, 318}, {143, 318}}),
};

// Four nested rectangles, 7 pixels apart, with stepped 45-degree corners.
constexpr std::array kLoseData = {
    // The bottom edge comes in two pieces meeting at x 122.
    /*  1 */ Polyline(Blue, {{115, 38}, {493, 38}, {493, 269}, {122, 269}, {115, 269}, {115, 38}}),
    /*  2 */ Polyline(Cyan, {{122, 45}, {115, 38}}),
    /*  3 */ Polyline(Cyan, {{122, 45}, {122, 262}, {115, 269}}),
    /*  4 */ Polyline(Cyan, {{122, 262}, {486, 262}, {493, 269}}),
    /*  5 */ Polyline(Cyan, {{486, 262}, {486, 45}, {493, 38}}),
    /*  6 */ Polyline(Cyan, {{486, 45}, {122, 45}}),
    /*  7 */ Polyline(LightBlue, {{122, 45}, {129, 52}, {472, 52}, {479, 45}}),
    // Ends on (479,52) twice: a one-pixel line over a pixel already set.
    /*  8 */ Polyline(LightBlue, {{472, 52}, {479, 52}, {479, 52}}),
    /*  9 */ Polyline(LightBlue, {{486, 45}, {479, 52}, {479, 255}, {486, 262}}),
    /* 10 */ Polyline(LightBlue, {{479, 255}, {129, 255}, {122, 262}}),
    /* 11 */ Polyline(LightBlue, {{129, 255}, {129, 52}}),
    /* 12 */ Polyline(LightBlue, {{136, 52}, {129, 45}}),
    /* 13 */ Polyline(LightCyan, {{129, 52}, {136, 59}, {143, 59}, {136, 52}}),
    /* 14 */ Polyline(LightCyan, {{143, 59}, {150, 59}, {143, 52}}),
    /* 15 */ Polyline(LightCyan, {{150, 59}, {472, 59}, {479, 52}}),
    /* 16 */ Polyline(LightCyan, {{472, 52}, {465, 59}}),
    /* 17 */ Polyline(LightCyan, {{465, 52}, {458, 59}}),
    /* 18 */ Polyline(LightCyan, {{472, 59}, {472, 248}, {479, 255}}),
    /* 19 */ Polyline(LightCyan, {{472, 248}, {136, 248}, {129, 255}}),
    /* 20 */ Polyline(LightCyan, {{136, 248}, {136, 59}}),
};

// A bevelled frame holding four bevelled panels; each lays its band as four strips, then its edges.
constexpr std::array kWinData = {
    /*  1 */ FilledBox(Blue, {52, 24}, {570, 31}),
    /*  2 */ FilledBox(Blue, {570, 31}, {563, 262}),
    /*  3 */ FilledBox(Blue, {563, 262}, {52, 255}),
    /*  4 */ FilledBox(Blue, {52, 255}, {59, 24}),
    /*  5 */ FilledBox(LightBlue, {59, 31}, {563, 31}),
    /*  6 */ Polyline(LightBlue, {{563, 31}, {570, 24}}),
    /*  7 */ Polyline(LightBlue, {{563, 31}, {563, 255}, {570, 262}}),
    /*  8 */ Polyline(LightBlue, {{563, 255}, {59, 255}, {52, 262}}),
    /*  9 */ Polyline(LightBlue, {{59, 255}, {59, 31}, {52, 24}, {52, 262}, {570, 262}, {570, 24}, {52, 24}}),
    /* 10 */ FilledBox(Green, {87, 52}, {318, 59}),
    /* 11 */ FilledBox(Green, {318, 59}, {311, 122}),
    /* 12 */ FilledBox(Green, {311, 122}, {87, 115}),
    /* 13 */ FilledBox(Green, {87, 115}, {94, 59}),
    /* 14 */ FilledBox(LightGreen, {94, 59}, {311, 59}),
    /* 15 */ FilledBox(LightGreen, {311, 59}, {311, 115}),
    // Row 17 repaints this corner square in green.
    /* 16 */ FilledBox(LightGreen, {311, 115}, {318, 122}),
    /* 17 */ FilledBox(Green, {311, 122}, {318, 115}),
    /* 18 */ Polyline(LightGreen, {{311, 115}, {318, 122}, {318, 52}, {311, 59}}),
    /* 19 */ Polyline(LightGreen, {{318, 52}, {87, 52}, {94, 59}}),
    /* 20 */ Polyline(LightGreen, {{87, 52}, {87, 122}, {94, 115}}),
    /* 21 */ Polyline(LightGreen, {{87, 122}, {318, 122}}),
    /* 22 */ Polyline(LightGreen, {{311, 115}, {94, 115}, {94, 59}}),
    /* 23 */ FilledBox(Red, {409, 52}, {493, 59}),
    /* 24 */ FilledBox(Red, {493, 59}, {486, 101}),
    /* 25 */ FilledBox(Red, {486, 101}, {409, 94}),
    /* 26 */ FilledBox(Red, {409, 59}, {416, 94}),
    // Rows 27 and 28 are drawn again in light red by row 29.
    /* 27 */ Polyline(Brown, {{416, 94}, {409, 101}}),
    /* 28 */ Polyline(Brown, {{416, 94}, {486, 94}, {493, 101}}),
    /* 29 */ Polyline(LightRed, {{409, 101}, {416, 94}, {486, 94}, {493, 101}, {493, 52}, {486, 59}, {486, 94}}),
    /* 30 */ Polyline(LightRed, {{493, 101}, {409, 101}, {409, 52}, {416, 59}, {416, 94}}),
    /* 31 */ Polyline(LightRed, {{416, 59}, {486, 59}}),
    /* 32 */ Polyline(LightRed, {{493, 52}, {409, 52}}),
    /* 33 */ FilledBox(LightGrey, {171, 171}, {290, 178}),
    /* 34 */ FilledBox(LightGrey, {290, 178}, {283, 220}),
    /* 35 */ FilledBox(LightGrey, {283, 220}, {171, 213}),
    /* 36 */ FilledBox(LightGrey, {171, 213}, {178, 178}),
    /* 37 */ FilledBox(DarkGrey, {178, 178}, {276, 178}),
    /* 38 */ FilledBox(DarkGrey, {276, 178}, {283, 178}),
    /* 39 */ FilledBox(DarkGrey, {283, 178}, {283, 213}),
    // Row 41 repaints this corner square in light grey.
    /* 40 */ FilledBox(DarkGrey, {283, 213}, {290, 220}),
    /* 41 */ FilledBox(LightGrey, {290, 220}, {283, 213}),
    /* 42 */ Polyline(DarkGrey, {{283, 213}, {290, 220}, {290, 171}, {283, 178}}),
    // Runs the inner left edge down to y 220; row 44 repaints its lower end.
    /* 43 */ Polyline(DarkGrey, {{290, 171}, {171, 171}, {178, 178}, {178, 220}}),
    /* 44 */ FilledBox(LightGrey, {185, 220}, {178, 213}),
    /* 45 */ Polyline(DarkGrey, {{178, 213}, {171, 220}, {171, 171}}),
    /* 46 */ Polyline(DarkGrey, {{171, 220}, {290, 220}}),
    /* 47 */ Polyline(DarkGrey, {{283, 213}, {178, 213}}),
    /* 48 */ FilledBox(Magenta, {395, 157}, {500, 164}),
    /* 49 */ FilledBox(Magenta, {500, 164}, {493, 206}),
    /* 50 */ FilledBox(Magenta, {493, 206}, {395, 199}),
    /* 51 */ FilledBox(Magenta, {395, 199}, {402, 164}),
    // Reaches past the panel to x 521; row 53 blacks out x 500..528 and row 54 repaints the corner.
    /* 52 */ FilledBox(LightMagenta, {402, 164}, {521, 164}),
    /* 53 */ FilledBox(Black, {528, 164}, {500, 164}),
    /* 54 */ FilledBox(Magenta, {500, 178}, {493, 157}),
    /* 55 */ Polyline(LightMagenta, {{493, 164}, {500, 157}}),
    /* 56 */ Polyline(LightMagenta, {{493, 164}, {493, 199}, {500, 206}}),
    /* 57 */ Polyline(LightMagenta, {{493, 199}, {402, 199}, {395, 206}}),
    /* 58 */ Polyline(LightMagenta, {{402, 199}, {402, 164}, {395, 157}, {500, 157}, {500, 206}, {395, 206}, {395, 157}}),
};

// Eight nested bevelled bands R1..R8 across the bottom of the screen, around a light red core.
constexpr std::array kCreditsData = {
    /*  1 */ FilledBox(Blue, {17, 241}, {619, 346}),
    /*  2 */ FilledBox(LightBlue, {605, 339}, {31, 248}),
    /*  3 */ Polyline(LightBlue, {{31, 248}, {17, 241}, {17, 346}, {31, 339}}),
    /*  4 */ Polyline(LightBlue, {{17, 346}, {619, 346}, {605, 339}}),
    /*  5 */ Polyline(LightBlue, {{619, 346}, {619, 241}, {605, 248}}),
    /*  6 */ Polyline(LightBlue, {{619, 241}, {17, 241}}),
    /*  7 */ FilledBox(Cyan, {38, 255}, {598, 332}),
    /*  8 */ Polyline(Cyan, {{598, 332}, {605, 339}, {605, 248}, {598, 255}}),
    /*  9 */ Polyline(Cyan, {{605, 248}, {31, 248}, {38, 255}}),
    /* 10 */ Polyline(Cyan, {{31, 248}, {31, 339}, {38, 332}}),
    /* 11 */ Polyline(Cyan, {{31, 339}, {605, 339}}),
    /* 12 */ FilledBox(LightCyan, {591, 325}, {45, 262}),
    /* 13 */ Polyline(LightCyan, {{45, 262}, {38, 255}, {38, 332}, {45, 325}}),
    /* 14 */ Polyline(LightCyan, {{38, 332}, {598, 332}, {591, 325}}),
    /* 15 */ Polyline(LightCyan, {{598, 332}, {598, 255}, {591, 262}}),
    /* 16 */ Polyline(LightCyan, {{598, 255}, {38, 255}}),
    /* 17 */ FilledBox(Green, {52, 269}, {584, 318}),
    /* 18 */ Polyline(Green, {{584, 318}, {591, 325}, {591, 262}, {584, 269}}),
    /* 19 */ Polyline(Green, {{591, 262}, {45, 262}, {52, 269}}),
    /* 20 */ Polyline(Green, {{45, 262}, {45, 325}, {52, 318}}),
    /* 21 */ Polyline(Green, {{45, 325}, {591, 325}}),
    /* 22 */ FilledBox(LightGreen, {577, 311}, {59, 276}),
    /* 23 */ Polyline(LightGreen, {{59, 276}, {52, 269}, {52, 318}, {59, 311}}),
    /* 24 */ Polyline(LightGreen, {{52, 318}, {584, 318}, {577, 311}}),
    /* 25 */ Polyline(LightGreen, {{584, 318}, {584, 269}, {577, 276}}),
    /* 26 */ Polyline(LightGreen, {{584, 269}, {52, 269}}),
    /* 27 */ FilledBox(Yellow, {66, 283}, {570, 304}),
    /* 28 */ Polyline(Yellow, {{570, 304}, {577, 311}, {577, 276}, {570, 283}}),
    // Ends on a repeated point (a one-pixel line).
    /* 29 */ Polyline(Yellow, {{577, 276}, {59, 276}, {66, 283}, {66, 283}}),
    /* 30 */ Polyline(Yellow, {{59, 276}, {59, 311}}),
    // Rows 31 and 33 together trace the bottom edge of R6.
    /* 31 */ Polyline(Yellow, {{66, 304}, {59, 311}, {570, 311}}),
    // Overdrawn by row 37.
    /* 32 */ Polyline(Yellow, {{570, 304}, {563, 304}}),
    /* 33 */ Polyline(Yellow, {{570, 311}, {577, 311}}),
    /* 34 */ FilledBox(LightRed, {563, 297}, {73, 290}),
    // Ends on a repeated point (a one-pixel line).
    /* 35 */ Polyline(LightRed, {{73, 290}, {66, 283}, {570, 283}, {563, 290}, {563, 290}}),
    /* 36 */ Polyline(LightRed, {{570, 283}, {570, 304}, {563, 297}}),
    /* 37 */ Polyline(LightRed, {{570, 304}, {66, 304}, {73, 297}}),
    /* 38 */ Polyline(LightRed, {{66, 304}, {66, 283}}),
};

// The array's size is deduced from its initialisers, so a lost or doubled row would otherwise
// compile without a word. This pins the number of rows; it does not notice two rows that have
// changed places.
static_assert(kTitleData.size() == 18);
// Must agree with the number written beside the last playfield row. A row added on purpose needs
// both changed, along with the numbers of the rows after it.
static_assert(kPlayfieldData.size() == 31);
static_assert(kLoseData.size() == 20);
// Comments inside this table refer to rows by number (17, 29, 41, 44, 53 and 54). A changed total
// is a sign that those references need checking as well.
static_assert(kWinData.size() == 58);
static_assert(kCreditsData.size() == 38);

// A constexpr variable at namespace scope lives as long as the program, and so does kTitleData,
// which its spans point into. The data table has to be defined first, since the views are worked
// out from it during compilation.
constexpr auto kTitleRows = Rows(kTitleData);
constexpr auto kPlayfieldRows = Rows(kPlayfieldData);
constexpr auto kLoseRows = Rows(kLoseData);
constexpr auto kWinRows = Rows(kWinData);
// The array of views is a named constant for the same reason as the data: CreditsPicture below is
// itself a span and needs something lasting to refer to.
constexpr auto kCreditsRows = Rows(kCreditsData);

}  // namespace

// The extern declaration in picture.h gives this const object external linkage; without that
// header a const at namespace scope would be private to this source. constinit demands that the
// value is ready before any run-time initialisation, so start-up code elsewhere can already use
// the picture.
constinit const PictureTable TitlePicture{kTitleRows};
// The public type is a span of run-time length, so the 31 rows do not show in its type and
// DrawPicture takes tables of different sizes through one parameter.
constinit const PictureTable PlayfieldPicture{kPlayfieldRows};
constinit const PictureTable LosePicture{kLoseRows};
constinit const PictureTable WinPicture{kWinRows};
// ShowCredits passes this to DrawPicture while mode 9 is selected. The span is two levels deep: it
// views kCreditsRows, whose rows view the points in kCreditsData.
constinit const PictureTable CreditsPicture{kCreditsRows};

}  // namespace guess
