// Tunes and the bell: the tick schedule of a music macro, when PlayMusic gives control back while
// the tail sounds on, and Beep waiting for the speaker to fall silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_test_fixture.h"
#include "services/music.h"
#include "services/stop.h"

namespace guess {
namespace {

using testing::MachineTest;

constexpr std::string_view kLoseTune = "a20a20a20d20d20d20d20g20g20g20e20f20f20f20a21ad20e22";

struct NoteCase {
  std::string_view macro;
  int hz;
  Tick toneTicks;
  Tick silenceTicks;
};

TEST(ParseMusic, LengthsGiveTheirUnitsAndEachPartRoundsDownOnItsOwn) {
  // Units per length: 4 -> 200 (175 + 25), 10 -> 80, 20 -> 40, 21 -> 38, 22 -> 36; ticks = 1.5 units, floored.
  const NoteCase cases[] = {
      {"a", 1760, 262, 37},     // 175 and 25 units
      {"a10", 1760, 105, 15},   // 70 and 10
      {"a20", 1760, 52, 7},     // 35 and 5
      {"a21", 1760, 49, 6},     // 33 and 4
      {"a22", 1760, 46, 6},     // 31 and 4
      {"c64", 1047, 15, 1},     // 12 units: 10 and 1
      {"A 2 0", 1760, 52, 7},   // blanks anywhere, either case
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(std::string(c.macro));
    const auto notes = ParseMusic(c.macro, MusicSettings{});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].tone, (Tone{c.hz, c.toneTicks}));
    EXPECT_EQ(notes[0].silence, (Tone{0, c.silenceTicks}));
  }
}

TEST(ParseMusic, ALengthBelongsToItsOwnNoteOnly) {
  const auto notes = ParseMusic("a21ad20", MusicSettings{});
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].tone, (Tone{1760, 49}));
  EXPECT_EQ(notes[1].tone, (Tone{1760, 262}));
  EXPECT_EQ(notes[2].tone, (Tone{1175, 52}));
}

TEST(ParseMusic, FrequenciesOfOctaveFourAndTheirNeighbours) {
  const std::pair<char, int> octaveFour[] = {{'c', 1047}, {'d', 1175}, {'e', 1319}, {'f', 1397},
                                             {'g', 1568}, {'a', 1760}, {'b', 1976}};
  for (auto [letter, hz] : octaveFour) {
    EXPECT_EQ(NoteFrequency(letter, 4), hz) << letter;
    EXPECT_EQ(NoteFrequency(char(std::toupper(letter)), 4), hz) << letter;
  }
  EXPECT_EQ(NoteFrequency('c', 6), 4186);
  EXPECT_EQ(NoteFrequency('c', 0), 65);  // 4186 / 64 = 65.4
  EXPECT_EQ(NoteFrequency('a', 3), 880);
}

TEST(ParseMusic, CommandsTheGameDoesNotUse) {
  const NoteCase cases[] = {
      {"o3a", 880, 262, 37},      // octave
      {">a", 3520, 262, 37},      // octave up
      {"a#", 1865, 262, 37},      // 7459 / 4, rounded half up
      {"b-", 1865, 262, 37},      // the same pitch as a flat
      {"l8a", 1760, 130, 18},     // default length: 100 units, 87 and 12
      {"t240a", 1760, 130, 18},   // twice the tempo halves the note
      {"a4.", 1760, 393, 55},     // dotted: 300 units, 262 and 37
      {"mla", 1760, 300, 0},      // legato: the whole note sounds
      {"msa", 1760, 225, 75},     // staccato: three quarters
      {"mba", 1760, 262, 37},     // background play is taken as foreground
      {"p4", 0, 300, 0},          // a rest: 200 units of silence
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(std::string(c.macro));
    const auto notes = ParseMusic(c.macro, MusicSettings{});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].tone, (Tone{c.hz, c.toneTicks}));
    EXPECT_EQ(notes[0].silence, (Tone{0, c.silenceTicks}));
  }
}

TEST(ParseMusic, UnreadableMacrosStopWithIllegalFunctionCall) {
  for (std::string_view macro : {"h", "a0", "a65", "a99999999999", "o7", "o", "t31", "t256", "l0", "mq", "m", "x",
                                 "a20;", "n10", "p"}) {
    SCOPED_TRACE(std::string(macro));
    try {
      ParseMusic(macro, MusicSettings{});
      ADD_FAILURE() << "accepted";
    } catch (const ProgramStop& stop) {
      EXPECT_EQ(stop.message, "Illegal function call");
    }
  }
  EXPECT_TRUE(ParseMusic("", MusicSettings{}).empty());
  EXPECT_TRUE(ParseMusic("   ", MusicSettings{}).empty());
}

using PlayMusicTest = MachineTest;

// LoseTune: fourteen 20ths (59 ticks each with their silence), a 21st (55), a quarter (299),
// a 20th and a 22nd (52).
constexpr Tick kLoseBareA = 14 * 59 + 55;           // 881
constexpr Tick kLoseLastButOne = kLoseBareA + 299;  // 1180: the d20 before the e22
constexpr Tick kLoseEnd = kLoseLastButOne + 59 + 52;  // 1291

TEST_F(PlayMusicTest, ReturnsInTheLastTickOfTheLastButOneToneAndTheTailSoundsOn) {
  machine->PlayMusic(kLoseTune);
  EXPECT_EQ(platform->Now(), kLoseLastButOne + 52 - 1);
  EXPECT_EQ(machine->soundEnd(), kLoseEnd);

  // The whole tune was handed over at once; the last tone starts after the return.
  const auto& tones = platform->synth().tones();
  ASSERT_EQ(tones.size(), 18u);
  EXPECT_EQ(tones[15].start, kLoseBareA);
  EXPECT_EQ(tones[15].ticks, 262);
  EXPECT_EQ(tones[15].hz, 1760);
  EXPECT_EQ(tones.back().start, kLoseLastButOne + 59);
  EXPECT_GT(tones.back().start, platform->Now());

  // Handed to the speaker as one tune of tones and silences: the bare a with its rest from 881,
  // the closing e22 with its rest from 1239.
  ASSERT_EQ(platform->tunes.size(), 1u);
  EXPECT_EQ(platform->tunes[0].start, 0);
  const std::vector<Tone>& handed = platform->tunes[0].tones;
  ASSERT_EQ(handed.size(), 36u);
  EXPECT_EQ((std::vector<Tone>(handed.begin() + 30, handed.end())),
            (std::vector<Tone>{{1760, 262}, {0, 37}, {1175, 52}, {0, 7}, {1319, 46}, {0, 6}}));
}

TEST_F(PlayMusicTest, ANewTuneQueuesBehindTheTail) {
  machine->PlayMusic(kLoseTune);
  machine->PlayMusic("c20c20");
  const auto& tones = platform->synth().tones();
  ASSERT_EQ(tones.size(), 20u);
  EXPECT_EQ(tones[18].start, kLoseEnd);
  EXPECT_EQ(platform->Now(), kLoseEnd + 52 - 1);
}

TEST_F(PlayMusicTest, ASingleNoteReturnsAtOnce) {
  machine->PlayMusic("a");
  EXPECT_EQ(platform->Now(), 0);
  EXPECT_EQ(machine->soundEnd(), 299);
}

TEST_F(PlayMusicTest, BeepWaitsForTheTuneToEndAndBlocksWhileItRings) {
  machine->PlayMusic(kLoseTune);
  machine->Beep();
  EXPECT_EQ(platform->Now(), kLoseEnd + kBellTicks);
  EXPECT_EQ(machine->soundEnd(), kLoseEnd + kBellTicks);
  EXPECT_EQ(platform->bells(), (std::vector<Tick>{kLoseEnd}));
  const ScheduledTone& bell = platform->synth().tones().back();
  EXPECT_EQ(bell.start, kLoseEnd);
  EXPECT_EQ(bell.ticks, kBellTicks);
  EXPECT_EQ(bell.hz, kBellHz);
}

TEST_F(PlayMusicTest, BeepOnASilentSpeakerRingsAtOnce) {
  machine->Beep();
  machine->Beep();
  EXPECT_EQ(platform->bells(), (std::vector<Tick>{0, kBellTicks}));
  EXPECT_EQ(platform->Now(), 2 * kBellTicks);
}

TEST_F(PlayMusicTest, AKeyPressDoesNotCutATuneShort) {
  Start("{wait 0.1}x");
  machine->PlayMusic(kLoseTune);
  EXPECT_EQ(platform->Now(), kLoseLastButOne + 52 - 1);
  EXPECT_EQ(platform->keysBuffered(), 1u);
}

}  // namespace
}  // namespace guess
