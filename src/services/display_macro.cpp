// Turtle macros (DrawMacro). A macro is read left to right and drawn as it is read, so a command
// it cannot read stops the program after what came before; its P command runs the flood fill.
#include <cctype>

#include "services/display.h"
#include "services/stop.h"

namespace guess {
namespace {

// The outer macro runs at depth 0 and sub-macros at up to 16; a string that runs itself is
// therefore stopped instead of recursing until the stack is gone.
constexpr int kMaxMacroNesting = 16;

bool IsSeparator(char c) { return c == ' ' || c == ';'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one macro string; every value it hands out is a 16-bit integer.
class MacroReader {
 public:
  // Only a view is kept, so the macro's text must outlive the reader and the names Reference hands
  // out.
  explicit MacroReader(std::string_view text) : text_(text) {}

  // The next command letter, upper case; 0 at the end.
  char NextCommand() {
    while (pos_ < text_.size() && IsSeparator(text_[pos_])) ++pos_;
    if (pos_ == text_.size()) return 0;
    return char(std::toupper(static_cast<unsigned char>(text_[pos_++])));
  }

  bool NumberFollows() {
    SkipBlanks();
    return pos_ < text_.size() && (IsDigit(text_[pos_]) || text_[pos_] == '+' || text_[pos_] == '-');
  }
  bool SignFollows() {
    SkipBlanks();
    return pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-');
  }

  // Blanks may precede the sign but not follow it: "- 5" stops the program.
  int Number() {
    SkipBlanks();
    bool negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) negative = text_[pos_++] == '-';
    if (pos_ == text_.size() || !IsDigit(text_[pos_])) IllegalFunctionCall();
    std::int64_t value = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      value = value * 10 + (text_[pos_++] - '0');
      // Checked after each digit, so a long run of digits cannot overflow. 32768 passes here only
      // because a minus may make it -32768; the check after the sign is applied refuses it when
      // positive.
      if (value > 32768) IllegalFunctionCall();
    }
    if (negative) value = -value;
    if (value > 32767) IllegalFunctionCall();
    return int(value);
  }
  // When no number follows, only blanks are consumed, so in "UR5" the R is left for NextCommand
  // and U moves by 1.
  int NumberOr(int otherwise) { return NumberFollows() ? Number() : otherwise; }

  void Comma() {
    SkipBlanks();
    if (pos_ == text_.size() || text_[pos_] != ',') IllegalFunctionCall();
    ++pos_;
  }

  // A sub-macro reference: the variable name, ended by ';'.
  std::string_view Reference() {
    SkipBlanks();
    const std::size_t end = text_.find(';', pos_);
    // A missing ';' or an empty name stops the program. Leading blanks are already skipped, so
    // trimming the trailing ones cannot empty the name.
    if (end == std::string_view::npos || end == pos_) IllegalFunctionCall();
    std::string_view name = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string MacroReference(std::string_view variableName) { return std::string(variableName) + ";"; }

// What a macro and the sub-macros it runs share.
struct Display::MacroRun {
  // Starts as the foreground for each DrawMacro; the C command changes it here alone, so the
  // colour does not carry over to the next macro.
  std::uint8_t colour = 0;
  bool blank = false;  // the B prefix, waiting for the next move
};

void Display::DrawMacro(std::string_view macro, const MacroVariables& variables) {
  RequireGraphics();
  MacroRun run{std::uint8_t(state_.foreground), false};
  RunMacro(macro, variables, 0, run);
  MarkChanged();
  SettleCost();
}

void Display::RunMacro(std::string_view macro, const MacroVariables& variables, int depth, MacroRun& run) {
  MacroReader reader(macro);
  auto moveTo = [&](std::int64_t x, std::int64_t y) {
    // The sums arrive in 64 bits and are checked before narrowing: from x 32760, "R10" gives 32770
    // and stops. Targets off the screen are allowed.
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767) IllegalFunctionCall();
    const Pixel target{int(x), int(y)};
    if (!run.blank) pendingCost_ += Touch(raster::Line(surface_, state_.pen, target, run.colour));
    // Any move uses up the B prefix, drawn or not, so "BR5R5" skips five pixels and then draws.
    run.blank = false;
    SetPen(target, ToWorld(target));
  };
  auto moveBy = [&](std::int64_t dx, std::int64_t dy) { moveTo(state_.pen.x + dx, state_.pen.y + dy); };

  for (char command = reader.NextCommand(); command != 0; command = reader.NextCommand()) {
    switch (command) {
      // A negative count reverses the direction: "U-5" moves 5 pixels down, since screen y grows
      // downwards.
      case 'U': moveBy(0, -reader.NumberOr(1)); break;
      case 'D': moveBy(0, reader.NumberOr(1)); break;
      case 'L': moveBy(-reader.NumberOr(1), 0); break;
      case 'R': moveBy(reader.NumberOr(1), 0); break;
      // The count is read once into n because reading advances the reader, and a diagonal needs it
      // for both axes.
      case 'E': { const int n = reader.NumberOr(1); moveBy(n, -n); break; }
      case 'F': { const int n = reader.NumberOr(1); moveBy(n, n); break; }
      case 'G': { const int n = reader.NumberOr(1); moveBy(-n, n); break; }
      case 'H': { const int n = reader.NumberOr(1); moveBy(-n, -n); break; }
      case 'M': {
        // Must be asked before Number consumes the sign. Only x's sign decides: "M+5,10" moves by
        // 5 and 10, while "M5,-10" goes to the pixel 5,-10.
        const bool relative = reader.SignFollows();
        const int x = reader.Number();
        reader.Comma();
        const int y = reader.Number();
        if (relative) {
          moveBy(x, y);
        } else {
          moveTo(x, y);
        }
        break;
      }
      case 'B': run.blank = true; break;
      case 'C': run.colour = ResolveColour(reader.Number()); break;
      case 'P': {
        const std::uint8_t fill = ResolveColour(reader.Number());
        reader.Comma();
        const std::uint8_t border = ResolveColour(reader.Number());
        pendingCost_ += Touch(raster::FloodFill(surface_, state_.pen, fill, border, fillScratch_));
        break;
      }
      case 'X': {
        const std::string_view name = reader.Reference();
        const auto found = variables.find(name);
        if (found == variables.end() || depth + 1 > kMaxMacroNesting) IllegalFunctionCall();
        // The sub-macro shares run and the pen, so a colour it sets, or a B it ends with, still
        // holds for the commands after the X.
        RunMacro(found->second, variables, depth + 1, run);
        break;
      }
      default: IllegalFunctionCall();
    }
  }
}

}  // namespace guess
