// The window backend's arithmetic, kept free of SDL so it can be tested on its own: the monotonic
// time base, where the 4:3 picture goes in a window, how far to upscale sharply, and typed text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/tone_synth.h"

namespace guess::sdl {

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Fine ticks that have fully passed `nanos` after start-up (never rounds up, so Now() is monotonic).
constexpr Tick TicksAtNanos(std::int64_t nanos) {
  const std::int64_t seconds = nanos / kNanosPerSecond;
  const std::int64_t rest = nanos % kNanosPerSecond;
  const std::int64_t pitCounts = seconds * kPitFrequency + rest * kPitFrequency / kNanosPerSecond;
  return pitCounts / kPitCountsPerFineTick;
}

// The first nanosecond at which fine tick `tick` has begun: TicksAtNanos(NanosAtTick(t)) == t.
constexpr std::int64_t NanosAtTick(Tick tick) {
  const std::int64_t pitCounts = tick * kPitCountsPerFineTick;
  const std::int64_t seconds = pitCounts / kPitFrequency;
  const std::int64_t rest = pitCounts % kPitFrequency;
  return seconds * kNanosPerSecond + (rest * kNanosPerSecond + kPitFrequency - 1) / kPitFrequency;
}

// Audio samples that have fully passed `nanos` after start-up.
constexpr std::int64_t SamplesAtNanos(std::int64_t nanos) {
  return nanos / kNanosPerSecond * kSampleRate + nanos % kNanosPerSecond * kSampleRate / kNanosPerSecond;
}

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

// The characters of typed UTF-8 text that the PC keyboard could deliver: printable Latin-1.
// Other characters and broken sequences are left out.
inline std::vector<unsigned char> PrintableLatin1(std::string_view utf8) {
  std::vector<unsigned char> out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > utf8.size()) {
      ++i;
      continue;
    }
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3Fu);
    }
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || code < kShortest[length]) {  // overlong forms are broken too
      ++i;
      continue;
    }
    i += length;
    if ((code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF)) out.push_back(static_cast<unsigned char>(code));
  }
  return out;
}

}  // namespace guess::sdl
