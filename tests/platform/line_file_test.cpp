// The window's log on a full disk: whole lines only, none missing before the cut, and the last
// line given (the exit record) at the end whenever the disk has the room kept for it.
#include "platform/files/line_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace guess {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& path, bool* endsWhole) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  *endsWhole = text.empty() || text.back() == '\n';
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  return lines;
}

std::string Event(int n) { return "{\"tick\":" + std::to_string(n) + ",\"event\":\"text\",\"text\":\"a line of the game's text\"}"; }
const std::string kExit = "{\"tick\":999999,\"event\":\"exit\",\"status\":0}";

// A disk of 64 KiB, empty or with all but a page taken by another file before the game starts.
TEST(LineFile, AFullDiskKeepsWholeLinesAndTheLastOne) {
  const fs::path disk = fs::path(testing::OutputDir("line-file")) / "small-disk";
  fs::create_directories(disk);
  umount2(disk.c_str(), MNT_DETACH);
  if (mount("none", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
  for (const long taken : {0L, 60L * 1024}) {
    SCOPED_TRACE("taken before: " + std::to_string(taken));
    fs::remove(disk / "filler");
    fs::remove(disk / "log.jsonl");
    if (taken > 0) std::ofstream(disk / "filler") << std::string(std::size_t(taken), 'x');
    LineFile log;
    log.Start(open((disk / "log.jsonl").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    int written = 0;
    for (int n = 0; n < 5000; ++n) written += log.Write(Event(n)) ? 1 : 0;
    log.Write(kExit);
    EXPECT_FALSE(log.Finish());
    EXPECT_EQ(log.error(), ENOSPC);
    bool endsWhole = false;
    const std::vector<std::string> lines = Lines(disk / "log.jsonl", &endsWhole);
    EXPECT_TRUE(endsWhole);
    ASSERT_EQ(lines.size(), std::size_t(written) + 1);
    EXPECT_GT(written, 0);
    for (int n = 0; n < written; ++n) ASSERT_EQ(lines[std::size_t(n)], Event(n));
    EXPECT_EQ(lines.back(), kExit);
  }
  umount2(disk.c_str(), MNT_DETACH);
}

// Where nothing can be kept back (a device that is always full), nothing breaks and the cause is told.
TEST(LineFile, ADeviceThatTakesNothing) {
  LineFile log;
  log.Start(open("/dev/full", O_WRONLY));
  EXPECT_FALSE(log.Write(Event(0)));
  EXPECT_FALSE(log.Finish());
  EXPECT_EQ(log.error(), ENOSPC);
  LineFile none;
  none.Start(-1);
  EXPECT_FALSE(none.Write(kExit));
  EXPECT_FALSE(none.Finish());
}

}  // namespace
}  // namespace guess
