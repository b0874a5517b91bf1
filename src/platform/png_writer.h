// Writes a framebuffer as a PNG of the mode's native size, colours through its palette.
#pragma once

#include <string>

#include "platform/framebuffer.h"

namespace guess {

// Returns false and fills `error` when the file cannot be written.
bool WritePng(const std::string& path, const Framebuffer& framebuffer, std::string* error = nullptr);

}  // namespace guess
