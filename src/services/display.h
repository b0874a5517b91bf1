// The emulated display: screen modes, palette, text cells, coordinate mapping, limits and the
// time drawing takes, over one framebuffer of colour numbers that the raster functions paint.
// Reaches devices only through the platform interface (to report what it does and to let drawing
// take the time it takes on the emulated PC).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/platform.h"
#include "services/raster.h"

namespace guess {

enum class LineEnd : bool { No, Yes };
enum class CoordinateMode { Relative, Absolute };
enum class YAxis { Up, Down };
// Where a circle's centre is measured from.
enum class Origin { Screen, Pen };

// A point as the game passes it: integers or single-precision reals.
struct Point {
  float x = 0;
  float y = 0;
  constexpr Point() = default;
  constexpr Point(float px, float py) : x(px), y(py) {}
  constexpr Point(int px, int py) : x(float(px)), y(float(py)) {}
};

struct ModeInfo {
  int mode;
  int width, height;
  int colours;         // the highest colour is colours - 1
  int columns, rows;   // text cells
  int cellHeight;      // cells are 8 pixels wide
  int foreground;      // after a switch
  int aspectNumerator; // circle aspect = numerator / 256
  bool graphics;
};
// Modes 0 (the start-up text screen), 1, 7 and 9; nullptr for any other.
const ModeInfo* FindMode(int mode);

struct Viewport {
  Pixel topLeft;      // inclusive corners, normalised
  Pixel bottomRight;
  CoordinateMode coordinates = CoordinateMode::Absolute;
};

struct WorldWindow {
  float x1, y1, x2, y2;  // normalised: x1 < x2, y1 < y2
  YAxis y = YAxis::Up;
};

struct DisplayState {
  const ModeInfo* mode = nullptr;
  int foreground = 7;
  std::optional<Viewport> viewport;
  std::optional<WorldWindow> window;
  Pixel pen;            // the graphics position in screen pixels
  Point penWorld;       // the same in world units while a window is set (else the pixel)
  int cursorRow = 1;    // text cursor, from 1
  // From 1; it is columns + 1 right after a character went into the last column: the wrap to the
  // next row waits for the next character, so a full row followed by a line end adds no empty row.
  int cursorColumn = 1;
};

// String variables a turtle macro can run with its X command. A reference in a macro is the
// variable's name followed by a semicolon: "X" + MacroReference("triangleMacro") runs that string.
using MacroVariables = std::map<std::string, std::string, std::less<>>;
std::string MacroReference(std::string_view variableName);

// The emulated drawing speed: raster operations cost this many pixels per fine tick (filled boxes
// cost an eighth: the emulated PC's planar display memory takes eight pixels of a box at once).
inline constexpr std::int64_t kPixelsPerFineTick = 800;
inline constexpr std::int64_t kBoxPixelsPerCost = 8;

class Display {
 public:
  explicit Display(Platform& platform);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // The operations. Arguments outside their limits stop the program ("Illegal function call").
  void SetScreenMode(int mode);
  void SetForeground(int colour);
  void ClearScreen();
  void MoveCursor(int row, int column);
  void PrintText(std::string_view text, LineEnd lineEnd);
  void PrintInteger(std::int16_t value);
  void SetViewport(Pixel corner1, Pixel corner2, std::optional<int> fill, std::optional<int> border,
                   CoordinateMode coordinates);
  void SetWorldWindow(Point corner1, Point corner2, YAxis y);
  // Only style -1 (solid) exists; any other style stops the program.
  void DrawLine(Point p1, Point p2, int colour, int style = -1);
  void DrawBox(Point p1, Point p2, int colour);
  void DrawCircle(Point centre, float radius, int colour, Origin origin = Origin::Screen);
  // Commands, either case, separated by blanks or ';' or run together: U D L R E F G H [n]
  // (n may be signed, default 1), M x,y (a sign before x: relative; else a screen pixel), B (the
  // next move does not draw), C n, P fill,border, X reference. It starts drawing in the foreground.
  void DrawMacro(std::string_view macro, const MacroVariables& variables = {});
  void GetBlock(Point p1, Point p2, std::span<std::int16_t> buffer);
  void PutBlock(Point p, std::span<const std::int16_t> buffer, BlockAction action);

  // For the line editor: write one character cell at the cursor and move on (no event is
  // reported), and the line end it uses.
  void EchoCharacter(unsigned char character);
  void EndLine();
  // Published on the framebuffer, for a backend's blinking cursor.
  void SetReadingLine(bool reading) { framebuffer_.readingLine = reading; }

  const DisplayState& state() const { return state_; }
  const Framebuffer& framebuffer() const { return framebuffer_; }
  int PixelAt(int x, int y) const { return framebuffer_.At(x, y); }
  // Words a block of width x height pixels takes in a GetBlock buffer (raster::BlockWords).
  static std::size_t BlockWords(int width, int height) { return raster::BlockWords(width, height); }

 private:
  // What a world window is mapped onto: W and H, and the pixel of the top-left corner.
  struct WindowSpan {
    float width, height;
    int originX, originY;
  };
  struct MacroRun;

  void RequireGraphics() const;
  std::uint8_t ResolveColour(int colour) const;
  WindowSpan CurrentSpan() const;
  Pixel ToPixel(Point point) const;
  Point ToWorld(Pixel pixel) const;
  void SetPen(Pixel pixel, Point world);
  // Drawing is clipped to the viewport, or to the screen without one.
  void ResetClip();

  // Rows top to bottom hold what the operation under way wrote: they carry the version the
  // framebuffer will have once it ends.
  void TouchRows(int top, int bottom);
  // The same for what a raster function wrote; gives the pixels it wrote.
  std::int64_t Touch(const Written& written);
  // The one place the frame is marked changed: the end of an operation that touched any row. An
  // operation stopped half way leaves its rows touched, and the next one marks them.
  void MarkChanged();
  // Lets the drawing take the time it takes on the emulated PC.
  void SettleCost();

  void WriteCell(unsigned char character);
  void NextLine();
  // Keeps the framebuffer's copy of the text cursor (for a backend's blinking cursor) current.
  void PublishCursor();
  void ScrollText();

  void RunMacro(std::string_view macro, const MacroVariables& variables, int depth, MacroRun& run);

  Platform& platform_;
  DisplayState state_;
  Framebuffer framebuffer_;
  Surface surface_;  // the framebuffer's pixels at the mode's size, clipped as drawing is
  bool touched_ = false;
  std::int64_t pendingCost_ = 0;
  Tick costDeadline_ = 0;  // when the drawing paid for so far is done
  FillScratch fillScratch_;
};

}  // namespace guess
