// Where the emulated PC's 4:3 picture goes on a modern screen, and how far to upscale it sharply:
// shared by everything that shows the framebuffer (the window, and any other view of it).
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

// The window's first size: the largest whole multiple of 640 x 480 within 80% of the desktop,
// and never smaller than one multiple.
constexpr Size InitialWindowSize(int desktopWidth, int desktopHeight) {
  const int k = std::max(1, std::min(desktopWidth * 4 / 5 / 640, desktopHeight * 4 / 5 / 480));
  return {640 * k, 480 * k};
}

}  // namespace guess
