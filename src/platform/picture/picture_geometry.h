// Where the emulated PC's picture goes on a modern screen (4:3 as its monitor showed every mode,
// or square pixels), and how it is scaled: shared by everything that shows the framebuffer (the
// window, and any other view of it).
#pragma once

#include <algorithm>
#include <cstdint>

namespace guess {

// How the picture is brought to the window's size: a whole-number nearest-neighbour upscale then a
// smooth fit (Sharp), the largest whole multiple with black around it (Integer), or one smooth
// scale (Smooth).
enum class Scaling { Sharp, Integer, Smooth };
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

// The largest 4:3 picture that fits the output, centred; the rest is the letterbox.
constexpr Rect FitPicture(int outputWidth, int outputHeight) {
  if (outputWidth <= 0 || outputHeight <= 0) return {};
  int w = outputWidth;
  int h = int(std::int64_t(w) * 3 / 4);
  if (h > outputHeight) {
    h = outputHeight;
    w = int(std::int64_t(h) * 4 / 3);
  }
  return {(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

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

// The picture for a frame of `source` pixels in an output of `output` pixels. `maxTexture` bounds
// the upscaled frame's sides (0: no bound). Integer takes on each axis the largest whole multiple
// within the picture's shape, so a 4:3 picture keeps whole pixels at the price of a shape a little
// off 4:3; an output smaller than the frame itself leaves only a smooth shrink.
constexpr Placement PlacePicture(Size output, Size source, Scaling scaling, Aspect aspect, int maxTexture) {
  if (source.w <= 0 || source.h <= 0) return {};
  const Rect fit = aspect == Aspect::Square ? FitShape(output.w, output.h, source.w, source.h)
                                            : FitShape(output.w, output.h, 4, 3);
  if (fit.w <= 0) return {};
  switch (scaling) {
    case Scaling::Smooth:
      return {fit, {1, 1}, true};
    case Scaling::Integer: {
      int fx = fit.w / source.w;
      int fy = fit.h / source.h;
      if (aspect == Aspect::Square) fx = fy = std::min(fx, fy);
      if (maxTexture > 0) {
        fx = std::min(fx, maxTexture / source.w);
        fy = std::min(fy, maxTexture / source.h);
        if (aspect == Aspect::Square) fx = fy = std::min(fx, fy);
      }
      if (fx < 1 || fy < 1) return {fit, {1, 1}, true};
      const int w = source.w * fx;
      const int h = source.h * fy;
      return {{(output.w - w) / 2, (output.h - h) / 2, w, h}, {fx, fy}, false};
    }
    case Scaling::Sharp:
      break;
  }
  return {fit, UpscaleFactors(source.w, source.h, fit, maxTexture), true};
}

// The window's first size: `scale` x 640 x 480, or with scale 0 the largest of 640 x 480,
// 960 x 720, 1280 x 960, ... (steps of 320 x 240) within 85% of the desktop; never past `limit`
// pixels a side (0: no limit).
constexpr Size InitialWindowSize(int desktopWidth, int desktopHeight, int scale = 0, int limit = 0) {
  std::int64_t w = 0;
  std::int64_t h = 0;
  if (scale > 0) {
    w = std::int64_t(scale) * 640;
    h = std::int64_t(scale) * 480;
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
