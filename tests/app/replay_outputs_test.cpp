// guess-game-replay beside a running game, interrupted, and on a full disk: a game's log is never
// replaced under it, a run stopped midway leaves no temporary file, now or for later runs, and the
// screens are all written or none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/claimed_file.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kLostGame = "{input}5{enter}{input}6{enter}";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path FreshDir(const std::string& name) {
  const fs::path dir = fs::path(guess::testing::OutputDir("replay-outputs")) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The tool started with its standard error in DIR/stderr; returns its process.
pid_t Start(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {GUESS_REPLAY_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string err = (dir / "stderr").string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    std::vector<char*> raw;
    for (std::string& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    _exit(127);
  }
  return pid;
}

int Finish(pid_t pid) {
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string()[0] == '.') found.push_back(entry.path().filename().string());
  return found;
}

bool HaveVideoProgram() { return fs::exists(fs::path(GUESS_REPLAY_BIN).parent_path() / "guess-game-replay-video"); }

// Waits until the run's video has frames in its temporary file.
bool EncodingBegun(const fs::path& dir) {
  for (int i = 0; i < 1000; ++i) {
    for (const std::string& name : Temporaries(dir)) {
      std::error_code gone;
      if (name.starts_with(".run.mp4.") && fs::file_size(dir / name, gone) > 0 && !gone) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(ReplayOutputs, AGamesLogIsRefused) {
  const fs::path dir = FreshDir("held");
  const fs::path log = dir / "game.jsonl";
  guess::ClaimedFile game;
  ASSERT_EQ(game.Open(log.string(), nullptr), guess::ClaimedFile::Claim::Ok);
  std::FILE* stream = game.Begin();
  std::fputs("{\"tick\":0,\"event\":\"mode\",\"mode\":9}\n", stream);
  std::fflush(stream);
  for (const std::string option : {"--log", "--wav"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(Finish(Start(dir, {"--keys", kLostGame, option, log.string()})), 2);
    EXPECT_NE(ReadFile(dir / "stderr").find(log.string() + ": in use by another game"), std::string::npos) << ReadFile(dir / "stderr");
    EXPECT_EQ(ReadFile(log), "{\"tick\":0,\"event\":\"mode\",\"mode\":9}\n");
  }
  std::fclose(stream);
  EXPECT_EQ(Finish(Start(dir, {"--keys", kLostGame, "--log", log.string()})), 0) << "free again once the game ended";
}

// Stopped while it encodes: its temporary files go, and the status is the signal's.
TEST(ReplayOutputs, ASignalMidVideoLeavesNoTemporary) {
  if (!HaveVideoProgram()) GTEST_SKIP() << "no guess-game-replay-video in this build";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const fs::path dir = FreshDir("signal-" + std::to_string(signal));
    const pid_t run = Start(dir, {"--keys", kLostGame, "--video", (dir / "run.mp4").string(), "--log", (dir / "run.jsonl").string()});
    ASSERT_TRUE(EncodingBegun(dir));
    kill(run, signal);
    EXPECT_EQ(Finish(run), 128 + signal);
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / "run.mp4"));
    EXPECT_NE(ReadFile(dir / "stderr").find("stopped by SIG"), std::string::npos) << ReadFile(dir / "stderr");
  }
}

// Killed outright, a run cannot clear up; the next run for the same output does.
TEST(ReplayOutputs, ALaterRunRemovesAKilledRunsTemporary) {
  if (!HaveVideoProgram()) GTEST_SKIP() << "no guess-game-replay-video in this build";
  const fs::path dir = FreshDir("killed");
  const pid_t run = Start(dir, {"--keys", kLostGame, "--video", (dir / "run.mp4").string()});
  ASSERT_TRUE(EncodingBegun(dir));
  kill(run, SIGKILL);
  Finish(run);
  ASSERT_EQ(Temporaries(dir).size(), 1u);
  EXPECT_EQ(Finish(Start(dir, {"--keys", kLostGame, "--video", (dir / "run.mp4").string(), "--video-size", "16x16"})), 0)
      << ReadFile(dir / "stderr");
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(dir / "run.mp4"));
}

std::size_t ScreenFiles(const fs::path& dir) {
  std::size_t found = 0;
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(dir, missing)) found += entry.path().extension() == ".png" ? 1 : 0;
  return found;
}

// Disks too small for the run's screens, from none of them to all but the last: no screens at
// all, never the first few as if the run had been shorter.
TEST(ReplayOutputs, ScreensOnAFullDiskAreAllOrNone) {
  const fs::path dir = FreshDir("screens");
  ASSERT_EQ(Finish(Start(dir, {"--keys", kLostGame, "--screens", (dir / "all").string()})), 0);
  const std::size_t all = ScreenFiles(dir / "all");
  ASSERT_GT(all, 4u);
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(dir / "all")) bytes += entry.file_size();
  const fs::path disk = dir / "disk";
  fs::create_directories(disk);
  for (const std::uintmax_t size : {std::uintmax_t(4096), bytes / 2, bytes - 1}) {
    SCOPED_TRACE("a disk of " + std::to_string(size) + " bytes for " + std::to_string(bytes));
    umount2(disk.c_str(), MNT_DETACH);
    if (mount("none", disk.c_str(), "tmpfs", 0, ("size=" + std::to_string(size)).c_str()) != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
    EXPECT_EQ(Finish(Start(dir, {"--keys", kLostGame, "--screens", (disk / "shots").string()})), 4);
    EXPECT_NE(ReadFile(dir / "stderr").find("No space left on device"), std::string::npos) << ReadFile(dir / "stderr");
    EXPECT_EQ(ScreenFiles(disk / "shots"), 0u);
    EXPECT_EQ(Temporaries(disk / "shots"), std::vector<std::string>{});
    umount2(disk.c_str(), MNT_DETACH);
  }
}

}  // namespace
