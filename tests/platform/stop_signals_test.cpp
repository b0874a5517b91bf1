// The stopping signals: each reaches the handler once, on the watcher, whichever thread it was
// sent to; one that came before the handler is handed over when it is set.
#include "platform/realtime/stop_signals.h"

#include <gtest/gtest.h>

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

TEST(StopSignals, NamesAndStatuses) {
  EXPECT_EQ(StopSignals::Name(SIGTERM), "SIGTERM");
  EXPECT_EQ(StopSignals::Name(SIGHUP), "SIGHUP");
  EXPECT_EQ(StopSignals::ExitStatus(SIGINT), 130);
  EXPECT_EQ(StopSignals::ExitStatus(SIGTERM), 143);
}

}  // namespace
}  // namespace guess
