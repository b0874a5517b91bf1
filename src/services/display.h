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
  Pixel pen;            // the graphics position in pixels
  Point penWorld;       // the same in world units while a window is set
  int cursorRow = 1;    // text cursor, from 1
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
  void DrawLine(Point p1, Point p2, int colour, int style = -1);
  void DrawBox(Point p1, Point p2, int colour);
  void DrawCircle(Point centre, float radius, int colour, Origin origin = Origin::Screen);
  void DrawMacro(std::string_view macro, const MacroVariables& variables = {});
  void GetBlock(Point p1, Point p2, std::span<std::int16_t> buffer);
  void PutBlock(Point p, std::span<const std::int16_t> buffer, BlockAction action);

  // For the line editor: write one character cell at the cursor and move on (no event is
  // reported), and the line end it uses.
  void EchoCharacter(unsigned char character);
  void EndLine();

  const DisplayState& state() const { return state_; }
  const Framebuffer& framebuffer() const { return framebuffer_; }
  int PixelAt(int x, int y) const { return framebuffer_.At(x, y); }
  // Words a block between two corners (in pixels) takes in a GetBlock buffer.
  static std::size_t BlockWords(int width, int height);

 private:
  // ... implementation details
  Platform& platform_;
  DisplayState state_;
  Framebuffer framebuffer_;
  std::int64_t pendingCost_ = 0;
};

}  // namespace guess
