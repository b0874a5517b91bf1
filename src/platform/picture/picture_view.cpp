// Sharp scaling in software in two separable passes: each frame row is filtered across once, when it
// changes, and an output row is then the blend of two filtered rows, with the weights of the GPU's
// linear sampling of the frame upscaled by whole factors. The upscaled frame never exists: a position
// in it is a frame pixel divided by the factor.
#include "platform/picture/picture_view.h"

#include <algorithm>
#include <cstring>

namespace guess {
namespace {

// Look is the entry point: it compares the frame with what the last look stored, rebuilds the
// placement and sampling taps when sizes or placement change, and records which frame rows and
// output rows differ. Unless blending is deferred, it then filters the changed rows into blended_
// through BlendRows; otherwise the caller does so before making rows. The MakeRow calls change no
// state: they combine blended_, or the frame's own pixels when it is empty, with the taps and the
// cursor bar. MakeShotPicture runs the same path once on a view of its own.
constexpr int kWeightOne = 256;

// Channel 0 is red, 1 green, 2 blue; the cast drops the bits above. Channel 1 of 0x123456 shifts
// to 0x1234 and leaves 0x34.
std::uint8_t Channel(std::uint32_t rgb, int channel) { return std::uint8_t(rgb >> (16 - 8 * channel)); }

// Counts complete rows only: a 320 x 200 frame with 63,999 pixels gives 199, which Look then finds
// unequal to the height. The width test avoids dividing by zero.
int RowsHeld(const Framebuffer& frame) {
  const std::size_t width = std::size_t(std::max(frame.width, 0));
  return std::min({frame.height, kMaxHeight, width > 0 ? int(frame.pixels.size() / width) : 0});
}

}  // namespace

Placement PictureView::PlaceOn(Size output) const { return PlaceOn(output, source_); }

// The `nearest` option plays no part here, so a placement can say smooth while Look turns smooth_
// off.
Placement PictureView::PlaceOn(Size output, Size source) const {
  return PlacePicture(output, source, options_.scaling, options_.aspect, options_.maxTexture);
}

// With a 640 x 350 frame on a 1280 x 960 picture, a bar 8 x 2 at row 12 becomes 16 x 5, starting
// 32 rows below the picture's top. The far edges are measured from the unclamped corner, so a bar
// partly outside is cut rather than shifted, and one wholly outside gives nothing.
std::optional<Rect> BarOnPicture(const Rect& picture, Size source, const Rect& frameBar) {
  if (source.w <= 0 || source.h <= 0 || picture.w <= 0) return std::nullopt;
  const double scaleX = double(picture.w) / source.w;
  const double scaleY = double(picture.h) / source.h;
  const int x = picture.x + int(frameBar.x * scaleX);
  const int y = picture.y + int(frameBar.y * scaleY);
  const int left = std::max(x, picture.x);
  const int top = std::max(y, picture.y);
  const int right = std::min(x + std::max(1, int(frameBar.w * scaleX)), picture.x + picture.w);
  const int bottom = std::min(y + std::max(1, int(frameBar.h * scaleY)), picture.y + picture.h);
  if (right <= left || bottom <= top) return std::nullopt;
  return Rect{left, top, right - left, bottom - top};
}

void PictureView::Look(const Framebuffer& frame, Size output, const std::optional<CursorBar>& cursor) {
  // A frame whose buffer does not hold its rows shows nothing rather than be read past its end.
  const Size source = frame.width > 0 && RowsHeld(frame) == frame.height ? Size{frame.width, frame.height} : Size{};
  // A version lower than the last one seen cannot be compared with the stored one, so such a frame
  // counts as new even at the same address.
  const bool sameFrame = looked_ && &frame == frame_ && source == source_ && frame.mode == mode_ &&
                         frame.palette == palette_ && frame.version >= version_;
  const Placement placement = PlaceOn(output, source);
  placedAfresh_ = !looked_ || output != output_ || source != source_ || placement != placement_;
  if (placedAfresh_) {
    output_ = output;
    source_ = source;
    placement_ = placement;
    smooth_ = placement.smooth && !options_.nearest;
    columns_ = SampleTaps(source.w, placement.factors.x, placement.picture.w, smooth_);
    rows_ = SampleTaps(source.h, placement.factors.y, placement.picture.h, smooth_);
    // Assigning zeroes every filtered row, which is why BlendRows refilters all of them after a
    // new placement, even those whose frame rows did not change.
    if (options_.software && smooth_)
      blended_.assign(std::size_t(source.h) * std::size_t(std::max(placement.picture.w, 0)) * 3, 0);
    else
      blended_.clear();
  }
  // Row versions are compared with the version of the previous look, so this must come before
  // version_ is updated below.
  if (sameFrame) {
    frameRows_.reset();
    for (int y = 0; y < source.h; ++y)
      if (frame.rowVersions[std::size_t(y)] > version_) frameRows_.set(std::size_t(y));
  } else {
    frameRows_ = AllRows();
  }
  frame_ = &frame;
  version_ = frame.version;
  mode_ = frame.mode;
  palette_ = frame.palette;
  looked_ = true;
  // Blend reads frame_, palette_ and the taps, so all of them must be stored by now.
  if (!options_.deferBlend) BlendRows(0, source.h);

  outputRows_.assign(std::size_t(std::max(output.h, 0)), placedAfresh_ ? 1 : 0);
  const Rect& picture = placement_.picture;
  if (!placedAfresh_) {
    // An output row depends on frame row b only when b has weight; without that test, rows that
    // look the same would be marked too. Letterbox rows have no tap and stay unmarked.
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      const SampleTap& tap = rows_[row];
      if (frameRows_[std::size_t(tap.a)] || (tap.weight != 0 && frameRows_[std::size_t(tap.b)]))
        outputRows_[std::size_t(picture.y) + row] = 1;
    }
  }
  const std::optional<Rect> bar = cursor ? BarOnPicture(picture, source, cursor->rect) : std::nullopt;
  const CursorBar colour = cursor ? *cursor : CursorBar{};
  // The old bar's rows must be redrawn to uncover the picture, and the new bar's to show it. A
  // change of colour alone marks them as well.
  if (bar != bar_ || (bar && (colour.rgb != barColour_.rgb || colour.colour != barColour_.colour))) {
    MarkBar(bar_);
    MarkBar(bar);
  }
  bar_ = bar;
  barColour_ = colour;
}

// Any range is cut to the frame's rows, and each call writes only its own rows of blended_, so
// separate ranges do not touch the same values.
void PictureView::BlendRows(int first, int end) {
  if (blended_.empty()) return;
  for (int y = std::max(first, 0); y < std::min(end, source_.h); ++y)
    if (placedAfresh_ || frameRows_[std::size_t(y)]) Blend(y);
}

// The old bar may come from a taller output, so its rows are clamped to the present one: rows 700
// to 705 on an output now 480 high mark nothing.
void PictureView::MarkBar(const std::optional<Rect>& bar) {
  if (!bar) return;
  const int top = std::clamp(bar->y, 0, int(outputRows_.size()));
  const int bottom = std::clamp(bar->y + bar->h, top, int(outputRows_.size()));
  std::fill(outputRows_.begin() + top, outputRows_.begin() + bottom, std::uint8_t{1});
}

void PictureView::Blend(int frameRow) {
  const std::uint8_t* row = frame_->pixels.data() + std::size_t(frameRow) * std::size_t(source_.w);
  std::uint16_t* out = blended_.data() + std::size_t(frameRow) * std::size_t(placement_.picture.w) * 3;
  for (const SampleTap& tap : columns_) {
    const std::uint32_t a = palette_[row[tap.a] & 15];
    const std::uint32_t b = palette_[row[tap.b] & 15];
    // The two weights add up to 256, so the largest value is 255 x 256 = 65,280, which fits 16
    // bits. The division is left to MakeRow, which rounds once for both passes.
    for (int c = 0; c < 3; ++c)
      *out++ = std::uint16_t(Channel(a, c) * (kWeightOne - tap.weight) + Channel(b, c) * tap.weight);
  }
}

// `put(at, rgb)` writes one pixel; the row is `count` pixels from `out`.
template <typename Pixel, typename Put>
void PictureView::MakeRow(int y, Pixel* out, std::size_t count, Put put) const {
  const std::size_t width = std::min(count, std::size_t(std::max(output_.w, 0)));
  // Everything starts black, so the letterbox needs no step of its own, and a picture or bar that
  // does not fit in `out` is left out whole.
  for (std::size_t x = 0; x < width; ++x) put(out + x, 0u);
  if (!frame_ || y < 0 || y >= output_.h) return;
  const Rect& picture = placement_.picture;
  const int pictureRow = y - picture.y;
  if (pictureRow >= 0 && pictureRow < picture.h && std::size_t(picture.x + picture.w) <= width) {
    const SampleTap& tap = rows_[std::size_t(pictureRow)];
    Pixel* target = out + picture.x;
    if (!blended_.empty()) {
      const std::size_t values = std::size_t(picture.w) * 3;
      const std::uint16_t* a = blended_.data() + std::size_t(tap.a) * values;
      const std::uint16_t* b = blended_.data() + std::size_t(tap.b) * values;
      const std::uint32_t wa = std::uint32_t(kWeightOne - tap.weight);
      const std::uint32_t wb = std::uint32_t(tap.weight);
      for (int x = 0; x < picture.w; ++x, a += 3, b += 3) {
        std::uint32_t rgb = 0;
        // Both passes scale by 256, hence the shift by 16; 32768 rounds to nearest. Halfway
        // between 255 and 0 this is (65,280 x 128 + 32,768) >> 16 = 128.
        for (int c = 0; c < 3; ++c) rgb = rgb << 8 | ((a[c] * wa + b[c] * wb + 32768) >> 16);
        put(target + x, rgb);
      }
    } else {
      const std::uint8_t* row = frame_->pixels.data() + std::size_t(tap.a) * std::size_t(source_.w);
      for (int x = 0; x < picture.w; ++x) put(target + x, palette_[row[columns_[std::size_t(x)].a] & 15]);
    }
  }
  if (bar_ && y >= bar_->y && y < bar_->y + bar_->h && std::size_t(bar_->x + bar_->w) <= width) {
    for (int x = bar_->x; x < bar_->x + bar_->w; ++x) put(out + x, barColour_.rgb);
  }
}

void PictureView::MakeRowArgb(int y, std::span<std::uint32_t> out) const {
  MakeRow(y, out.data(), out.size(), [](std::uint32_t* at, std::uint32_t rgb) { *at = 0xFF000000u | rgb; });
}

void PictureView::MakeRowRgb(int y, std::span<std::uint8_t> out) const {
  struct Triple {
    std::uint8_t v[3];
  };
  // MakeRow advances by whole pixels, so padding in Triple would put the bytes in the wrong
  // places.
  static_assert(sizeof(Triple) == 3);
  MakeRow(y, reinterpret_cast<Triple*>(out.data()), out.size() / 3, [](Triple* at, std::uint32_t rgb) {
    for (int c = 0; c < 3; ++c) at->v[c] = Channel(rgb, c);
  });
}

// Colour numbers cannot be blended, so weights are ignored and each pixel takes tap a on both
// axes. The result matches the RGB rows where keepsColours holds.
void PictureView::MakeRowColours(int y, std::span<std::uint8_t> out) const {
  const std::size_t width = std::min(out.size(), std::size_t(std::max(output_.w, 0)));
  std::fill_n(out.begin(), width, std::uint8_t{0});
  if (!frame_ || y < 0 || y >= output_.h) return;
  const Rect& picture = placement_.picture;
  const int pictureRow = y - picture.y;
  if (pictureRow >= 0 && pictureRow < picture.h && std::size_t(picture.x + picture.w) <= width) {
    const std::uint8_t* row = frame_->pixels.data() + std::size_t(rows_[std::size_t(pictureRow)].a) * std::size_t(source_.w);
    std::uint8_t* target = out.data() + picture.x;
    for (int x = 0; x < picture.w; ++x) target[x] = row[columns_[std::size_t(x)].a] & 15;
  }
  if (bar_ && y >= bar_->y && y < bar_->y + bar_->h && std::size_t(bar_->x + bar_->w) <= width)
    std::fill_n(out.begin() + bar_->x, bar_->w, std::uint8_t(barColour_.colour & 15));
}

// Empty taps also give true, so a caller has to check for an empty picture first, as
// MakeShotPicture does.
bool PictureView::keepsColours() const {
  auto whole = [](const SampleTap& tap) { return tap.weight == 0; };
  return std::all_of(columns_.begin(), columns_.end(), whole) && std::all_of(rows_.begin(), rows_.end(), whole);
}

ShotPicture MakeShotPicture(const Framebuffer& frame, Aspect aspect, int multiple) {
  ShotPicture shot;
  if (frame.width <= 0 || frame.height <= 0 || multiple < 1) return shot;
  const int width = frame.width * multiple;
  // A 640 x 350 frame at multiple 2 gives 1280 x 960 in 4:3, or 1280 x 700 with square pixels.
  const Size size{width, aspect == Aspect::Square ? frame.height * multiple : width * 3 / 4};
  PictureView view(ViewOptions{.aspect = aspect});
  view.Look(frame, size, std::nullopt);
  // Look places nothing when the frame's buffer is too short for its rows; the shot then stays
  // empty.
  shot.size = view.placement().picture.w > 0 ? size : Size{};
  if (shot.size.w == 0) return shot;
  const std::size_t pixels = std::size_t(size.w) * std::size_t(size.h);
  if (view.keepsColours()) {
    Framebuffer& indexed = shot.indexed.emplace();
    indexed.mode = frame.mode;
    indexed.colours = frame.colours;
    indexed.palette = frame.palette;
    indexed.width = size.w;
    indexed.height = size.h;
    indexed.pixels.resize(pixels);
    for (int y = 0; y < size.h; ++y)
      view.MakeRowColours(y, std::span(indexed.pixels).subspan(std::size_t(y) * std::size_t(size.w), std::size_t(size.w)));
  } else {
    shot.rgb.resize(pixels * 3);
    for (int y = 0; y < size.h; ++y)
      view.MakeRowRgb(y, std::span(shot.rgb).subspan(std::size_t(y) * std::size_t(size.w) * 3, std::size_t(size.w) * 3));
  }
  return shot;
}

}  // namespace guess
