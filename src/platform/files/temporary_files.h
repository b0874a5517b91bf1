// The temporary files a program has open, removed when a stopping signal ends it, so that an
// interrupted run leaves nothing behind. OutputFile registers its own.
#pragma once

#include <string>

namespace guess {

// Makes SIGINT, SIGTERM and SIGHUP remove the registered temporary files, say "PROGRAM: stopped by
// SIGNAME" on standard error and end the program with status 128 + the signal's number. For a
// program that does not take those signals in a thread of its own (StopSignals).
void RemoveTemporariesOnStopSignals(const char* program);

// A slot for `path` (-1 when all are taken: the file is then only removed by a later run).
int RegisterTemporary(const std::string& path);
void UnregisterTemporary(int slot);

}  // namespace guess
