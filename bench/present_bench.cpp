// Presenting a frame: turning the framebuffer into the 32-bit pixels the window uploads, with the
// window's own conversion, for the two frame sizes the game shows (640 × 350 and 320 × 200).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/frame_convert.h"
#include "platform/headless/headless_platform.h"
#include "screens/picture.h"
#include "services/display.h"

namespace {

// A frame with a real picture on it, so every colour of the palette is looked up.
void BM_FrameToArgb(benchmark::State& state) {
  guess::HeadlessPlatform platform{guess::HeadlessPlatform::Options{}};
  guess::Display display{platform};
  const int mode = int(state.range(0));
  display.SetScreenMode(mode);
  guess::DrawPicture(display, mode == 9 ? guess::TitlePicture : guess::CreditsPicture);
  const guess::Framebuffer& frame = display.framebuffer();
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

}  // namespace
