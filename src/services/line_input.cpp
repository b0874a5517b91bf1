// InputInteger and its line editor: keys from the buffer, echoed at the cursor, until Enter; a
// line that is no usable number is asked for again below the messages.
//
// Editing keys: Backspace deletes the character before the cursor; Esc deletes the whole line
// typed so far, cell by cell as Backspace would; other control characters are ignored.
#include <algorithm>
#include <string>

#include "services/machine.h"
#include "services/number_input.h"
#include "services/stop.h"

namespace guess {

std::int16_t Machine::InputInteger() {
  for (;;) {
    platform_.Note(GameEvent{
        .kind = GameEvent::Kind::Input, .row = display.state().cursorRow, .column = display.state().cursorColumn});
    display.SetReadingLine(true);
    const std::string line = ReadLine();
    const ParsedNumber parsed = ParseTypedNumber(line);
    if (parsed.result == ParsedNumber::Result::Value) {
      display.SetReadingLine(false);
      platform_.Note(GameEvent{.kind = GameEvent::Kind::Line, .number = parsed.value, .text = line});
      return parsed.value;
    }
    display.EndLine();
    if (parsed.result == ParsedNumber::Result::Overflow) display.PrintText("Overflow", LineEnd::Yes);
    display.PrintText("Redo from start", LineEnd::Yes);
  }
}

std::string Machine::ReadLine() {
  std::string line;
  for (;;) {
    const std::optional<KeyPress> key = platform_.TakeKey();
    if (!key) {
      platform_.WaitUntil(kNever, true);
      continue;
    }
    switch (key->kind) {
      case KeyKind::Character:
        if (key->character < 0x20 || key->character == 0x7F) break;
        if (line.size() >= kMaxLineLength) {
          Beep();  // the line is full: the key is dropped
          break;
        }
        // Written over whatever the cell holds: a second guess typed over a longer first one
        // leaves the first one's tail visible.
        display.EchoCharacter(key->character);
        line += static_cast<char>(key->character);
        break;
      case KeyKind::Backspace:
        if (!line.empty()) {
          line.pop_back();
          EraseBeforeCursor();
        }
        break;
      case KeyKind::Escape:
        while (!line.empty()) {
          line.pop_back();
          EraseBeforeCursor();
        }
        break;
      case KeyKind::Enter:
        display.EndLine();
        return line;
      case KeyKind::CtrlC:
        BreakProgram();
      case KeyKind::Shift:
      case KeyKind::Ctrl:
      case KeyKind::Alt:
        break;
    }
  }
}

// Blanks the cell before the cursor and leaves the cursor there; the line may have wrapped onto
// the next row, so column 1 steps back to the end of the row above.
void Machine::EraseBeforeCursor() {
  const DisplayState& state = display.state();
  const int columns = state.mode != nullptr ? state.mode->columns : 80;
  int row = state.cursorRow;
  int column = std::min(state.cursorColumn, columns + 1);
  if (column > 1) {
    --column;
  } else if (row > 1) {
    --row;
    column = columns;
  } else {
    return;
  }
  display.MoveCursor(row, column);
  display.EchoCharacter(' ');
  display.MoveCursor(row, column);
}

void Machine::BreakProgram() {
  display.EndLine();
  display.PrintText("*Break*", LineEnd::Yes);
  display.PrintText("Hit any key to return to system", LineEnd::No);
  platform_.ClearKeys();
  // A modifier alone wakes the wait but gives no key, so it does not count.
  while (!platform_.TakeKey()) platform_.WaitUntil(kNever, true);
  ReturnToSystem();
}

}  // namespace guess
