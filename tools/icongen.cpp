// Build-time tool: draws the title picture on the emulated PC's mode 9 screen and turns the blue 1
// and the green 0 of it (the top of the guessing range) into the application icon: a small monitor
// with the two digits on its black screen, written as RGBA PNGs of the sizes asked for.
// Usage: icongen SIZE FILE [SIZE FILE ...]
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/files/png_writer.h"
#include "screens/picture.h"
#include "services/display.h"
#include "services/stop.h"

namespace {

// Mode 9's 350 rows fill a 4:3 screen 640 wide, so a row is taller than a pixel is wide; the icon
// keeps the digits' shape as the screen shows them.
constexpr double kRowHeight = 480.0 / 350.0;

// The square of the screen the icon shows, in pixel widths: centred on the 1 (x 283-325, y 52-129)
// and the 0 (x 409-451, y 80-143), with room for the thickened strokes.
constexpr double kCropCentreX = 367.5;
constexpr double kCropCentreY = 98.0 * kRowHeight;
constexpr double kCropSize = 190.0;
// One-pixel lines vanish when shrunk; every lit pixel is drawn as a disc of this radius (in pixel
// widths), which makes the strokes about 2.5 pixels wide in the 48-pixel icon.
constexpr double kStrokeRadius = 6.5;

// The icon in 48ths of its size: the monitor's rounded case and the screen set into it.
constexpr double kCaseInset = 2.0;
constexpr double kCaseRadius = 7.0;
constexpr double kScreenInset = 5.5;
constexpr double kScreenRadius = 3.5;
constexpr std::uint32_t kCaseColour = 0xAAAAAA;     // light grey, as the emulated PC's colour 7
constexpr std::uint32_t kCaseEdgeColour = 0x555555;  // dark grey, so the case holds on light themes
constexpr double kCaseEdge = 1.0;

constexpr int kSupersample = 8;  // per axis, for smooth edges
constexpr int kMinSize = 16;
constexpr int kMaxSize = 1024;

struct Sample {
  std::uint32_t rgb = 0;
  bool opaque = false;
};

bool InsideRoundedSquare(double x, double y, double inset, double radius, double size) {
  const double low = inset + radius;
  const double high = size - inset - radius;
  const double dx = x < low ? low - x : x > high ? x - high : 0.0;
  const double dy = y < low ? low - y : y > high ? y - high : 0.0;
  if (x < inset || x > size - inset || y < inset || y > size - inset) return false;
  return dx * dx + dy * dy <= radius * radius;
}

// The title picture as DrawPicture leaves it on a cleared mode 9 screen.
guess::Framebuffer DrawTitle() {
  guess::HeadlessPlatform platform({});
  guess::Display display(platform);
  display.SetScreenMode(9);
  guess::DrawPicture(display, guess::TitlePicture);
  return display.framebuffer();
}

std::vector<std::uint8_t> RenderIcon(const guess::Framebuffer& screen, int size) {
  const int fine = size * kSupersample;
  const double unit = double(fine) / 48.0;  // one 48th of the icon, in samples
  std::vector<Sample> samples(std::size_t(fine) * std::size_t(fine));
  auto at = [&](int x, int y) -> Sample& { return samples[std::size_t(y) * std::size_t(fine) + std::size_t(x)]; };

  for (int y = 0; y < fine; ++y) {
    for (int x = 0; x < fine; ++x) {
      const double u = (x + 0.5) / unit;
      const double v = (y + 0.5) / unit;
      if (InsideRoundedSquare(u, v, kScreenInset, kScreenRadius, 48.0)) {
        at(x, y) = {0x000000, true};
      } else if (InsideRoundedSquare(u, v, kCaseInset + kCaseEdge, kCaseRadius - kCaseEdge, 48.0)) {
        at(x, y) = {kCaseColour, true};
      } else if (InsideRoundedSquare(u, v, kCaseInset, kCaseRadius, 48.0)) {
        at(x, y) = {kCaseEdgeColour, true};
      }
    }
  }

  // Screen pixels to samples: the crop square fills the icon's screen.
  const double screenSide = (48.0 - 2 * kScreenInset) * unit;
  const double scale = screenSide / kCropSize;
  const double left = kScreenInset * unit - (kCropCentreX - kCropSize / 2) * scale;
  const double top = kScreenInset * unit - (kCropCentreY - kCropSize / 2) * scale;
  const double radius = kStrokeRadius * scale;
  for (int py = 0; py < screen.height; ++py) {
    for (int px = 0; px < screen.width; ++px) {
      const std::uint8_t colour = screen.At(px, py);
      if (colour == 0) continue;
      const double cx = left + (px + 0.5) * scale;
      const double cy = top + (py + 0.5) * kRowHeight * scale;
      const int x0 = std::max(0, int(std::floor(cx - radius)));
      const int x1 = std::min(fine - 1, int(std::ceil(cx + radius)));
      const int y0 = std::max(0, int(std::floor(cy - radius)));
      const int y1 = std::min(fine - 1, int(std::ceil(cy + radius)));
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          const double dx = x + 0.5 - cx;
          const double dy = y + 0.5 - cy;
          if (dx * dx + dy * dy > radius * radius) continue;
          if (!InsideRoundedSquare((x + 0.5) / unit, (y + 0.5) / unit, kScreenInset, kScreenRadius, 48.0)) continue;
          at(x, y).rgb = screen.palette[colour & 15];
        }
      }
    }
  }

  // Each icon pixel is the mean of its samples, colour weighted by coverage.
  std::vector<std::uint8_t> rgba(std::size_t(size) * std::size_t(size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double sum[3] = {0, 0, 0};
      int covered = 0;
      for (int sy = 0; sy < kSupersample; ++sy) {
        for (int sx = 0; sx < kSupersample; ++sx) {
          const Sample& s = at(x * kSupersample + sx, y * kSupersample + sy);
          if (!s.opaque) continue;
          sum[0] += (s.rgb >> 16) & 0xFF;
          sum[1] += (s.rgb >> 8) & 0xFF;
          sum[2] += s.rgb & 0xFF;
          ++covered;
        }
      }
      std::uint8_t* out = &rgba[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4];
      for (int c = 0; c < 3; ++c) out[c] = covered ? std::uint8_t(std::lround(sum[c] / covered)) : 0;
      out[3] = std::uint8_t(std::lround(255.0 * covered / (kSupersample * kSupersample)));
    }
  }
  return rgba;
}

bool ParseSize(std::string_view text, int& size) {
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), size);
  return status == std::errc() && end == text.data() + text.size() && size >= kMinSize && size <= kMaxSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: icongen SIZE FILE [SIZE FILE ...]\n");
    return 2;
  }
  std::vector<std::pair<int, std::string>> icons;
  for (int i = 1; i < argc; i += 2) {
    int size = 0;
    if (!ParseSize(argv[i], size)) {
      std::fprintf(stderr, "icongen: %s: expected a size from %d to %d pixels\n", argv[i], kMinSize, kMaxSize);
      return 2;
    }
    icons.emplace_back(size, argv[i + 1]);
  }
  try {
    const guess::Framebuffer screen = DrawTitle();
    for (const auto& [size, path] : icons) {
      std::string error;
      if (!guess::WriteRgbaPng(path, size, size, RenderIcon(screen, size), &error)) {
        std::fprintf(stderr, "icongen: %s\n", error.c_str());
        return 1;
      }
    }
  } catch (const guess::ProgramStop& stop) {
    std::fprintf(stderr, "icongen: drawing the title picture stopped: %s\n", stop.message.c_str());
    return 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "icongen: %s\n", failure.what());
    return 1;
  }
  return 0;
}
