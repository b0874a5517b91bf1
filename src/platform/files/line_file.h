// A log written a line at a time as a run goes (the window's event log), so that a watcher can
// follow it and a run killed midway leaves whole lines. On a full disk it still ends whole, with
// its last line: room for that line is kept ahead of the lines written, and once the disk has no
// more, the lines between are dropped and the last one given goes into that room at the end.
#pragma once

#include <string>
#include <string_view>

namespace guess {

class LineFile {
 public:
  LineFile() = default;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  ~LineFile() { Finish(); }

  // Takes an open descriptor (a regular file, a pipe or a device), written from its start; -1
  // stands for a file that could not be made, which fails at Finish.
  void Start(int fd);
  // Writes `line` and a line break, whole or not at all. False when it was not written (the disk
  // full, or a write failed: error() says why); the run goes on either way.
  bool Write(std::string_view line);
  // Writes the last line given if the disk kept it back, and closes the file. False when any line
  // was lost.
  bool Finish();
  // The errno of the first failure (ENOSPC, EPIPE), 0 if none.
  int error() const { return error_; }

  // The room kept for the last line, in bytes: an exit record is some 40.
  static constexpr long kLastLineRoom = 512;

 private:
  bool WriteWhole(std::string_view text);
  bool Reserve(long bytes);

  int fd_ = -1;
  bool started_ = false;
  bool regular_ = false;
  bool reserving_ = false;  // the file system keeps room on request (fallocate)
  bool full_ = false;       // lines are held back from here on
  long written_ = 0;
  long reservedEnd_ = 0;
  int error_ = 0;
  std::string heldBack_;    // the newest line given since the disk filled
};

}  // namespace guess
