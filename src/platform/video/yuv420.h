// Pictures as the video encoders take them: 4:2:0, BT.709 in limited range, converted from the
// RGB rows the recorder hands over.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/video/frame_writer.h"

namespace guess::video {

struct Planes420 {
  std::array<std::uint8_t*, 3> data{};  // Y, Cb, Cr
  std::array<int, 3> stride{};
};

// Fills a picture `width` × `height` with black.
void FillBlack(const Planes420& planes, int width, int height);

// Converts into `planes` each pair of rows of which `changed` marks either (a `changed` shorter than
// the picture marks none past its end); `rowA` and `rowB` are room for two RGB rows.
void ConvertChangedRows(std::span<const std::uint8_t> changed, const FrameWriter::RowSource& rows, const Planes420& planes,
                        int width, int height, std::vector<std::uint8_t>& rowA, std::vector<std::uint8_t>& rowB);

}  // namespace guess::video
