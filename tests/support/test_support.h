// Helpers the test programs share: a place for output files and a picture of a failing screen.
#pragma once

#include <string>

#include "platform/framebuffer.h"

namespace guess::testing {

// A directory under the build tree for files a test writes (created on demand).
std::string OutputDir(const std::string& sub = "");
// Saves the framebuffer as OutputDir()/name.png, so a failing case leaves its picture behind.
std::string KeepPicture(const Framebuffer& framebuffer, const std::string& name);

}  // namespace guess::testing
