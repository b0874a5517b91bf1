// An output file that a long run writes as it goes (the window's event log and recording), claimed
// before the run starts: opened and locked without touching what it holds, so that a path that
// cannot be written, or a file another run is writing, is told at once; emptied only when the run
// begins; removed again when the run never began and the file was made for it.
#pragma once

#include <cstdio>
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
  // game"; a file made by the attempt is removed again.
  Claim Open(const std::string& path, std::string* error);
  // The run begins: empties the file and hands over a stream positioned at its start (nothing if
  // none could be made). Closing the stream ends the lock.
  std::FILE* Begin();
  // The run never began: a file that Open made is removed, one that was there is left as it was.
  void Abandon();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
};

}  // namespace guess
