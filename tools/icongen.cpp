// Build-time tool: the application icon, drawn from the title picture on the emulated PC's mode 9
// screen: a small monitor whose black screen shows the blue 1 and the green 0 of the picture (the
// top of the guessing range), written as square RGBA PNGs and as a scalable SVG.
//
// Usage: icongen SIZE FILE [SIZE FILE ...]
//   SIZE is a width in pixels, 16 to 1024, for a PNG, or "svg" for the scalable icon, e.g.
//   build/icongen 48 guess-game-48.png 512 guess-game-512.png svg guess-game.svg
// The build makes build/icongen and the desktop's icons with it in build/icons/. Exit status 0,
// 1 when a file cannot be written, 2 for a bad argument.
//
// Below 64 pixels the screen shows the 0 alone, fitted to the pixel grid: the dark-blue 1 on black
// no longer reads there. The PNGs are drawn from the pixels the picture leaves on the screen, the
// SVG from the picture's own lines.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/png_writer.h"
#include "platform/headless/headless_platform.h"
#include "screens/picture.h"
#include "services/display.h"
#include "services/stop.h"

namespace {

// Mode 9's 350 rows fill a 4:3 screen 640 wide, so a row is taller than a pixel is wide; the icon
// keeps the digits' shape as the screen shows them.
constexpr double kRowHeight = 480.0 / 350.0;

// The square of the screen the large icons show, in pixel widths (rows scaled by kRowHeight): the 1
// (x 283-325, y 52-129) and the 0 (x 409-451, y 80-143), with room for the strokes. A lit pixel is
// drawn as a disc of kStrokePer48 icon pixels per 48 (one-pixel lines vanish when shrunk).
constexpr double kCropCentreX = 367.5;
constexpr double kCropCentreY = 98.0 * kRowHeight;
constexpr double kCropSide = 190.0;
constexpr double kStrokePer48 = 1.27;
constexpr int kBothDigitsFrom = 64;
// The small icons show the 0 alone: the centres of its strokes (columns 409 and 451, rows 80 and
// 143) a whole number of pixels apart, the strokes whole pixels wide, so they stay sharp.
constexpr double kZeroLeft = 409.5;
constexpr double kZeroRight = 451.5;
constexpr double kZeroTop = 80.5;
constexpr double kZeroBottom = 143.5;
constexpr double kZeroWidthOfScreen = 0.4;

// The monitor, in icon pixels: its rounded case with a dark edge (so it holds on light themes) and
// the black screen set into it. Whole pixels, so the small icons keep sharp edges.
struct Geometry {
  double size;
  double caseInset;
  double caseRadius;
  double edge;
  double screenInset;
  double screenRadius;
};
constexpr std::uint32_t kCaseColour = 0xAAAAAA;      // light grey, the emulated PC's colour 7
constexpr std::uint32_t kCaseEdgeColour = 0x555555;  // dark grey, its colour 8

Geometry GeometryFor(int size) {
  const double unit = size / 48.0;
  Geometry g{};
  g.size = size;
  g.caseInset = std::round(2.0 * unit);
  g.edge = std::max(1.0, std::round(1.0 * unit));
  g.screenInset = g.caseInset + g.edge + std::max(1.0, std::round(2.5 * unit));
  g.caseRadius = 7.0 * unit;
  g.screenRadius = 3.5 * unit;
  return g;
}

constexpr int kSupersample = 8;  // per axis, for smooth edges
constexpr int kMinSize = 16;
constexpr int kMaxSize = 1024;
constexpr int kSvgSize = 256;  // the SVG's own units: the 256-pixel icon's geometry

bool InsideRoundedSquare(double x, double y, double inset, double radius, double size) {
  if (x < inset || x > size - inset || y < inset || y > size - inset) return false;
  const double low = inset + radius;
  const double high = size - inset - radius;
  const double dx = x < low ? low - x : x > high ? x - high : 0.0;
  const double dy = y < low ? low - y : y > high ? y - high : 0.0;
  return dx * dx + dy * dy <= radius * radius;
}

// Where the centre of a screen pixel lands in the icon: left + (x + 0.5) * scaleX, and the same
// downwards; and the radius of the disc drawn there, in icon pixels.
struct Placement {
  double scaleX;
  double scaleY;
  double left;
  double top;
  double strokeRadius;
};

Placement Place(const Geometry& g) {
  const double side = g.size - 2 * g.screenInset;
  Placement p{};
  if (g.size >= kBothDigitsFrom) {
    p.scaleX = side / kCropSide;
    p.scaleY = p.scaleX * kRowHeight;
    p.left = g.screenInset - (kCropCentreX - kCropSide / 2) * p.scaleX;
    p.top = g.screenInset - (kCropCentreY - kCropSide / 2) * p.scaleX;
    p.strokeRadius = kStrokePer48 * g.size / 48.0;
    return p;
  }
  const double stroke = std::max(1.0, std::round(g.size / 16.0));
  const double spanX = std::round(side * kZeroWidthOfScreen);
  const double spanY = std::round(spanX * (kZeroBottom - kZeroTop) * kRowHeight / (kZeroRight - kZeroLeft));
  // An odd stroke is centred on a pixel's centre, an even one on the edge between two.
  const double snap = std::fmod(stroke, 2.0) == 1.0 ? 0.5 : 0.0;
  const double x0 = std::floor(g.screenInset + (side - spanX) / 2) + snap;
  const double y0 = std::floor(g.screenInset + (side - spanY) / 2) + snap;
  p.scaleX = spanX / (kZeroRight - kZeroLeft);
  p.scaleY = spanY / (kZeroBottom - kZeroTop);
  p.left = x0 - kZeroLeft * p.scaleX;
  p.top = y0 - kZeroTop * p.scaleY;
  p.strokeRadius = stroke / 2;
  return p;
}

// The title picture as DrawPicture leaves it on a cleared mode 9 screen.
guess::Framebuffer DrawTitle() {
  guess::HeadlessPlatform platform({});
  guess::Display display(platform);
  display.SetScreenMode(9);
  guess::DrawPicture(display, guess::TitlePicture);
  return display.framebuffer();
}

struct Sample {
  std::uint32_t rgb = 0;
  bool opaque = false;
};

std::vector<std::uint8_t> RenderPng(const guess::Framebuffer& screen, int size) {
  const Geometry g = GeometryFor(size);
  const int fine = size * kSupersample;
  const double unit = double(kSupersample);  // samples per icon pixel
  std::vector<Sample> samples(std::size_t(fine) * std::size_t(fine));
  auto at = [&](int x, int y) -> Sample& { return samples[std::size_t(y) * std::size_t(fine) + std::size_t(x)]; };
  auto inScreen = [&](double u, double v) {
    return InsideRoundedSquare(u, v, g.screenInset, g.screenRadius, g.size);
  };

  for (int y = 0; y < fine; ++y) {
    for (int x = 0; x < fine; ++x) {
      const double u = (x + 0.5) / unit;
      const double v = (y + 0.5) / unit;
      if (inScreen(u, v)) {
        at(x, y) = {0x000000, true};
      } else if (InsideRoundedSquare(u, v, g.caseInset + g.edge, g.caseRadius - g.edge, g.size)) {
        at(x, y) = {kCaseColour, true};
      } else if (InsideRoundedSquare(u, v, g.caseInset, g.caseRadius, g.size)) {
        at(x, y) = {kCaseEdgeColour, true};
      }
    }
  }

  // Each lit screen pixel becomes a disc, clipped to the icon's screen.
  const Placement p = Place(g);
  const double radius = p.strokeRadius * unit;
  for (int py = 0; py < screen.height; ++py) {
    for (int px = 0; px < screen.width; ++px) {
      const std::uint8_t colour = screen.At(px, py);
      if (colour == 0) continue;
      const double cx = (p.left + (px + 0.5) * p.scaleX) * unit;
      const double cy = (p.top + (py + 0.5) * p.scaleY) * unit;
      const int x0 = std::max(0, int(std::floor(cx - radius)));
      const int x1 = std::min(fine - 1, int(std::ceil(cx + radius)));
      const int y0 = std::max(0, int(std::floor(cy - radius)));
      const int y1 = std::min(fine - 1, int(std::ceil(cy + radius)));
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          const double dx = x + 0.5 - cx;
          const double dy = y + 0.5 - cy;
          if (dx * dx + dy * dy > radius * radius) continue;
          if (!inScreen((x + 0.5) / unit, (y + 0.5) / unit)) continue;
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

std::string Hex(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", unsigned(rgb & 0xFFFFFFu));
  return text;
}

std::string RoundedSquare(double inset, double radius, double size, std::string_view fill) {
  std::ostringstream out;
  out << "<rect x=\"" << inset << "\" y=\"" << inset << "\" width=\"" << size - 2 * inset << "\" height=\""
      << size - 2 * inset << "\" rx=\"" << radius << "\" fill=\"" << fill << "\"/>";
  return out.str();
}

// The same monitor in vector form, with the picture's lines that reach the crop as polylines whose
// round ends and joins match the discs of the PNGs, clipped to the screen.
std::string RenderSvg(const guess::Framebuffer& screen) {
  const Geometry g = GeometryFor(kSvgSize);
  const Placement p = Place(g);
  std::ostringstream out;
  out.precision(6);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kSvgSize << "\" height=\"" << kSvgSize
      << "\" viewBox=\"0 0 " << kSvgSize << ' ' << kSvgSize << "\">\n"
      << "<defs><clipPath id=\"screen\">" << RoundedSquare(g.screenInset, g.screenRadius, g.size, "#000000")
      << "</clipPath></defs>\n"
      << RoundedSquare(g.caseInset, g.caseRadius, g.size, Hex(kCaseEdgeColour)) << '\n'
      << RoundedSquare(g.caseInset + g.edge, g.caseRadius - g.edge, g.size, Hex(kCaseColour)) << '\n'
      << RoundedSquare(g.screenInset, g.screenRadius, g.size, "#000000") << '\n'
      << "<g clip-path=\"url(#screen)\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
      << "stroke-width=\"" << 2 * p.strokeRadius << "\">\n";
  const double low = kCropCentreX - kCropSide / 2;
  const double high = kCropCentreX + kCropSide / 2;
  const double top = kCropCentreY - kCropSide / 2;
  const double bottom = kCropCentreY + kCropSide / 2;
  for (const guess::PictureRow& row : guess::TitlePicture) {
    if (row.kind != guess::RowKind::Polyline) continue;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const guess::PicturePoint& point : row.points) {
      minX = std::min(minX, double(point.x));
      maxX = std::max(maxX, double(point.x));
      minY = std::min(minY, (point.y + 0.5) * kRowHeight);
      maxY = std::max(maxY, (point.y + 0.5) * kRowHeight);
    }
    if (maxX < low || minX > high || maxY < top || minY > bottom) continue;
    out << "<polyline stroke=\"" << Hex(screen.palette[row.colour & 15]) << "\" points=\"";
    for (std::size_t i = 0; i < row.points.size(); ++i) {
      const guess::PicturePoint& point = row.points[i];
      out << (i ? " " : "") << p.left + (point.x + 0.5) * p.scaleX << ',' << p.top + (point.y + 0.5) * p.scaleY;
    }
    out << "\"/>\n";
  }
  out << "</g>\n</svg>\n";
  return out.str();
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    *error = path + ": cannot be written";
    return false;
  }
  return true;
}

bool ParseSize(std::string_view text, int& size) {
  if (text == "svg") {
    size = 0;
    return true;
  }
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), size);
  return status == std::errc() && end == text.data() + text.size() && size >= kMinSize && size <= kMaxSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: icongen SIZE FILE [SIZE FILE ...]   (SIZE: %d to %d pixels, or svg)\n", kMinSize,
                 kMaxSize);
    return 2;
  }
  std::vector<std::pair<int, std::string>> icons;
  for (int i = 1; i < argc; i += 2) {
    int size = 0;
    if (!ParseSize(argv[i], size)) {
      std::fprintf(stderr, "icongen: %s: expected a size from %d to %d pixels, or svg\n", argv[i], kMinSize, kMaxSize);
      return 2;
    }
    icons.emplace_back(size, argv[i + 1]);
  }
  try {
    const guess::Framebuffer screen = DrawTitle();
    for (const auto& [size, path] : icons) {
      std::string error;
      const bool written = size == 0 ? WriteText(path, RenderSvg(screen), &error)
                                     : guess::WriteRgbaPng(path, size, size, RenderPng(screen, size), &error);
      if (!written) {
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
