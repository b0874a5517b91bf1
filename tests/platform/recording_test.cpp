// Recordings of played games: written line by line and read back as they were, and every damage a
// reader must name with its line.
#include "platform/records/recording.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/test_support.h"

namespace guess {
namespace {

// Reads in binary so that the bytes come back as they were written, which the checks on newlines
// and offsets depend on. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The presses are chosen for what could get lost on the way. Two pairs share a tick, so their
// order must survive on its own. A lone '{' must not be taken for the start of a named key such as
// {shift}, and the quote and 0xE9 need escaping.
TEST(Recording, WrittenLineByLineAndReadBackTheSame) {
  const std::vector<RecordedPress> presses = {
      {0, {KeyKind::Shift, 0}},        {120, {KeyKind::Character, '5'}}, {120, {KeyKind::Character, '{'}},
      {121, {KeyKind::Character, 0xE9}}, {121, {KeyKind::Character, '"'}}, {300, {KeyKind::Enter, 0}},
      {301, {KeyKind::Backspace, 0}},  {302, {KeyKind::Escape, 0}},     {303, {KeyKind::CtrlC, 0}},
      {304, {KeyKind::Ctrl, 0}},       {305, {KeyKind::Alt, 0}},
  };
  const std::string path = testing::OutputDir("recording") + "/game.jsonl";
  RecordingWriter writer;
  // The clock is in hundredths of a second since midnight: 4534285 is 12:35:42.85.
  writer.Start(std::fopen(path.c_str(), "wb"), 4534285);
  for (const RecordedPress& press : presses) {
    writer.Add(press);
    // Each line is in the file as soon as it is written: a killed game leaves it behind.
    const std::string sofar = ReadAll(path);
    EXPECT_EQ(sofar.back(), '\n');
    EXPECT_NE(sofar.find(RecordingPressLine(press)), std::string::npos);
  }
  // 143 is the status of a run stopped by SIGTERM, 128 + 15.
  writer.End({400, 143});
  writer.Add({401, {KeyKind::Enter, 0}});  // after the end: not written
  ASSERT_TRUE(writer.Finish());
  const std::string text = ReadAll(path);
  // The search starts at size - 2 to step over the final newline, so it finds the one before the
  // last line. That the exit line is last also shows that the press at tick 401 left nothing
  // behind.
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "{\"tick\":400,\"exit\":143}\n");
  EXPECT_EQ(text.substr(0, text.find('\n')), R"({"format":"guess-game-recording","version":1})");
  EXPECT_NE(text.find("{\"tick\":121,\"press\":\"\\u00e9\"}\n"), std::string::npos);
  const Recording read = ParseRecording(text);
  EXPECT_EQ(read.clockHundredths, 4534285);
  EXPECT_EQ(read.presses, presses);
  EXPECT_EQ(read.end, (RecordedEnd{400, 143}));
  EXPECT_FALSE(read.endsInACutLine);
}

TEST(Recording, ALastLineCutOffMidwayEndsTheRecording) {
  // The last line has no newline and stops inside a key name. It is dropped without an exception
  // and the press before it is kept; a malformed line that does end in a newline is refused as
  // damaged in the next test.
  const std::string text = RecordingHeaderLine() + "\n" + RecordingClockLine(0) + "\n" +
                           R"({"tick":5,"press":"{shift}"})" "\n" R"({"tick":9,"pre)";
  const Recording read = ParseRecording(text);
  EXPECT_TRUE(read.endsInACutLine);
  EXPECT_FALSE(read.end);
  ASSERT_EQ(read.presses.size(), 1u);
  EXPECT_EQ(read.presses[0].tick, 5);
}

TEST(Recording, DamageIsNamedWithItsLine) {
  const std::string head = RecordingHeaderLine() + "\n" + RecordingClockLine(100) + "\n";
  // The clock value 8640000 is 24 * 60 * 60 * 100, the first one past the end of a day. A tick of
  // 9.5 counts as damaged text, while the quoted "9" parses and fails only on its type.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "line 1: empty"},
      {R"({"format":"something-else","version":1})" "\n", "line 1: not a guess-game recording"},
      {R"({"format":"guess-game-recording","version":2})" "\n" R"({"clock":0})" "\n",
       "line 1: a recording of version 2; this program reads version 1"},
      {"not json\n", "line 1: damaged"},
      {RecordingHeaderLine() + "\n", "line 2: the time of day at start-up is missing"},
      {RecordingHeaderLine() + "\n" R"({"clock":8640000})" "\n", "line 2: expected the time of day"},
      {head + R"({"tick":5,"press":"5"})" "\n" R"({"tick":5,"press":"5",})" "\n", "line 4: damaged"},
      {head + R"({"tick":5,"press":"{f5}"})" "\n", R"(line 3: a key the machine does not know: "{f5}")"},
      {head + R"({"tick":5,"press":"\u20ac"})" "\n", "line 3: a key the machine does not know"},
      {head + "{\"tick\":5,\"press\":\"\xE2\x82\xAC\"}\n", "line 3: a key the machine does not know"},
      {head + R"({"tick":5,"press":"\u0007"})" "\n", "line 3: a key the machine does not know"},
      {head + R"({"tick":5,"press":"ab"})" "\n", R"(line 3: a key the machine does not know: "ab")"},
      {head + R"({"tick":9,"press":"5"})" "\n" R"({"tick":8,"press":"5"})" "\n",
       "line 4: the tick 8 comes before the one above it"},
      {head + R"({"tick":"9","press":"5"})" "\n", "line 3: expected {\"tick\":N,\"press\":KEY} or {\"tick\":N,\"exit\":STATUS}"},
      {head + R"({"tick":9,"exit":0})" "\n" R"({"tick":9,"press":"5"})" "\n", "line 4: a line after the recording's end"},
      {head + R"({"tick":9,"exit":256})" "\n", "line 3: the exit status 256 is not one from 0 to 255"},
      {head + R"({"tick":9,"exit":0,"press":"5"})" "\n", "line 3: expected"},
      {head + R"({"tick":9.5,"press":"5"})" "\n", "line 3: damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseRecording(c.text);
      // Reached only if nothing was thrown. It records a failure without leaving the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << "read without complaint";
    } catch (const std::invalid_argument& problem) {
      // Only as much of the message as the case spells out is compared, so a case may give just
      // its beginning.
      EXPECT_EQ(std::string(problem.what()).substr(0, c.message.size()), c.message) << problem.what();
    }
  }
}

}  // namespace
}  // namespace guess
