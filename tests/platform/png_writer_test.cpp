// Screens as PNG files: the screen's own size, its palette and colour numbers, the 4:3 pixel
// shape, and a failed write that leaves nothing behind.
#include "platform/files/png_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace guess {
namespace {

// Seven shares no factor with 4 or 16, so a row runs through every colour and neighbours across
// always differ: in mode 7 it starts 0, 7, 14, 5. Pixels lie packed at the frame's own width, with
// no gap between rows.
Framebuffer Screen(int mode, int width, int height) {
  Framebuffer frame;
  frame.mode = mode;
  frame.width = width;
  frame.height = height;
  frame.colours = mode == 1 ? 4 : 16;
  frame.palette = StartingPalette(frame.colours);
  const int colours = mode == 1 ? 4 : 16;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) frame.pixels[std::size_t(y * width + x)] = std::uint8_t((x * 7 + y * 3) % colours);
  return frame;
}

TEST(PngWriter, ThePaletteScreenAtItsOwnSizeAndShape) {
  const struct {
    int mode, width, height, bitDepth, colours;
    PixelShape shape;  // 640 x 350 and 320 x 200 both shown 4:3
  } cases[] = {
      {9, 640, 350, 4, 16, {48, 35}},
      {7, 320, 200, 4, 16, {6, 5}},
      {1, 320, 200, 2, 4, {6, 5}},
      {0, 640, 350, 4, 16, {48, 35}},
      // Rows that end inside a byte.
      {1, 322, 200, 2, 4, {483, 400}},
      {7, 319, 200, 4, 16, {957, 800}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    const Framebuffer frame = Screen(c.mode, c.width, c.height);
    EXPECT_EQ(FourByThreePixelShape(c.width, c.height), c.shape);
    // Cases of the same mode share a file name, so each is read back before the next one replaces
    // it.
    const std::string path = testing::OutputDir("png") + "/mode" + std::to_string(c.mode) + ".png";
    std::string error;
    ASSERT_TRUE(WritePng(path, frame, &error)) << error;
    const auto image = testing::ReadPalettePng(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->bitDepth, c.bitDepth);
    // Stops here on a short palette, since the loop below indexes up to the case's count.
    ASSERT_EQ(image->colours.size(), std::size_t(c.colours));
    for (int i = 0; i < c.colours; ++i) EXPECT_EQ(image->colours[std::size_t(i)], frame.palette[std::size_t(i)]);
    ASSERT_TRUE(image->pixelsPerUnit);
    EXPECT_EQ(image->pixelsPerUnit->first, c.shape.perUnitX);
    EXPECT_EQ(image->pixelsPerUnit->second, c.shape.perUnitY);
    // The shape must make the whole screen 4:3, cross-multiplied to stay exact: for mode 9, 640 x
    // 35 x 3 and 350 x 48 x 4 are both 67200.
    EXPECT_EQ(std::uint64_t(c.width) * c.shape.perUnitY * 3, std::uint64_t(c.height) * c.shape.perUnitX * 4);
    // PNG starts each row on a new byte. 322 pixels at 2 bits take 80.5 bytes and 319 at 4 bits
    // 159.5, so a writer that ran rows together would misplace the second row.
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) wrong += image->At(x, y) != frame.At(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PngWriter, AFailedWriteLeavesNoFile) {
  const std::filesystem::path dir = testing::OutputDir("png-fail");
  // Leftovers of an earlier run, the taken.png directory among them, would upset the count of
  // entries at the end.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path());
  std::string error;
  EXPECT_FALSE(WritePng((dir / "missing" / "x.png").string(), Screen(9, 640, 350), &error));
  EXPECT_NE(error.find("cannot open for writing (No such file or directory)"), std::string::npos) << error;
  // A file that cannot replace what stands at its name leaves that as it was, and no temporary.
  std::filesystem::create_directories(dir / "taken.png");
  EXPECT_FALSE(WritePng((dir / "taken.png").string(), Screen(9, 640, 350), &error));
  EXPECT_NE(error.find("taken.png: cannot open for writing (Is a directory)"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.png"));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++entries;
  // The one entry is the taken.png directory; a temporary left behind would make two.
  EXPECT_EQ(entries, 1);
}

TEST(PngWriter, ASymbolicLinkIsWrittenThrough) {
  const std::filesystem::path dir = testing::OutputDir("png-link");
  // Removes the link itself, not its target; create_symlink throws if the name is still there.
  std::filesystem::remove(dir / "link.png");
  std::filesystem::remove(dir / "real.png");
  std::ofstream(dir / "real.png") << "old";
  std::filesystem::create_symlink("real.png", dir / "link.png");
  ASSERT_TRUE(WritePng((dir / "link.png").string(), Screen(1, 320, 200)));
  // Renaming a finished file over link.png would turn the link into a plain file and leave "old"
  // in real.png.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
  const auto image = testing::ReadPalettePng((dir / "real.png").string());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 320);
}

}  // namespace
}  // namespace guess
