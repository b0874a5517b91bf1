/*
 * Turns RGB rows into 4:2:0 planes that the caller owns, two rows at a time. ConvertChangedRows
 * fetches each marked pair through the row source into the two scratch rows, and the pair
 * conversion writes two luma rows and one row of each chroma plane from them. Unmarked pairs keep
 * what the planes already held, so the planes must last from frame to frame and start out filled.
 */
#include "platform/video/yuv420.h"

#include <algorithm>
#include <cstddef>

namespace guess::video {
namespace {

// One pair of output rows to 4:2:0: a luma value a pixel, and each chroma value from the mean of a
// 2 × 2 block. Integer BT.709 coefficients scaled by 256.
void ConvertRowPair(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* lumaTop,
                    std::uint8_t* lumaBottom, std::uint8_t* cb, std::uint8_t* cr) {
  // The weights sum to 220 and the 128 rounds: white gives (56100 + 128) >> 8 = 219, plus 16 is
  // 235, and black gives 16.
  auto luma = [](int r, int g, int b) { return std::uint8_t(((47 * r + 157 * g + 16 * b + 128) >> 8) + 16); };
  for (int x = 0; x < width; x += 2) {
    // At an odd width the last column has no right neighbour and counts twice instead.
    const int right = x + 1 < width ? 3 : 0;
    const std::uint8_t* p = top + 3 * x;
    const std::uint8_t* q = bottom + 3 * x;
    lumaTop[x] = luma(p[0], p[1], p[2]);
    lumaBottom[x] = luma(q[0], q[1], q[2]);
    if (x + 1 < width) {
      lumaTop[x + 1] = luma(p[3], p[4], p[5]);
      lumaBottom[x + 1] = luma(q[3], q[4], q[5]);
    }
    const int r = p[0] + p[right] + q[0] + q[right];
    const int g = p[1] + p[right + 1] + q[1] + q[right + 1];
    const int b = p[2] + p[right + 2] + q[2] + q[right + 2];
    // The shift by 10 divides by the four pixels and the 256 together. The weights sum to 0, so
    // greys give 128; pure blue (b = 1020) gives 112 + 128 = 240.
    cb[x / 2] = std::uint8_t(((-26 * r - 86 * g + 112 * b + 512) >> 10) + 128);
    cr[x / 2] = std::uint8_t(((112 * r - 102 * g - 10 * b + 512) >> 10) + 128);
  }
}

std::uint8_t* Row(const Planes420& planes, int plane, int y) { return planes.data[plane] + std::ptrdiff_t(y) * planes.stride[plane]; }

}  // namespace

void FillBlack(const Planes420& planes, int width, int height) {
  for (int y = 0; y < height; ++y) std::fill_n(Row(planes, 0, y), width, 16);
  for (int plane = 1; plane < 3; ++plane)
    for (int y = 0; y < (height + 1) / 2; ++y) std::fill_n(Row(planes, plane, y), (width + 1) / 2, 128);
}

void ConvertChangedRows(std::span<const std::uint8_t> changed, const FrameWriter::RowSource& rows, const Planes420& planes,
                        int width, int height, std::vector<std::uint8_t>& rowA, std::vector<std::uint8_t>& rowB) {
  auto isChanged = [&](int y) { return std::size_t(y) < changed.size() && changed[std::size_t(y)] != 0; };
  rowA.resize(std::size_t(width) * 3);
  rowB.resize(std::size_t(width) * 3);
  for (int y = 0; y < height; y += 2) {
    // Both rows share their chroma, so one changed row needs the other fetched too.
    if (!isChanged(y) && !isChanged(y + 1)) continue;
    rows(y, rowA);
    rows(y + 1, rowB);
    ConvertRowPair(rowA.data(), rowB.data(), width, Row(planes, 0, y), Row(planes, 0, y + 1), Row(planes, 1, y / 2),
                   Row(planes, 2, y / 2));
  }
}

}  // namespace guess::video
