// Where the emulated PC's picture goes on a modern screen (4:3 as its monitor showed every mode,
// or square pixels), and how it is scaled: shared by everything that shows the framebuffer (the
// window, and any other view of it).
#pragma once

#include <algorithm>
#include <cstdint>

namespace guess {

// How the picture is brought to the window's size: a whole-number nearest-neighbour upscale then a
// smooth fit (Sharp); rows a whole number of pixels high with the width fitted to the shape the
// sharp way (Integer); whole pixels both ways, black around them (Pixel); or one smooth scale
// (Smooth).
enum class Scaling { Sharp, Integer, Pixel, Smooth };
// The picture's shape: 4:3 as a monitor showed every mode, or square pixels (640 x 350 shown 640
// wide and 350 high).
enum class Aspect { FourByThree, Square };

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Factors {
  int x = 1;
  int y = 1;
  friend bool operator==(const Factors&, const Factors&) = default;
};

// Whole-number factors for the nearest-neighbour stage: just enough that the smooth stage only
// shrinks (by less than half), so every source row stays as crisp as its neighbours. Limited to
// what fits in a texture of `maxTexture` pixels a side (0: no limit).
constexpr Factors UpscaleFactors(int sourceWidth, int sourceHeight, Rect picture, int maxTexture) {
  auto factor = [maxTexture](int source, int target) {
    if (source <= 0) return 1;
    int f = std::max(1, (target + source - 1) / source);
    if (maxTexture > 0) f = std::min(f, std::max(1, maxTexture / source));
    return f;
  };
  return {factor(sourceWidth, picture.w), factor(sourceHeight, picture.h)};
}

struct Size {
  int w = 0;
  int h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The largest rectangle of the shape shapeW : shapeH that fits the output, centred.
constexpr Rect FitShape(int outputWidth, int outputHeight, int shapeW, int shapeH) {
  if (outputWidth <= 0 || outputHeight <= 0 || shapeW <= 0 || shapeH <= 0) return {};
  int w = outputWidth;
  int h = int(std::int64_t(w) * shapeH / shapeW);
  if (h > outputHeight) {
    h = outputHeight;
    w = int(std::int64_t(h) * shapeW / shapeH);
  }
  return {(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

// Where a frame goes in the output and how: the frame is upscaled by whole `factors`
// (nearest-neighbour), then brought to `picture` by one copy, smoothed when `smooth`.
struct Placement {
  Rect picture;
  Factors factors;
  bool smooth = true;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// The shape Pixel scaling comes nearest: 4:3 within these fractions (documented in --help): always,
// and once the output holds 1280 x 1050 (mode 9 twice across and three times down).
inline constexpr double kPixelShapeMost = 0.38;
inline constexpr double kPixelShapeFromLarge = 0.10;
inline constexpr Size kPixelShapeLarge{1280, 1050};

// The picture for a frame of `source` pixels in an output of `output` pixels. `maxTexture` bounds
// the upscaled frame's sides (0: no bound). Integer keeps 4:3 (or the frame's shape, for square
// pixels) with the largest whole number of output rows a frame row that fits, its width fitted the
// sharp way; Pixel takes the pair of whole factors nearest the shape that fits (one factor, for
// square pixels); an output smaller than the frame itself leaves only a smooth shrink.
constexpr Placement PlacePicture(Size output, Size source, Scaling scaling, Aspect aspect, int maxTexture) {
  if (source.w <= 0 || source.h <= 0) return {};
  const Rect fit = aspect == Aspect::Square ? FitShape(output.w, output.h, source.w, source.h)
                                            : FitShape(output.w, output.h, 4, 3);
  if (fit.w <= 0) return {};
  const int most = maxTexture > 0 ? maxTexture : 1 << 30;
  const int mostX = std::min(output.w, most) / source.w;
  const int mostY = std::min(output.h, most) / source.h;
  auto centred = [output](int w, int h) { return Rect{(output.w - w) / 2, (output.h - h) / 2, w, h}; };
  switch (scaling) {
    case Scaling::Smooth:
      return {fit, {1, 1}, true};
    case Scaling::Integer:
    case Scaling::Pixel:
      if (aspect == Aspect::Square) {
        const int f = std::min(mostX, mostY);
        if (f < 1) break;
        return {centred(source.w * f, source.h * f), {f, f}, false};
      }
      if (scaling == Scaling::Integer) {
        for (int fy = mostY; fy >= 1; --fy) {
          const int h = source.h * fy;
          const int w = int((std::int64_t(h) * 4 + 1) / 3);
          if (w > output.w) continue;
          const Rect picture = centred(w, h);
          return {picture, {UpscaleFactors(source.w, source.h, picture, maxTexture).x, fy}, true};
        }
      } else {
        // Nearest by the ratio of the shapes, either way; a tie goes to the larger picture.
        double best = 0;
        Factors chosen{0, 0};
        for (int fx = 1; fx <= mostX; ++fx) {
          for (int fy = 1; fy <= mostY; ++fy) {
            const double shape = double(source.w) * fx * 3 / (double(source.h) * fy * 4);
            const double off = shape >= 1 ? shape : 1 / shape;
            if (chosen.x == 0 || off < best - 1e-12 || (off < best + 1e-12 && fx * fy > chosen.x * chosen.y)) {
              best = off;
              chosen = {fx, fy};
            }
          }
        }
        if (chosen.x > 0) return {centred(source.w * chosen.x, source.h * chosen.y), chosen, false};
      }
      break;
    case Scaling::Sharp:
      return {fit, UpscaleFactors(source.w, source.h, fit, maxTexture), true};
  }
  return {fit, {1, 1}, true};
}

// The window's first size: `scale` x 640 x 480, or with scale 0 the largest of 640 x 480,
// 960 x 720, 1280 x 960, ... (steps of 320 x 240) within 85% of the desktop; a scale whose window
// would not fit a known desktop comes down to the largest that does (1 at the least); never past
// `limit` pixels a side (0: no limit).
constexpr Size InitialWindowSize(int desktopWidth, int desktopHeight, int scale = 0, int limit = 0) {
  std::int64_t w = 0;
  std::int64_t h = 0;
  if (scale > 0) {
    std::int64_t fits = scale;
    if (desktopWidth > 0 && desktopHeight > 0)
      fits = std::min<std::int64_t>(scale, std::min(desktopWidth / 640, desktopHeight / 480));
    w = std::max<std::int64_t>(fits, 1) * 640;
    h = std::max<std::int64_t>(fits, 1) * 480;
  } else {
    const std::int64_t steps = std::min(std::int64_t(std::max(desktopWidth, 0)) * 17 / 20 / 320,
                                        std::int64_t(std::max(desktopHeight, 0)) * 17 / 20 / 240);
    w = 320 * std::max<std::int64_t>(steps, 2);
    h = 240 * std::max<std::int64_t>(steps, 2);
  }
  const std::int64_t most = limit > 0 ? limit : std::int64_t(1) << 30;
  return {int(std::min(w, most)), int(std::min(h, most))};
}

}  // namespace guess
