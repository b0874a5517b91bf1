// Presenting a frame: turning the framebuffer into the 32-bit pixels the window uploads, with the
// window's own conversion, for the two frame sizes the game shows (640 × 350 and 320 × 200); the
// upscaled conversion of a whole frame and of a few changed rows; the picture made in software (the
// view's rows, the frame rows already filtered across); and
// the game-to-window handover
// of a frame, unchanged, with one row changed and wholly new.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/picture/frame_convert.h"
#include "platform/picture/picture_view.h"
#include "platform/headless/headless_platform.h"
#include "screens/picture.h"
#include "services/display.h"

namespace {

// A frame with a real picture on it, so every colour of the palette is looked up.
struct PictureFrame {
  explicit PictureFrame(int mode) {
    display.SetScreenMode(mode);
    guess::DrawPicture(display, mode == 9 ? guess::TitlePicture : guess::CreditsPicture);
  }
  const guess::Framebuffer& frame() const { return display.framebuffer(); }
  guess::HeadlessPlatform platform{guess::HeadlessPlatform::Options{}};
  guess::Display display{platform};
};

void BM_FrameToArgb(benchmark::State& state) {
  const PictureFrame picture(int(state.range(0)));
  const guess::Framebuffer& frame = picture.frame();
  std::vector<std::uint32_t> argb(std::size_t(frame.width) * std::size_t(frame.height));
  for (auto _ : state) {
    guess::FrameToArgb(frame, argb);
    benchmark::DoNotOptimize(argb.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(frame.width) + "x" + std::to_string(frame.height));
  state.SetItemsProcessed(state.iterations() * std::int64_t(argb.size()));
}
BENCHMARK(BM_FrameToArgb)->Arg(9)->Arg(7)->Unit(benchmark::kMicrosecond);

// Mode 9 upscaled 2 x 3, as for a 960 x 720 window: the whole frame, and 14 rows (a text line).
void BM_UpscaleRowsToArgb(benchmark::State& state) {
  const PictureFrame picture(9);
  const guess::Framebuffer& frame = picture.frame();
  const guess::Factors factors{2, 3};
  const int rows = int(state.range(0));
  const std::size_t pitch = std::size_t(frame.width * factors.x);
  std::vector<std::uint32_t> texture(pitch * std::size_t(frame.height * factors.y));
  for (auto _ : state) {
    guess::UpscaleRowsToArgb(frame, factors, 0, rows, texture.data(), pitch);
    benchmark::DoNotOptimize(texture.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(rows) + " rows at 2x3");
  state.SetItemsProcessed(state.iterations() * std::int64_t(rows) * frame.width);
}
BENCHMARK(BM_UpscaleRowsToArgb)->Arg(350)->Arg(14)->Unit(benchmark::kMicrosecond);

// The picture made in software for a 960 x 720 window (sharp: 2 x 3, then 1280 x 1050 to 960 x 720):
// the whole picture, and the 29 rows a text line of 14 frame rows touches.
void BM_PictureView(benchmark::State& state) {
  const PictureFrame picture(9);
  const guess::Framebuffer& frame = picture.frame();
  guess::PictureView view;
  view.Look(frame, {960, 720}, std::nullopt);
  const int rows = int(state.range(0));
  std::vector<std::uint32_t> window(960 * 720);
  for (auto _ : state) {
    for (int y = 0; y < rows; ++y) view.MakeRowArgb(y, std::span(window).subspan(std::size_t(y) * 960, 960));
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(rows) + " of 720 rows");
  state.SetItemsProcessed(state.iterations() * std::int64_t(rows) * 960);
}
BENCHMARK(BM_PictureView)->Arg(720)->Arg(29)->Unit(benchmark::kMicrosecond);

// The handover's copy: nothing changed (0), one row (1), or every row (350).
void BM_CopyChangedRows(benchmark::State& state) {
  const PictureFrame picture(9);
  guess::Framebuffer next = picture.frame();
  guess::Framebuffer copy = next;
  const int changed = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    for (int y = 0; y < changed; ++y) copy.pixels[std::size_t(y) * 640] ^= 1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(guess::CopyChangedRows(next, copy));
  }
  state.SetLabel(std::to_string(changed) + " rows changed");
}
BENCHMARK(BM_CopyChangedRows)->Arg(0)->Arg(1)->Arg(350)->Unit(benchmark::kMicrosecond);

}  // namespace
