// Which file a path leads to, by identity rather than spelling, so that two options naming one
// file ("x" and "./x", a symbolic or hard link to it) are seen to do so before anything is written.
#pragma once

#include <string>

namespace guess {

// A key that two paths share exactly when they lead to the same file: the device and inode of a
// file that exists (links followed); for one not yet there, the key of the nearest folder that
// exists and the names below it.
std::string FileIdentity(const std::string& path);
// The key of the folder the file is or would be in.
std::string FolderIdentity(const std::string& path);
// The file's own name once links are followed ("run.jsonl" for a link to shots/run.jsonl).
std::string ResolvedName(const std::string& path);
// Whether the path leads to a device or a pipe (/dev/null, a terminal), which is written as it is
// and which any number of outputs may share.
bool IsDeviceOrPipe(const std::string& path);

}  // namespace guess
