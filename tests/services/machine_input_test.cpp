// Reading a guess: the number a typed line stands for, the line editor's echo and keys, the
// messages for unusable lines and where the new line starts, and Ctrl+C.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_test_fixture.h"
#include "services/number_input.h"
#include "services/stop.h"

namespace guess {
namespace {

using testing::CellShows;
using testing::CellsShow;
using testing::MachineTest;
using testing::Recorded;
using Kind = GameEvent::Kind;
using Result = ParsedNumber::Result;

// Each row runs through one call of ParseTypedNumber, and both the verdict and the value are
// compared, so a row that is refused must also leave the value at 0.
TEST(ParseTypedNumber, Table) {
  struct Case {
    std::string_view line;
    Result result;
    // Rows for Overflow and Redo leave this out and so expect 0, not the part of the number read
    // before the line proved unusable: "12a" must not give 12.
    int value = 0;
  };
  // As long as the longest line the editor takes. It is declared before the table because the row
  // holds only a string_view into it.
  const std::string manyNines(255, '9');
  // The exponent shifts the decimal point first, then the number is rounded, and only then is the
  // range checked. So 25e-1 is 2.5 and gives 2; 32767.5 goes to the even 32768 and overflows,
  // while -32768.5 goes to the even -32768 and still fits.
  const Case cases[] = {
      {"", Result::Value, 0},
      {"   ", Result::Value, 0},
      {"7", Result::Value, 7},
      {"1 2", Result::Value, 12},
      {" - 4 ", Result::Value, -4},
      {"+5", Result::Value, 5},
      {"5.", Result::Value, 5},
      {"-0", Result::Value, 0},
      {"0000000000000000000000012", Result::Value, 12},
      // Halves go to the even neighbour, decided on the decimal digits.
      {"2.5", Result::Value, 2},
      {"3.5", Result::Value, 4},
      {"-2.5", Result::Value, -2},
      {"-3.5", Result::Value, -4},
      {".5", Result::Value, 0},
      {".51", Result::Value, 1},
      {"2.50000", Result::Value, 2},
      {"2.500000000000000000001", Result::Value, 3},
      {"0.09", Result::Value, 0},
      // Exponents after E or D, either case.
      {"1e2", Result::Value, 100},
      {"1E+2", Result::Value, 100},
      {"1d2", Result::Value, 100},
      {"25e-1", Result::Value, 2},
      {"35D-1", Result::Value, 4},
      {"0.000000000000000000000000000001e30", Result::Value, 1},
      {"0e99999", Result::Value, 0},
      {"1e-99999", Result::Value, 0},
      // The 16-bit range, after rounding.
      {"32767", Result::Value, 32767},
      {"32767.49", Result::Value, 32767},
      {"-32768", Result::Value, -32768},
      {"-32768.5", Result::Value, -32768},
      {"32768", Result::Overflow},
      {"32767.5", Result::Overflow},
      {"-32769", Result::Overflow},
      {"-32768.51", Result::Overflow},
      {"1e5", Result::Overflow},
      {"1e99999", Result::Overflow},
      {"1e99999999999999999999999", Result::Overflow},
      {manyNines, Result::Overflow},
      // Not a number at all.
      {"abc", Result::Redo},
      {"12a", Result::Redo},
      {"a12", Result::Redo},
      {"--5", Result::Redo},
      {"+-5", Result::Redo},
      {".", Result::Redo},
      {"-", Result::Redo},
      {"+", Result::Redo},
      {"1.2.3", Result::Redo},
      {"1e", Result::Redo},
      {"1e+", Result::Redo},
      {"e5", Result::Redo},
      {"1,2", Result::Redo},
      {"&H10", Result::Redo},
  };
  // The checks are EXPECTs, so one bad row does not hide the rows after it; the quotes in the
  // trace make blank and empty lines visible.
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + std::string(c.line) + "\"");
    const ParsedNumber parsed = ParseTypedNumber(c.line);
    EXPECT_EQ(parsed.result, c.result);
    EXPECT_EQ(parsed.value, c.value);
  }
}

class InputTest : public MachineTest {
 protected:
  // A fresh machine in mode 9 with the cursor where the game reads its guesses.
  void Type(std::string_view script, int row = 6, int column = 11) {
    // Start replaces both the platform and the machine, so anything a test prints or presses
    // itself has to come after Type.
    Start(script);
    machine->display.SetScreenMode(9);
    machine->display.MoveCursor(row, column);
  }
  std::pair<int, int> Cursor() const { return {machine->display.state().cursorRow, machine->display.state().cursorColumn}; }
};

// Script keys arrive one per tick from 0: the three characters at ticks 0 to 2 and the Enter at 3,
// which is the tick of the Line event. The event keeps the blank in its text although the number
// is read without it.
TEST_F(InputTest, EchoesAtTheCursorAndEndsTheLineOnEnter) {
  Type("1 2{enter}");
  EXPECT_EQ(machine->InputInteger(), 12);
  EXPECT_TRUE(CellsShow(screen(), 6, 11, "1 2", 15));
  EXPECT_EQ(Cursor(), std::make_pair(7, 1));
  EXPECT_EQ(Events(Kind::Input), (Recorded{{0, {.kind = Kind::Input, .row = 6, .column = 11}}}));
  EXPECT_EQ(Events(Kind::Line), (Recorded{{3, {.kind = Kind::Line, .number = 12, .text = "1 2"}}}));
  EXPECT_TRUE(Events(Kind::Text).empty());  // the echo is not a written text
}

// The script is empty, so the two keys pressed by hand are all there is to read. The clock still
// stands at 0 afterwards because neither key had to be waited for.
TEST_F(InputTest, KeysAlreadyInTheBufferAreReadFirst) {
  Type("");
  platform->Press(KeyPress{KeyKind::Character, '4'});
  platform->Press(KeyPress{KeyKind::Enter});
  EXPECT_EQ(machine->InputInteger(), 4);
  EXPECT_EQ(platform->Now(), 0);
}

TEST_F(InputTest, TypesOverWhatTheCellsHold) {
  Type("5{enter}");
  // Printing moves the cursor past the 999, so it is put back to column 11 before the read. The 5
  // then covers the first 9, and a result of 599 would mean the line had been taken from the
  // screen.
  machine->display.PrintText("999", LineEnd::No);
  machine->display.MoveCursor(6, 11);
  EXPECT_EQ(machine->InputInteger(), 5);
  EXPECT_TRUE(CellsShow(screen(), 6, 11, "599", 15));  // only what was typed is read
}

TEST_F(InputTest, BackspaceDeletesTheCharacterBeforeTheCursor) {
  // The first backspace finds an empty line and does nothing. Then 123 loses its 3 and its 2, and
  // the 4 makes 14; the cell in column 13 that held the 3 must be blank again.
  Type("{backspace}123{backspace}{backspace}4{enter}");
  // Printing the X in column 10 without a line end leaves the cursor in column 11, so the X sits
  // directly before the start of the typed line.
  machine->display.MoveCursor(6, 10);
  machine->display.PrintText("X", LineEnd::No);
  EXPECT_EQ(machine->InputInteger(), 14);
  EXPECT_TRUE(CellsShow(screen(), 6, 10, "X14 ", 15));  // nothing to delete at the start: the X stays
}

TEST_F(InputTest, BackspaceStepsBackOverARowWrap) {
  // The 1 fills column 80 and the 2 lands on row 7, so the second backspace has to return to row
  // 6. The 5 then fills column 80 again, and the Enter ends on row 7, not row 8: the wrap and the
  // Enter together move down one row only.
  Type("12{backspace}{backspace}5{enter}", 6, 80);
  EXPECT_EQ(machine->InputInteger(), 5);
  EXPECT_TRUE(CellShows(screen(), 6, 80, '5', 15));
  EXPECT_TRUE(CellShows(screen(), 7, 1, ' ', 15));
  EXPECT_EQ(Cursor(), std::make_pair(7, 1));
}

TEST_F(InputTest, EscapeErasesTheWholeLine) {
  // Both typed cells are cleared and the cursor returns to column 11, so the 3 replaces the 1 and
  // a blank remains where the 2 was.
  Type("12{esc}3{enter}");
  EXPECT_EQ(machine->InputInteger(), 3);
  EXPECT_TRUE(CellsShow(screen(), 6, 11, "3 ", 15));
}

TEST_F(InputTest, ALineHolds255CharactersAndAFurtherKeyRingsTheBell) {
  // Zeros keep a full line within the number range, and they would expose a 256th character: had
  // the 7 been taken, the result would be 7 instead of 0.
  Type(std::string(255, '0') + "7{enter}");
  EXPECT_EQ(machine->InputInteger(), 0);
  // The bell holds the editor from tick 255 to 546; the Enter waits in the buffer meanwhile.
  EXPECT_EQ(platform->bells(), (std::vector<Tick>{255}));
  EXPECT_EQ(Events(Kind::Line), (Recorded{{546, {.kind = Kind::Line, .number = 0, .text = std::string(255, '0')}}}));
  // 70 cells on row 6, 80 on rows 7 and 8, 25 on row 9; the 7 never shows.
  EXPECT_TRUE(CellShows(screen(), 9, 25, '0', 15));
  EXPECT_TRUE(CellShows(screen(), 9, 26, ' ', 15));
}

TEST_F(InputTest, LettersAreAskedForAgainBelowRedoFromStart) {
  Type("ab{enter}5{enter}");
  EXPECT_EQ(machine->InputInteger(), 5);
  // The Enter moves to row 7 and the message goes one row further down, leaving row 7 blank. The
  // next read starts in column 1 below the message, not in column 11 where the first one began.
  EXPECT_EQ(Events(Kind::Text), (Recorded{{2, {.kind = Kind::Text, .row = 8, .column = 1, .text = "Redo from start"}}}));
  EXPECT_EQ(Events(Kind::Input), (Recorded{{0, {.kind = Kind::Input, .row = 6, .column = 11}},
                                           {2, {.kind = Kind::Input, .row = 9, .column = 1}}}));
  EXPECT_TRUE(CellsShow(screen(), 6, 11, "ab", 15));
  EXPECT_TRUE(CellsShow(screen(), 8, 1, "Redo from start", 15));
  EXPECT_TRUE(CellShows(screen(), 9, 1, '5', 15));
  // A refused line reports no Line event; the only one here belongs to the accepted 5.
  EXPECT_EQ(Events(Kind::Line).size(), 1u);
}

TEST_F(InputTest, OverflowComesFirstThenRedoFromStart) {
  Type("32768{enter}-3{enter}");
  EXPECT_EQ(machine->InputInteger(), -3);
  // Both messages carry tick 5, when the Enter arrives after five digits. The second follows
  // directly below the first, so the new line starts on row 10, one row lower than after letters
  // alone.
  EXPECT_EQ(Events(Kind::Text), (Recorded{{5, {.kind = Kind::Text, .row = 8, .column = 1, .text = "Overflow"}},
                                          {5, {.kind = Kind::Text, .row = 9, .column = 1, .text = "Redo from start"}}}));
  EXPECT_EQ(Events(Kind::Input).at(1), (testing::RecordedEvent{5, {.kind = Kind::Input, .row = 10, .column = 1}}));
  EXPECT_TRUE(CellsShow(screen(), 10, 1, "-3", 15));
}

TEST_F(InputTest, MessagesAtTheBottomScrollTheRowsUp) {
  Type("x{enter}7{enter}", 23, 1);
  EXPECT_EQ(machine->InputInteger(), 7);
  // The Enter goes from row 23 to 24, and the blank row before the message forces the first
  // scroll. The line end after the message forces the second, so the next read also starts on row
  // 24. With the third scroll the x has climbed from 23 to 20 and the message from 24 to 22.
  EXPECT_EQ(Events(Kind::Text).at(0),
            (testing::RecordedEvent{1, {.kind = Kind::Text, .row = 24, .column = 1, .text = "Redo from start"}}));
  EXPECT_EQ(Events(Kind::Input).at(1), (testing::RecordedEvent{1, {.kind = Kind::Input, .row = 24, .column = 1}}));
  // Three scrolls, the last by the Enter after the 7.
  EXPECT_TRUE(CellShows(screen(), 20, 1, 'x', 15));
  EXPECT_TRUE(CellsShow(screen(), 22, 1, "Redo from start", 15));
  EXPECT_TRUE(CellShows(screen(), 23, 1, '7', 15));
  EXPECT_EQ(Cursor(), std::make_pair(24, 1));
}

TEST_F(InputTest, CtrlCBreaksWaitsForAKeyAndEndsWithStatusZero) {
  Type("12{ctrl+c}{wait 1}x");
  // A try block instead of EXPECT_THROW, because the status inside the exception has to be checked
  // too. InputInteger must not return here.
  try {
    machine->InputInteger();
    ADD_FAILURE() << "the line was accepted";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  // Ctrl+C comes at tick 2 and its text starts on row 7, with no blank row in between as there is
  // before "Redo from start".
  EXPECT_EQ(Events(Kind::Text),
            (Recorded{{2, {.kind = Kind::Text, .row = 7, .column = 1, .text = "*Break*"}},
                      {2, {.kind = Kind::Text, .row = 8, .column = 1, .text = "Hit any key to return to system"}}}));
  // The key after Ctrl+C would be due at tick 3; the scripted wait moves the x one second beyond
  // that, and the program ends on that press.
  EXPECT_EQ(Events(Kind::Ending), (Recorded{{3 + SecondsToFineTicks(1), {.kind = Kind::Ending}}}));
  EXPECT_EQ(machine->display.state().mode->mode, 0);  // the start-up mode is back
  EXPECT_TRUE(Events(Kind::Line).empty());
}

TEST_F(InputTest, CtrlCEmptiesTheBufferBeforeItWaits) {
  Type("");
  for (KeyPress key : {KeyPress{KeyKind::Character, '1'}, KeyPress{KeyKind::CtrlC}, KeyPress{KeyKind::Character, 'x'}})
    platform->Press(key);
  // The x typed ahead does not count as the awaited key, and no other key comes.
  EXPECT_THROW(machine->InputInteger(), PlatformExit);
  // Both break messages were written, so the exception came from the wait for a key and not from
  // reading the line.
  EXPECT_EQ(Events(Kind::Text).size(), 2u);
}

}  // namespace
}  // namespace guess
