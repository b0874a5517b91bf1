// Sharp scaling in two separable passes: each source row is filtered across once, when it changes,
// and an output row is then the blend of two filtered rows. The nearest-neighbour upscale never
// exists as a picture: a position in it is a source pixel divided by the factor.
#include "platform/video/picture_scaler.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace guess::video {
namespace {

// Turns a framebuffer of colour numbers into output rows, either blended RGB or nearest
// standard-palette numbers. Update() must run before Row(): it refits the taps when the source
// size changes, keeps a copy of the source, refreshes the filtered rows and flags the output rows
// that differ from the previous call. Row() changes no state and builds one output row from what
// Update() kept, so it can be called for just the flagged rows. The cursor bar is kept apart from
// the picture and drawn over it last.
constexpr int kWeightOne = 256;

// Channel 0 is bits 16 to 23, 1 is bits 8 to 15 and 2 is the low byte; the cast drops anything
// above.
std::uint8_t Channel(std::uint32_t rgb, int channel) { return std::uint8_t(rgb >> (16 - 8 * channel)); }

}  // namespace

// Nearest entry by squared RGB distance, at most 3 * 255 * 255 = 195075. The strict comparison
// makes the lowest index win a tie.
std::uint8_t StandardColourIndex(std::uint32_t rgb) {
  std::uint8_t best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < kStandardPalette.size(); ++i) {
    int distance = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = int(Channel(rgb, c)) - int(Channel(kStandardPalette[i], c));
      distance += d * d;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = std::uint8_t(i);
    }
  }
  return best;
}

// The picture and the row flags are computed from the clamped members, so width_ and height_ must
// be declared before them in the class.
PictureScaler::PictureScaler(int width, int height, Filter filter)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      filter_(filter),
      picture_(FitPicture(width_, height_)),
      changed_(std::size_t(height_), 1) {}

void PictureScaler::Fit(int sourceWidth, int sourceHeight) {
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  const Factors factors = UpscaleFactors(sourceWidth, sourceHeight, picture_, 0);
  const bool smooth = filter_ == Filter::Smooth;
  columns_ = SampleTaps(sourceWidth, factors.x, picture_.w, smooth);
  rows_ = SampleTaps(sourceHeight, factors.y, picture_.h, smooth);
  source_.assign(std::size_t(std::max(sourceWidth, 0)) * std::size_t(std::max(sourceHeight, 0)), 0);
  sourceChanged_.assign(std::size_t(std::max(sourceHeight, 0)), 1);
  // Three 16-bit values per picture column for each source row; only the smooth filter reads them.
  if (filter_ == Filter::Smooth) blended_.assign(std::size_t(sourceChanged_.size()) * std::size_t(picture_.w) * 3, 0);
}

// Leaves the sums undivided, scaled by 256: with weights from 0 to 256 the largest is 255 * 256 =
// 65280, which still fits 16 bits. Row() removes the scale.
void PictureScaler::Blend(int sourceRow) {
  const std::uint8_t* row = source_.data() + std::size_t(sourceRow) * std::size_t(sourceWidth_);
  std::uint16_t* out = blended_.data() + std::size_t(sourceRow) * std::size_t(picture_.w) * 3;
  for (const SampleTap& tap : columns_) {
    const std::uint32_t a = palette_[row[tap.a] & 15];
    const std::uint32_t b = palette_[row[tap.b] & 15];
    for (int c = 0; c < 3; ++c) {
      *out++ = std::uint16_t(Channel(a, c) * (kWeightOne - tap.weight) + Channel(b, c) * tap.weight);
    }
  }
}

std::optional<Rect> PictureScaler::BarRect(const std::optional<CursorBar>& cursor) const {
  if (!cursor || sourceWidth_ <= 0 || sourceHeight_ <= 0 || picture_.w <= 0) return std::nullopt;
  // The window's arithmetic for the bar over the fitted picture.
  const double scaleX = double(picture_.w) / sourceWidth_;
  const double scaleY = double(picture_.h) / sourceHeight_;
  const Rect& at = cursor->rect;
  Rect bar{picture_.x + int(at.x * scaleX), picture_.y + int(at.y * scaleY), std::max(1, int(at.w * scaleX)),
           std::max(1, int(at.h * scaleY))};
  // The far edges are taken before the origin is clamped, so a bar cut at the left loses width: x
  // -3, w 5 gives right 2, then x 0, w 2.
  const int right = std::min(bar.x + bar.w, width_);
  const int bottom = std::min(bar.y + bar.h, height_);
  bar.x = std::max(bar.x, 0);
  bar.y = std::max(bar.y, 0);
  bar.w = right - bar.x;
  bar.h = bottom - bar.y;
  if (bar.w <= 0 || bar.h <= 0) return std::nullopt;
  return bar;
}

// Needs a bar already clipped by BarRect(), since the rows index changed_ directly.
void PictureScaler::MarkRows(const std::optional<Rect>& bar) {
  if (!bar) return;
  std::fill(changed_.begin() + bar->y, changed_.begin() + bar->y + bar->h, std::uint8_t{1});
}

const std::vector<std::uint8_t>& PictureScaler::Update(const Framebuffer& frame, const std::optional<CursorBar>& cursor) {
  const bool refit = frame.width != sourceWidth_ || frame.height != sourceHeight_;
  if (refit) Fit(frame.width, frame.height);
  // A new palette changes the colours even where the pixels are equal, so every source row counts
  // as changed. A refit must come here too, or the other branch would clear the flags Fit() set.
  if (refit || frame.palette != palette_) {
    palette_ = frame.palette;
    for (std::size_t i = 0; i < indices_.size(); ++i) indices_[i] = StandardColourIndex(palette_[i]);
    std::fill(sourceChanged_.begin(), sourceChanged_.end(), std::uint8_t{1});
  } else {
    std::fill(sourceChanged_.begin(), sourceChanged_.end(), std::uint8_t{0});
  }
  const std::size_t rowBytes = std::size_t(std::max(sourceWidth_, 0));
  // A pixel buffer shorter than the frame's size updates only its whole rows: 320 wide with 32000
  // bytes gives 100. The rest keep their earlier content.
  const std::size_t rowsHeld = rowBytes == 0 ? 0 : std::min(sourceChanged_.size(), frame.pixels.size() / rowBytes);
  for (std::size_t y = 0; y < rowsHeld; ++y) {
    const std::uint8_t* from = frame.pixels.data() + y * rowBytes;
    std::uint8_t* kept = source_.data() + y * rowBytes;
    if (sourceChanged_[y] || std::memcmp(from, kept, rowBytes) != 0) {
      std::memcpy(kept, from, rowBytes);
      sourceChanged_[y] = 1;
    }
  }
  if (filter_ == Filter::Smooth) {
    for (std::size_t y = 0; y < sourceChanged_.size(); ++y)
      if (sourceChanged_[y]) Blend(int(y));
  }

  // The first call flags the margins too; later only the cursor bar can flag a row outside the
  // picture.
  std::fill(changed_.begin(), changed_.end(), std::uint8_t(first_ ? 1 : 0));
  first_ = false;
  for (std::size_t y = 0; y < rows_.size(); ++y) {
    const SampleTap& tap = rows_[y];
    if (sourceChanged_[std::size_t(tap.a)] || sourceChanged_[std::size_t(tap.b)])
      changed_[std::size_t(picture_.y) + y] = 1;
  }
  const std::optional<Rect> bar = BarRect(cursor);
  const std::uint32_t barRgb = cursor ? cursor->rgb : 0;
  // A moved bar dirties both the rows it leaves and those it enters, so bar_ must hold the old
  // place until both are marked.
  if (bar != bar_ || (bar && barRgb != barRgb_)) {
    MarkRows(bar_);
    MarkRows(bar);
  }
  bar_ = bar;
  barRgb_ = barRgb;
  barIndex_ = StandardColourIndex(barRgb);
  return changed_;
}

void PictureScaler::Row(int y, std::span<std::uint8_t> out) const {
  const std::size_t pixel = std::size_t(bytesPerPixel());
  // A short buffer is cleared as far as it goes, and the picture or bar is skipped if its right
  // edge does not fit.
  const std::size_t count = std::min(out.size(), std::size_t(width_) * pixel);
  std::fill(out.begin(), out.begin() + std::ptrdiff_t(count), std::uint8_t{0});
  const int pictureRow = y - picture_.y;
  if (pictureRow >= 0 && std::size_t(pictureRow) < rows_.size() && !columns_.empty() &&
      count >= std::size_t(picture_.x + picture_.w) * pixel) {
    const SampleTap& tap = rows_[std::size_t(pictureRow)];
    std::uint8_t* target = out.data() + std::size_t(picture_.x) * pixel;
    if (filter_ == Filter::Smooth) {
      const std::size_t values = std::size_t(picture_.w) * 3;
      const std::uint16_t* a = blended_.data() + std::size_t(tap.a) * values;
      const std::uint16_t* b = blended_.data() + std::size_t(tap.b) * values;
      const std::uint32_t wa = std::uint32_t(kWeightOne - tap.weight);
      const std::uint32_t wb = std::uint32_t(tap.weight);
      // Both passes scale by 256, hence the shift by 16; 32768 rounds to nearest. Full white gives
      // 65280 * 256 + 32768, which shifts down to 255.
      for (std::size_t i = 0; i < values; ++i) target[i] = std::uint8_t((a[i] * wa + b[i] * wb + 32768) >> 16);
    } else {
      const std::uint8_t* row = source_.data() + std::size_t(tap.a) * std::size_t(sourceWidth_);
      for (std::size_t x = 0; x < columns_.size(); ++x) target[x] = indices_[row[columns_[x].a] & 15];
    }
  }
  if (bar_ && y >= bar_->y && y < bar_->y + bar_->h && count >= std::size_t(bar_->x + bar_->w) * pixel) {
    std::uint8_t* target = out.data() + std::size_t(bar_->x) * pixel;
    for (int x = 0; x < bar_->w; ++x) {
      if (filter_ == Filter::Smooth) {
        for (int c = 0; c < 3; ++c) *target++ = Channel(barRgb_, c);
      } else {
        *target++ = barIndex_;
      }
    }
  }
}

}  // namespace guess::video
