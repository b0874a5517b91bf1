// The emulated display: screen modes, palette, text cells and raster operations on one
// framebuffer of colour numbers. Reaches devices only through the platform interface (to report
// what it does and to let drawing take the time it took on the old machine).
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

namespace guess {

enum class LineEnd : bool { No, Yes };
enum class CoordinateMode { Relative, Absolute };
enum class YAxis { Up, Down };
// Where a circle's centre is measured from.
enum class Origin { Screen, Pen };
enum class BlockAction : int { Or = 0, And = 1, InvertedCopy = 2, Copy = 3, Xor = 4 };

// A point as the game passes it: integers or single-precision reals.
struct Point {
  float x = 0;
  float y = 0;
  constexpr Point() = default;
  constexpr Point(float px, float py) : x(px), y(py) {}
  constexpr Point(int px, int py) : x(float(px)), y(float(py)) {}
};

struct Pixel {
  int x = 0;
  int y = 0;
  friend bool operator==(const Pixel&, const Pixel&) = default;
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
// write eight pixels at once, as the planar display memory did, so they cost an eighth).
inline constexpr std::int64_t kPixelsPerFineTick = 800;
inline constexpr std::int64_t kBoxPixelsPerCost = 8;

class Display {
 public:
  explicit Display(Platform& platform);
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
  // Words a block of width x height pixels takes in a GetBlock buffer: word 0 the width, word 1
  // the height, then each row from a new word, four pixels a word, the leftmost in the top bits.
  static std::size_t BlockWords(int width, int height);

 private:
  // Inclusive screen-pixel rectangle that drawing is limited to: the viewport, or the screen.
  struct ClipRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  };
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
  void ResetClip();

  // Raster primitives on screen pixels. These clip to clip_ themselves and return the number of
  // pixels they wrote.
  std::int64_t RasterLine(Pixel from, Pixel to, std::uint8_t colour);
  std::int64_t RasterEllipse(Pixel centre, int rx, int ry, std::uint8_t colour);
  std::int64_t FloodFill(Pixel start, std::uint8_t fill, std::uint8_t border);
  // Callers must do clipping: the rectangle has to lie on the screen.
  std::int64_t FillRect(int left, int top, int right, int bottom, std::uint8_t colour);
  // Lets the drawing take the time it took on the old machine.
  void SettleCost();

  void WriteCell(unsigned char character);
  void NextLine();
  // Keeps the framebuffer's copy of the text cursor (for a backend's blinking cursor) current.
  void PublishCursor();
  void ScrollText();

  void RunMacro(std::string_view macro, const MacroVariables& variables, int depth, MacroRun& run);

  std::uint8_t* Row(int y) { return framebuffer_.pixels.data() + std::size_t(y) * std::size_t(framebuffer_.width); }

  Platform& platform_;
  DisplayState state_;
  Framebuffer framebuffer_;
  std::int64_t pendingCost_ = 0;
  Tick costDeadline_ = 0;  // when the drawing paid for so far is done
  ClipRect clip_;
  std::vector<std::uint8_t> fillVisited_;  // kept between fills to spare the allocation
  std::vector<Pixel> fillStack_;
};

}  // namespace guess
