// An output file that a long run writes as it goes (the window's event log and recording), claimed
// before the run starts: opened and locked without touching what it holds, so that a path that
// cannot be written, or a file another run is writing, is told at once; emptied only when the run
// begins; removed again when the run never began and the file was made for it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace guess {

class ClaimedFile {
 public:
  enum class Claim { Ok, InUse, CannotOpen };

  ClaimedFile() = default;
  ClaimedFile(const ClaimedFile&) = delete;
  ClaimedFile& operator=(const ClaimedFile&) = delete;
  // A file never begun is abandoned.
  ~ClaimedFile() { Abandon(); }

  // Opens `path` for writing, creating it if missing, and locks it (flock) for this run alone. On
  // failure `error` says why: "PATH: cannot open for writing (reason)" or "PATH: in use by another
  // game". A file is only ever removed by the run holding its lock: a claim refused leaves the
  // file to the run that has it.
  Claim Open(const std::string& path, std::string* error);
  // The run begins: empties the file and hands over a stream positioned at its start (nothing if
  // none could be made). Closing the stream ends the lock.
  std::FILE* Begin();
  // The same, handing over the descriptor itself; closing it ends the lock.
  int BeginDescriptor();
  // The run never began: a file that Open made is removed, one that was there is left as it was.
  void Abandon();
  // After Begin: whether the path still leads to the file this run wrote. False, with "PATH: removed
  // while the game wrote it" or "PATH: replaced by another file while the game wrote it" in `error`,
  // when something else took it away (the game's lines are then lost).
  bool StillInPlace(std::string* error) const;

  const std::string& path() const { return path_; }

  // For tests: runs between opening the file and locking it, where another run may come first.
  static void SetBeforeLockForTests(std::function<void()> hook);

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool begun_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Whether the file at `path` (links followed) is locked by a run that claimed it, so that a tool
// writing it would take it from under a game.
bool HeldByAnotherRun(const std::string& path);

}  // namespace guess
