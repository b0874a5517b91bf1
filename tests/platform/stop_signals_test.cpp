// The stopping signals: each reaches the handler once, on the watcher, whichever thread it was
// sent to; one that came before the handler is handed over when it is set.
#include "platform/realtime/stop_signals.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace guess {
namespace {

class Received {
 public:
  void operator()(int signal) {
    std::lock_guard lock(mutex_);
    signals_.push_back(signal);
    changed_.notify_all();
  }
  std::vector<int> WaitForOne() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return !signals_.empty(); });
    return signals_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> signals_;
};

TEST(StopSignals, EachStopSignalReachesTheHandler) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    StopSignals signals;
    Received received;
    signals.SetHandler([&](int n) { received(n); });
    // Sent to another thread, which inherited the blocked set: it still ends up at the watcher.
    std::thread([&] { kill(getpid(), signal); }).join();
    EXPECT_EQ(received.WaitForOne(), std::vector<int>{signal}) << StopSignals::Name(signal);
    EXPECT_EQ(signals.received(), signal);
    signals.SetHandler({});
  }
}

TEST(StopSignals, ASignalBeforeTheHandlerIsHandedOver) {
  StopSignals signals;
  kill(getpid(), SIGTERM);
  for (int i = 0; i < 500 && signals.received() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(signals.received(), SIGTERM);
  Received received;
  signals.SetHandler([&](int n) { received(n); });
  EXPECT_EQ(received.WaitForOne(), std::vector<int>{SIGTERM});
  signals.SetHandler({});
}

// A write to a pipe nobody reads raises SIGPIPE on the writing thread alone, which the watcher
// cannot see; raised again for the process, it stops the run once, however many writes fail.
TEST(StopSignals, ABrokenPipeOnAnyThreadStopsTheRunOnce) {
  StopSignals signals;
  Received received;
  signals.SetHandler([&](int n) { received(n); });
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  std::thread([&] {
    for (int i = 0; i < 3; ++i) {
      if (write(ends[1], "x", 1) < 0 && errno == EPIPE) signals.Raise(SIGPIPE);
    }
    received.WaitForOne();
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "left pending on the writing thread";
  }).join();
  close(ends[1]);
  EXPECT_EQ(received.WaitForOne(), std::vector<int>{SIGPIPE});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(received.WaitForOne(), std::vector<int>{SIGPIPE}) << "stopped more than once";
  signals.SetHandler({});
}

// TERM, then INT before the run has ended: the status is the first one's, the one its log gives,
// and a run that cannot end is ended after the grace.
TEST(StopSignals, ASecondSignalKeepsTheFirstStatus) {
  const pid_t child = fork();
  if (child == 0) {
    StopSignals signals;
    signals.SetHandler([](int) {});  // a run that never ends
    kill(getpid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGINT);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    _exit(0);
  }
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), StopSignals::ExitStatus(SIGTERM));
}

TEST(StopSignals, NamesAndStatuses) {
  EXPECT_EQ(StopSignals::Name(SIGTERM), "SIGTERM");
  EXPECT_EQ(StopSignals::Name(SIGHUP), "SIGHUP");
  EXPECT_EQ(StopSignals::ExitStatus(SIGINT), 130);
  EXPECT_EQ(StopSignals::ExitStatus(SIGTERM), 143);
}

}  // namespace
}  // namespace guess
