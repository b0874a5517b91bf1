#include "support/test_support.h"

#include <filesystem>

#include "platform/png_writer.h"

namespace guess::testing {

std::string OutputDir(const std::string& sub) {
  std::filesystem::path dir = std::filesystem::path(GUESS_TEST_OUTPUT_DIR) / sub;
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::string KeepPicture(const Framebuffer& framebuffer, const std::string& name) {
  std::string path = (std::filesystem::path(OutputDir("pictures")) / (name + ".png")).string();
  WritePng(path, framebuffer);
  return path;
}

}  // namespace guess::testing
