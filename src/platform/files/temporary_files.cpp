/*
 * Keeps a fixed table of file paths that a signal handler walks, unlinking each before it ends the
 * process. A slot goes from free to filling to ready, and back to free on release; the handler
 * touches only ready ones. Registering claims a slot by compare-and-swap, so two threads cannot
 * take the same one, and returns its index for the later release.
 */
#include "platform/files/temporary_files.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "platform/exit_status.h"

namespace guess {
namespace {

// The signal handler reads these, so they are fixed in size and set without allocation.
constexpr int kSlots = 64;
constexpr int kPathBytes = 4096;
enum : int { kFree, kFilling, kReady };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathBytes];
};

std::array<Slot, kSlots> slots;
const char* programName = "";

void WriteAll(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= std::size_t(written);
  }
}

// Sticks to calls POSIX allows in a signal handler; _exit runs no destructors and flushes no stdio
// buffers.
void RemoveAndEnd(int signal) {
  for (Slot& slot : slots)
    if (slot.state.load() == kReady) unlink(slot.path);
  WriteAll(programName);
  WriteAll(": stopped by ");
  WriteAll(signal == SIGINT ? "SIGINT\n" : signal == SIGTERM ? "SIGTERM\n" : "SIGHUP\n");
  _exit(exit_status::BySignal(signal));
}

}  // namespace

void RemoveTemporariesOnStopSignals(const char* program) {
  programName = program;
  struct sigaction action{};
  action.sa_handler = RemoveAndEnd;
  sigfillset(&action.sa_mask);  // one signal at a time
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int RegisterTemporary(const std::string& path) {
  // The terminating zero needs a byte too, so 4095 characters is the longest path taken.
  if (path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    // Set only after the copy, so the handler cannot unlink a half-written path.
    slots[i].state = kReady;
    return i;
  }
  return -1;
}

void UnregisterTemporary(int slot) {
  // The -1 of a failed registration is ignored, so it can be passed back unchecked.
  if (slot >= 0 && slot < kSlots) slots[slot].state = kFree;
}

}  // namespace guess
