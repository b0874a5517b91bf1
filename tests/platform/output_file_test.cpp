// Outputs written whole through a temporary file: the file replaced is the one the kernel reaches,
// it keeps its mode and owner, one a game holds is refused, and temporary files nobody holds any
// more are cleared away.
#include "platform/files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/claimed_file.h"
#include "support/test_support.h"

namespace guess {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path FreshDir(const std::string& name) {
  const fs::path dir = fs::path(testing::OutputDir("output-file")) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

bool Write(const fs::path& path, const std::string& text, std::string* error) {
  OutputFile file;
  if (!file.Open(path.string(), error)) return false;
  std::fputs(text.c_str(), file.get());
  return file.Commit(error);
}

// A link another user owns, in a shared sticky folder, to that user's private file: the kernel
// decides (fs.protected_symlinks) whether it is followed; the output does as the kernel does, and
// a file written keeps its mode and owner.
TEST(OutputFile, ALinkInAStickyFolderIsFollowedOnlyAsTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  const fs::path dir = FreshDir("sticky");
  const fs::path theirs = dir / "their-file";
  const fs::path link = dir / "link";
  constexpr uid_t kOther = 65534;
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  std::ofstream(theirs) << "theirs\n";
  ASSERT_EQ(chmod(theirs.c_str(), 0640), 0);
  ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
  fs::create_symlink(theirs, link);
  ASSERT_EQ(lchown(link.c_str(), kOther, kOther), 0);
  const int probe = open(link.c_str(), O_WRONLY);
  const bool kernelFollows = probe >= 0;
  if (probe >= 0) close(probe);

  std::string error;
  const bool written = Write(link, "mine\n", &error);
  EXPECT_EQ(written, kernelFollows) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  struct stat after{};
  ASSERT_EQ(stat(theirs.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, kOther);
  if (kernelFollows) {
    EXPECT_EQ(Contents(theirs), "mine\n");
  } else {
    EXPECT_EQ(error, link.string() + ": cannot open for writing (Permission denied)");
    EXPECT_EQ(Contents(theirs), "theirs\n");
  }
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// Links of one's own are followed: the link stays, the file it leads to is replaced with its mode
// kept; a link to a file not yet there makes the file where it leads.
TEST(OutputFile, OwnLinksAreKeptAndTheirFilesKeepTheirMode) {
  const fs::path dir = FreshDir("links");
  std::ofstream(dir / "old") << "old\n";
  ASSERT_EQ(chmod((dir / "old").c_str(), 0600), 0);
  fs::create_symlink("old", dir / "to-old");
  fs::create_symlink("new", dir / "to-new");
  std::string error;
  ASSERT_TRUE(Write(dir / "to-old", "a\n", &error)) << error;
  ASSERT_TRUE(Write(dir / "to-new", "b\n", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir / "to-old"));
  EXPECT_TRUE(fs::is_symlink(dir / "to-new"));
  EXPECT_EQ(Contents(dir / "old"), "a\n");
  EXPECT_EQ(Contents(dir / "new"), "b\n");
  EXPECT_EQ(fs::status(dir / "old").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Given up: the file made through the link goes again.
  {
    fs::create_symlink("never", dir / "to-never");
    OutputFile file;
    ASSERT_TRUE(file.Open((dir / "to-never").string(), &error)) << error;
  }
  EXPECT_FALSE(fs::exists(dir / "never"));
}

// A file a game has claimed is not replaced under it, at the start or at the end.
TEST(OutputFile, AFileAGameHoldsIsRefused) {
  const fs::path dir = FreshDir("held");
  const fs::path path = dir / "log.jsonl";
  for (const bool claimedFirst : {true, false}) {
    SCOPED_TRACE(claimedFirst ? "claimed before the output opens" : "claimed while it is written");
    fs::remove(path);
    ClaimedFile game;
    OutputFile output;
    std::string error;
    if (claimedFirst) {
      ASSERT_EQ(game.Open(path.string(), nullptr), ClaimedFile::Claim::Ok);
      EXPECT_TRUE(HeldByAnotherRun(path.string()));
      EXPECT_FALSE(output.Open(path.string(), &error));
    } else {
      ASSERT_TRUE(output.Open(path.string(), &error)) << error;
      std::fputs("replay\n", output.get());
      ASSERT_EQ(game.Open(path.string(), nullptr), ClaimedFile::Claim::Ok);
      std::FILE* stream = game.Begin();
      std::fputs("game\n", stream);
      std::fclose(stream);  // the game has ended, but the file is still the game's
      ClaimedFile again;
      ASSERT_EQ(again.Open(path.string(), nullptr), ClaimedFile::Claim::Ok);
      EXPECT_FALSE(output.Commit(&error));
    }
    EXPECT_EQ(error, path.string() + ": in use by another game");
    EXPECT_EQ(Contents(path), claimedFirst ? "" : "game\n");
    for (const auto& entry : fs::directory_iterator(dir)) EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

// A run killed outright leaves its temporary file; the next run for the same file removes it, but
// not one a live run holds, nor names of other shapes.
TEST(OutputFile, TemporaryFilesNobodyHoldsAreRemoved) {
  const fs::path dir = FreshDir("stale");
  const fs::path dead = dir / ".run.jsonl.tmp-abc123";
  const fs::path live = dir / ".run.jsonl.tmp-def456";
  const std::vector<fs::path> others = {dir / ".run.jsonl.tmp-abc", dir / ".other.jsonl.tmp-abc123", dir / ".run.jsonl.abc123"};
  for (const fs::path& path : others) std::ofstream(path) << "x";
  std::ofstream(dead) << "x";
  std::ofstream(live) << "x";
  const int held = open(live.c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::string error;
  ASSERT_TRUE(Write(dir / "run.jsonl", "new\n", &error)) << error;
  close(held);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  for (const fs::path& path : others) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(OutputFile::IsTemporaryName(".run.jsonl.tmp-Zz09aB", "run.jsonl"));
  EXPECT_FALSE(OutputFile::IsTemporaryName(".run.jsonl.tmp-Zz09a/", "run.jsonl"));
}

}  // namespace
}  // namespace guess
