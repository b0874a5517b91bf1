// A file written whole or not at all: it is written under a temporary name in its folder and
// renamed into place once complete, so a failed or interrupted write never leaves a file that
// looks finished. The recorders' PNG, WAV and log files and the window's screenshots use it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace guess {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless Commit() succeeded.
  ~OutputFile();

  // Opens the file the way the kernel does, symbolic links followed by its rules alone, and creates
  // the temporary file beside the file it reached (so a link is kept), with that file's mode and
  // owner. A device or a pipe there (/dev/null, /dev/stdout) is written directly instead. The file
  // stays locked until Commit, as a game locks its log (ClaimedFile). Temporary files of this
  // naming that no run holds any more (a run killed outright) are removed first. False, with
  // "PATH: cannot open for writing (reason)" or "PATH: in use by another game" in `error`, when it
  // cannot.
  bool Open(const std::string& path, std::string* error);
  std::FILE* get() const { return file_; }
  // Whether the file is written in place (a device or a pipe): it may not seek or be cut.
  bool direct() const { return file_ != nullptr && temporary_.empty(); }
  // The temporary file's name (a device's or a pipe's own), for a writer that opens the file by
  // name itself (FFmpeg's muxers); it must not write through get() as well.
  const std::string& temporaryPath() const { return direct() ? target_ : temporary_; }
  // Flushes, closes and renames the file into place. False, with the reason in `error`, when any
  // step failed or a write on the stream had failed; the temporary file is then removed.
  bool Commit(std::string* error);
  // Gives up: closes and removes the temporary file.
  void Discard();
  // A writer's end: commits the file when `error` is still empty, gives it up otherwise; a failed
  // commit leaves its reason in `error`. True when the file is in place.
  bool Close(std::string& error);

  // Whether `name` is a temporary file of this naming for the file `target` (".TARGET.tmp-XXXXXX").
  static bool IsTemporaryName(const std::string& name, const std::string& target);

 private:
  void Release();

  std::string path_;       // what the file is called for the user
  std::string target_;     // where it goes
  std::string temporary_;
  std::FILE* file_ = nullptr;
  int targetFd_ = -1;      // the file being replaced, locked
  bool madeTarget_ = false;  // made through a link to a missing file, so removed if nothing comes
  dev_t targetDevice_ = 0;
  ino_t targetInode_ = 0;
  int slot_ = -1;          // RegisterTemporary's
};

}  // namespace guess
