// Writes a framebuffer as a PNG of the mode's native size, colours through its palette.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/framebuffer.h"

namespace guess {

// Returns false and fills `error` when the file cannot be written.
bool WritePng(const std::string& path, const Framebuffer& framebuffer, std::string* error = nullptr);
// The same for any picture given as rows of 8-bit RGB triples.
bool WriteRgbPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
                 std::string* error = nullptr);
// Rows of 8-bit RGBA quadruples, alpha not premultiplied (the icons).
bool WriteRgbaPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba,
                  std::string* error = nullptr);

}  // namespace guess
