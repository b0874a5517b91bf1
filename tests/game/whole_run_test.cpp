// Whole games on the headless machine, driven by key scripts: the texts and their cells, the
// guesses as read, the outcome screens and the exit, checked against what the game must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/run_game.h"
#include "support/cells.h"
#include "support/recording_platform.h"
#include "support/test_support.h"

namespace guess {
namespace {

using testing::CellsShow;
using testing::RecordingPlatform;
using Kind = GameEvent::Kind;

// Cuts the six pauses before the first guess with a modifier key, which leaves the buffer empty.
const std::string kToFirstInput = "{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}";

struct GameRun {
  int status = -1;
  std::vector<testing::RecordedEvent> events;
  std::map<std::string, Framebuffer> screens;  // the last screen of each kind ("pause", "input", "end")
  std::vector<Framebuffer> pauseScreens;
  std::vector<Framebuffer> inputScreens;
  int secret = 0;
  std::vector<int> lines;
  std::vector<testing::RecordingPlatform::Tune> tunes;
};

GameRun Play(const std::string& script, std::int64_t clockHundredths = 0) {
  HeadlessPlatform::Options options;
  options.clockHundredths = clockHundredths;
  options.script = ParseKeyScript(script);
  RecordingPlatform platform(options);
  GameRun run;
  platform.SetScreenSink([&](std::string_view what) {
    run.screens[std::string(what)] = *platform.framebuffer();
    if (what == "pause") run.pauseScreens.push_back(*platform.framebuffer());
    if (what == "input") run.inputScreens.push_back(*platform.framebuffer());
  });
  run.status = RunProgram(platform);
  run.events = platform.events;
  run.tunes = platform.tunes;
  for (const auto& e : run.events)
    if (e.event.kind == Kind::Line) run.lines.push_back(int(e.event.number));
  // The secret number is what the outcome screen prints (lose row 12 col 37, win row 6 col 56).
  for (const auto& e : run.events)
    if (e.event.kind == Kind::Text && ((e.event.row == 12 && e.event.column == 37) || (e.event.row == 6 && e.event.column == 56)))
      run.secret = std::stoi(e.event.text);
  return run;
}

std::vector<std::string> TextsAt(const GameRun& run, int row, int column) {
  std::vector<std::string> found;
  for (const auto& e : run.events)
    if (e.event.kind == Kind::Text && e.event.row == row && e.event.column == column) found.push_back(e.event.text);
  return found;
}

bool Wrote(const GameRun& run, int row, int column, const std::string& text) {
  auto texts = TextsAt(run, row, column);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The secret number the default clock gives with kToFirstInput (learnt from a lost game).
int DefaultSecret() {
  static int secret = Play(kToFirstInput + "{input}0{enter}{input}0{enter}").secret;
  return secret;
}

std::string Guess(int value) { return "{input}" + std::to_string(value) + "{enter}"; }

TEST(WholeRun, OutcomesFollowTheGuesses) {
  int secret = DefaultSecret();
  ASSERT_GE(secret, 1);
  ASSERT_LE(secret, 10);
  int wrong = secret == 1 ? 2 : 1;

  struct Case {
    std::string name;
    std::string keys;
    bool win;
    int tryNumber;
    std::vector<int> lines;
  };
  const std::vector<Case> cases = {
      {"right at once", kToFirstInput + Guess(secret), true, 1, {secret}},
      {"wrong then right", kToFirstInput + Guess(wrong) + Guess(secret), true, 2, {wrong, secret}},
      {"wrong twice", kToFirstInput + Guess(wrong) + Guess(wrong), false, 0, {wrong, wrong}},
      {"two enters typed ahead", "{enter}{enter}", false, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A win ends with the endless pause, which a last key cuts short.
    GameRun run = Play(c.keys + "{pause}{shift}{pause}{shift}{pause}{shift}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, c.lines);
    // The same keys up to the draw read the same clock, so they draw the same number.
    if (c.keys.starts_with(kToFirstInput)) {
      EXPECT_EQ(run.secret, secret);
    }
    // The number drawn is noted once, right after the seed, as the outcome screen shows it.
    const auto noted = std::find_if(run.events.begin(), run.events.end(),
                                    [](const auto& e) { return e.event.kind == Kind::Secret; });
    ASSERT_NE(noted, run.events.end());
    ASSERT_NE(noted, run.events.begin());
    EXPECT_EQ(std::prev(noted)->event.kind, Kind::Seed);
    EXPECT_EQ(noted->event.number, run.secret);
    EXPECT_EQ(std::count_if(run.events.begin(), run.events.end(), [](const auto& e) { return e.event.kind == Kind::Secret; }), 1);
    bool retried = Wrote(run, 21, 22, "Wrong number,try again.          ");
    EXPECT_EQ(retried, c.lines.size() == 2);
    EXPECT_TRUE(Wrote(run, 21, 22, "Type a number between 1 and 10."));
    const Framebuffer& end = run.screens.at("end");
    if (c.win) {
      EXPECT_TRUE(Wrote(run, 22, 22, "You win   "));
      EXPECT_TRUE(Wrote(run, 6, 18, "Congratulations!"));
      EXPECT_TRUE(Wrote(run, 4, 50, "The number was"));
      EXPECT_TRUE(Wrote(run, 12, 21, "It was try number:"));
      EXPECT_TRUE(Wrote(run, 13, 53, "You won!"));
      EXPECT_EQ(TextsAt(run, 14, 28), std::vector<std::string>{" " + std::to_string(c.tryNumber) + " "});
      // The win ends with the 99999-second pause after the credits.
      auto pauses = std::count_if(run.events.begin(), run.events.end(),
                                  [](const auto& e) { return e.event.kind == Kind::Pause && e.event.number == 99999; });
      EXPECT_EQ(pauses, 1);
    } else {
      EXPECT_TRUE(Wrote(run, 22, 22, "You lose  "));
      EXPECT_TRUE(Wrote(run, 1, 34, "You lose!"));
      EXPECT_TRUE(Wrote(run, 8, 31, "The number was:"));
      for (const auto& e : run.events) EXPECT_FALSE(e.event.kind == Kind::Pause && e.event.number == 99999);
    }
    // The credits are the last screen: the melt leaves the core of their picture as drawn.
    EXPECT_EQ(end.mode, 9);
    EXPECT_EQ(end.At(300, 293), 12) << testing::KeepPicture(end, "whole-run-end-" + std::to_string(c.tryNumber));
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(run.events.back().event.kind, Kind::Exit);
  }
}

TEST(WholeRun, GuessesAreEchoedAsPrinted) {
  struct Case {
    std::string typed;
    std::string echo;
  };
  const std::vector<Case> cases = {{"0", " 0 "}, {"11", " 11 "}, {"-3", "-3 "}, {"", " 0 "}, {"1 2", " 12 "}, {"2.5", " 2 "}, {"3.5", " 4 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE("typed '" + c.typed + "'");
    GameRun run = Play(kToFirstInput + "{input}" + c.typed + "{enter}{input}" + c.typed + "{enter}");
    auto echoes = TextsAt(run, 11, 53);
    ASSERT_FALSE(echoes.empty());
    EXPECT_EQ(echoes.front(), c.echo);
  }
  // -3 puts its sign at column 53 and its digit at 54.
  GameRun run = Play(kToFirstInput + "{input}-3{enter}{input}-3{enter}");
  ASSERT_EQ(run.lines, (std::vector<int>{-3, -3}));
}

TEST(WholeRun, UnreadableLinesAreTypedAgainBelow) {
  // Letters: "Redo from start" at row 8, the new line at row 9 column 1.
  GameRun letters = Play(kToFirstInput + "{input}abc{enter}{input}0{enter}{input}0{enter}");
  EXPECT_TRUE(Wrote(letters, 8, 1, "Redo from start"));
  auto inputs = std::vector<std::pair<int, int>>{};
  for (const auto& e : letters.events)
    if (e.event.kind == Kind::Input) inputs.emplace_back(e.event.row, e.event.column);
  ASSERT_GE(inputs.size(), 3u);
  EXPECT_EQ(inputs[0], std::make_pair(6, 11));
  EXPECT_EQ(inputs[1], std::make_pair(9, 1));
  EXPECT_EQ(inputs[2], std::make_pair(6, 11));
  EXPECT_EQ(letters.lines, (std::vector<int>{0, 0}));

  // Too big: "Overflow" two rows below, "Redo from start" three, the new line four.
  GameRun overflow = Play(kToFirstInput + "{input}32768{enter}{input}0{enter}{input}0{enter}");
  EXPECT_TRUE(Wrote(overflow, 8, 1, "Overflow"));
  EXPECT_TRUE(Wrote(overflow, 9, 1, "Redo from start"));
  bool newLineAt10 = false;
  for (const auto& e : overflow.events) newLineAt10 |= e.event.kind == Kind::Input && e.event.row == 10 && e.event.column == 1;
  EXPECT_TRUE(newLineAt10);
}

TEST(WholeRun, SecondEntryIsTypedOverTheFirst) {
  int secret = DefaultSecret();
  // Two wrong guesses, 32767 then a one-digit number; the screen as "You lose  " is written.
  std::string second = secret == 3 ? "4" : "3";
  HeadlessPlatform::Options options;
  options.script = ParseKeyScript(kToFirstInput + "{input}32767{enter}{input}" + second + "{enter}");
  RecordingPlatform platform(options);
  platform.snapshotAtText = "You lose  ";
  RunProgram(platform);
  ASSERT_TRUE(platform.snapshot.has_value());
  const Framebuffer& fb = *platform.snapshot;
  // The entry field: the second entry over the first, its tail still showing.
  EXPECT_TRUE(CellsShow(fb, 6, 11, second + "2767", 15)) << testing::KeepPicture(fb, "second-entry");
  // The echo: " 3 " over " 32767 " leaves 767 in columns 56 to 58.
  EXPECT_TRUE(CellsShow(fb, 11, 53, " " + second + " 767", 15)) << testing::KeepPicture(fb, "second-echo");
}

TEST(WholeRun, ScreensShowThePicturesWithTheirTexts) {
  int secret = DefaultSecret();
  int wrong = secret == 1 ? 2 : 1;
  GameRun lost = Play(kToFirstInput + Guess(wrong) + Guess(wrong));
  GameRun won = Play(kToFirstInput + Guess(wrong) + Guess(secret) + "{pause}{shift}{pause}{shift}{pause}{shift}");
  ASSERT_GE(lost.pauseScreens.size(), 7u);
  ASSERT_GE(won.pauseScreens.size(), 7u);
  ASSERT_EQ(lost.inputScreens.size(), 2u);

  // The five opening pauses: rings, cascade and the three banners.
  const std::vector<Framebuffer>& opening = lost.pauseScreens;
  EXPECT_EQ(opening[0].mode, 9);
  EXPECT_EQ(opening[0].At(315 + 100, 170), 100 % 16);
  EXPECT_TRUE(CellsShow(opening[0], 13, 35, "Wellcome to", 15)) << testing::KeepPicture(opening[0], "rings");
  EXPECT_EQ(opening[1].mode, 7);
  EXPECT_TRUE(CellsShow(opening[1], 15, 21, "A game made of:", 15)) << testing::KeepPicture(opening[1], "cascade");
  EXPECT_EQ(opening[2].mode, 1);
  EXPECT_TRUE(CellsShow(opening[2], 1, 11, "ORVAND SOFTWARE", 3)) << testing::KeepPicture(opening[2], "banner1");
  EXPECT_EQ(opening[2].At(9, 9), 1);
  EXPECT_TRUE(CellsShow(opening[3], 11, 11, "KELDORIAN SOFTWARE", 3)) << testing::KeepPicture(opening[3], "banner2");
  EXPECT_EQ(opening[3].At(160, 150), 1);  // inside the filled triangle
  EXPECT_TRUE(CellsShow(opening[4], 11, 10, "TOLMARE SOFTWARE", 3)) << testing::KeepPicture(opening[4], "banner3");
  EXPECT_EQ(opening[4].At(120, 100), 1);

  const Framebuffer& title = lost.pauseScreens[5];
  EXPECT_TRUE(CellsShow(title, 12, 21, "Orvand Keldorian and Tolmare Guess Game", 15)) << testing::KeepPicture(title, "title");
  EXPECT_EQ(title.At(304, 52), 1);    // the blue 1
  EXPECT_EQ(title.At(409, 87), 10);   // the light green 0

  const Framebuffer& firstInput = lost.inputScreens[0];
  EXPECT_TRUE(CellsShow(firstInput, 21, 22, "Type a number between 1 and 10.", 15)) << testing::KeepPicture(firstInput, "input1");
  EXPECT_EQ(firstInput.At(100, 66), 8);  // the input panel's inner top edge
  EXPECT_EQ(firstInput.At(100, 227), 10);  // the arrow's shaft on the bar
  const Framebuffer& secondInput = lost.inputScreens[1];
  EXPECT_TRUE(CellsShow(secondInput, 21, 22, "Wrong number,try again.          ", 15)) << testing::KeepPicture(secondInput, "input2");
  EXPECT_TRUE(CellsShow(secondInput, 11, 53, " " + std::to_string(wrong) + " ", 15));

  const Framebuffer& lose = lost.pauseScreens[6];
  EXPECT_TRUE(CellsShow(lose, 1, 34, "You lose!", 15)) << testing::KeepPicture(lose, "lose");
  EXPECT_TRUE(CellsShow(lose, 8, 31, "The number was:", 15));
  EXPECT_TRUE(CellsShow(lose, 12, 37, " " + std::to_string(secret) + " ", 15));
  EXPECT_EQ(lose.At(115, 38), 3);

  const Framebuffer& win = won.pauseScreens[6];
  EXPECT_TRUE(CellsShow(win, 6, 18, "Congratulations!", 15)) << testing::KeepPicture(win, "win");
  EXPECT_TRUE(CellsShow(win, 6, 56, " " + std::to_string(secret) + " ", 15));
  EXPECT_TRUE(CellsShow(win, 4, 50, "The number was", 15));
  EXPECT_TRUE(CellsShow(win, 12, 21, "It was try number:", 15));
  EXPECT_TRUE(CellsShow(win, 14, 28, " 2 ", 15));
  EXPECT_TRUE(CellsShow(win, 13, 53, "You won!", 15));
  EXPECT_EQ(win.At(500, 164), 13);
  EXPECT_EQ(win.At(315, 118), 2);
}

TEST(WholeRun, CtrlCBreaksOutWithStatusZero) {
  GameRun run = Play(kToFirstInput + "{input}12{ctrl+c}x");
  EXPECT_EQ(run.status, 0);
  bool sawBreak = false, sawHit = false;
  for (const auto& e : run.events) {
    sawBreak |= e.event.kind == Kind::Text && e.event.text == "*Break*";
    sawHit |= e.event.kind == Kind::Text && e.event.text == "Hit any key to return to system";
  }
  EXPECT_TRUE(sawBreak);
  EXPECT_TRUE(sawHit);
  // The start-up mode is back, and nothing after the break was read as a guess.
  std::vector<std::int64_t> modes;
  for (const auto& e : run.events)
    if (e.event.kind == Kind::Mode) modes.push_back(e.event.number);
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes.back(), 0);
  EXPECT_TRUE(run.lines.empty());
}

TEST(WholeRun, TheSameClockGivesTheSameSecret) {
  const std::string keys = kToFirstInput + "{input}0{enter}{input}0{enter}";
  int a = Play(keys, 4523412).secret;
  int b = Play(keys, 4523412).secret;
  EXPECT_EQ(a, b);
  // Some clock of a handful gives another number: the secret follows the clock.
  bool differs = false;
  for (std::int64_t clock : {100, 360000, 1234567, 7654321, 8639999}) differs |= Play(keys, clock).secret != a;
  EXPECT_TRUE(differs);
}

TEST(WholeRun, ModesAndPausesRunInOrder) {
  GameRun run = Play(kToFirstInput + "{input}0{enter}{input}0{enter}");
  std::vector<std::int64_t> modes, pauses;
  for (const auto& e : run.events) {
    if (e.event.kind == Kind::Mode) modes.push_back(e.event.number);
    if (e.event.kind == Kind::Pause) pauses.push_back(e.event.number);
  }
  EXPECT_EQ(modes, (std::vector<std::int64_t>{9, 7, 1, 7, 1, 7, 1, 9, 0}));
  EXPECT_EQ(pauses, (std::vector<std::int64_t>{5, 5, 3, 3, 3, 7, 10, 7}));

  // Uncut pauses last their ticks: 7 seconds are 127 system ticks of 32 fine ticks.
  GameRun uncut = Play("{enter}{enter}");
  for (std::size_t i = 0; i + 1 < uncut.events.size(); ++i) {
    const auto& e = uncut.events[i];
    if (e.event.kind != Kind::Pause || e.event.number != 7) continue;
    const auto& resume = uncut.events[i + 1];
    ASSERT_EQ(resume.event.kind, Kind::Resume);
    EXPECT_FALSE(resume.event.byKey);
    EXPECT_EQ(resume.tick - e.tick, 127 * 32);
  }
  // Title, lose and credits tunes; the lose tune's bare "a" is 175 units of tone and 25 of
  // silence, at 1.5 fine ticks a unit rounded down.
  ASSERT_EQ(run.tunes.size(), 3u);
  const auto& lose = run.tunes[1].tones;
  ASSERT_EQ(lose.size(), 36u);
  EXPECT_EQ(lose[30], (Tone{1760, 262}));
  EXPECT_EQ(lose[31], (Tone{0, 37}));
  EXPECT_EQ(lose[0], (Tone{1760, 52}));  // a20: 35 units of tone
  EXPECT_EQ(lose[1], (Tone{0, 7}));      // and 5 of silence
}

}  // namespace
}  // namespace guess
