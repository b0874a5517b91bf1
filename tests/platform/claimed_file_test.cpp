// Output files claimed before a run: locked against a second run, untouched until the run begins,
// and gone again when a run that made them never began.
#include "platform/files/claimed_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace guess {
namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ClaimedFile, ASecondClaimIsRefusedAndTheFirstFileKept) {
  const std::string path = testing::OutputDir("claimed") + "/log.jsonl";
  std::filesystem::remove(path);
  ClaimedFile first;
  ASSERT_EQ(first.Open(path, nullptr), ClaimedFile::Claim::Ok);
  std::FILE* stream = first.Begin();
  ASSERT_NE(stream, nullptr);
  std::fputs("first\n", stream);
  std::fflush(stream);
  ClaimedFile second;
  std::string error;
  EXPECT_EQ(second.Open(path, &error), ClaimedFile::Claim::InUse);
  EXPECT_EQ(error, path + ": in use by another game");
  second.Abandon();
  EXPECT_EQ(Contents(path), "first\n");
  std::fclose(stream);
  // Once the first is done, the file is free again.
  ClaimedFile third;
  EXPECT_EQ(third.Open(path, nullptr), ClaimedFile::Claim::Ok);
}

// The second game locks the file between the first one's create and lock: the first is refused and
// must leave the file, now the second one's, where it is.
TEST(ClaimedFile, ARefusedClaimNeverRemovesTheFile) {
  const std::string path = testing::OutputDir("claimed") + "/raced.jsonl";
  std::filesystem::remove(path);
  ClaimedFile first;
  ClaimedFile second;
  ClaimedFile::SetBeforeLockForTests([&] {
    ClaimedFile::SetBeforeLockForTests({});
    ASSERT_EQ(second.Open(path, nullptr), ClaimedFile::Claim::Ok);
  });
  std::string error;
  EXPECT_EQ(first.Open(path, &error), ClaimedFile::Claim::InUse);
  ClaimedFile::SetBeforeLockForTests({});
  EXPECT_EQ(error, path + ": in use by another game");
  first.Abandon();
  ASSERT_TRUE(std::filesystem::exists(path));
  std::FILE* stream = second.Begin();
  ASSERT_NE(stream, nullptr);
  std::fputs("second\n", stream);
  std::fflush(stream);
  EXPECT_TRUE(second.StillInPlace(nullptr));
  EXPECT_EQ(Contents(path), "second\n");
  std::fclose(stream);
}

// A file taken away from under a game is told at its end, either way it went.
TEST(ClaimedFile, AFileRemovedOrReplacedUnderTheGameIsTold) {
  const std::string path = testing::OutputDir("claimed") + "/taken.jsonl";
  for (const bool replaced : {false, true}) {
    std::filesystem::remove(path);
    ClaimedFile file;
    ASSERT_EQ(file.Open(path, nullptr), ClaimedFile::Claim::Ok);
    std::FILE* stream = file.Begin();
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(file.StillInPlace(nullptr));
    std::filesystem::remove(path);
    if (replaced) std::ofstream(path) << "another file\n";
    std::string error;
    EXPECT_FALSE(file.StillInPlace(&error));
    EXPECT_EQ(error, path + (replaced ? ": replaced by another file while the game wrote it" : ": removed while the game wrote it"));
    std::fclose(stream);
  }
}

TEST(ClaimedFile, ARunThatNeverBeganLeavesNoFileAndAnOldOneAsItWas) {
  const std::string dir = testing::OutputDir("claimed");
  const std::string made = dir + "/made.jsonl";
  const std::string old = dir + "/old.jsonl";
  std::filesystem::remove(made);
  std::ofstream(old) << "kept\n";
  {
    ClaimedFile a;
    ClaimedFile b;
    ASSERT_EQ(a.Open(made, nullptr), ClaimedFile::Claim::Ok);
    ASSERT_EQ(b.Open(old, nullptr), ClaimedFile::Claim::Ok);
    EXPECT_TRUE(std::filesystem::exists(made));
  }
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_EQ(Contents(old), "kept\n");
}

TEST(ClaimedFile, BeginEmptiesTheFile) {
  const std::string path = testing::OutputDir("claimed") + "/again.jsonl";
  std::ofstream(path) << "an older game's lines\n";
  ClaimedFile file;
  ASSERT_EQ(file.Open(path, nullptr), ClaimedFile::Claim::Ok);
  std::FILE* stream = file.Begin();
  std::fputs("new\n", stream);
  std::fclose(stream);
  EXPECT_EQ(Contents(path), "new\n");
}

TEST(ClaimedFile, AnUnwritablePathIsNamedWithTheReason) {
  ClaimedFile file;
  std::string error;
  EXPECT_EQ(file.Open("/nonexistent-folder/log.jsonl", &error), ClaimedFile::Claim::CannotOpen);
  EXPECT_EQ(error, "/nonexistent-folder/log.jsonl: cannot open for writing (No such file or directory)");
  EXPECT_EQ(file.Open(testing::OutputDir("claimed"), &error), ClaimedFile::Claim::CannotOpen);
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

TEST(ClaimedFile, SharedDevicesAreNotLocked) {
  ClaimedFile a;
  ClaimedFile b;
  EXPECT_EQ(a.Open("/dev/null", nullptr), ClaimedFile::Claim::Ok);
  EXPECT_EQ(b.Open("/dev/null", nullptr), ClaimedFile::Claim::Ok);
}

}  // namespace
}  // namespace guess
