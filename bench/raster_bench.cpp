// The display's raster operations at the sizes the game uses them: the 230 welcome rings, a
// picture table, a melt square's get and put and a flood fill (presenting: present_bench.cpp);
// and the block copies alone on a surface, without the display around them.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "screens/picture.h"
#include "services/display.h"
#include "services/raster.h"

namespace {

struct Screen {
  guess::HeadlessPlatform platform{guess::HeadlessPlatform::Options{}};
  guess::Display display{platform};
  explicit Screen(int mode) { display.SetScreenMode(mode); }
};

void BM_WelcomeRings(benchmark::State& state) {
  Screen s(9);
  for (auto _ : state) {
    for (int r = 1; r <= 230; ++r) s.display.DrawCircle(guess::Point(315, 170), float(r), r % 16);
  }
  state.SetItemsProcessed(state.iterations() * 230);
}
BENCHMARK(BM_WelcomeRings)->Unit(benchmark::kMicrosecond);

void BM_PictureTable(benchmark::State& state) {
  Screen s(9);
  for (auto _ : state) guess::DrawPicture(s.display, guess::WinPicture);
}
BENCHMARK(BM_PictureTable)->Unit(benchmark::kMicrosecond);

void BM_CreditsPicture(benchmark::State& state) {
  Screen s(9);
  for (auto _ : state) guess::DrawPicture(s.display, guess::CreditsPicture);
}
BENCHMARK(BM_CreditsPicture)->Unit(benchmark::kMicrosecond);

void BM_MeltBlock(benchmark::State& state) {
  Screen s(9);
  guess::DrawPicture(s.display, guess::CreditsPicture);
  std::array<std::int16_t, 3001> buffer{};
  int x = 0;
  for (auto _ : state) {
    x = (x + 37) % 550;
    s.display.GetBlock(guess::Point(x, 150), guess::Point(x + 48, 198), buffer);
    s.display.PutBlock(guess::Point(x, 151), buffer, guess::BlockAction::Copy);
  }
}
BENCHMARK(BM_MeltBlock)->Unit(benchmark::kMicrosecond);

std::vector<std::uint8_t> CreditsScreen() {
  Screen s(9);
  guess::DrawPicture(s.display, guess::CreditsPicture);
  return s.display.framebuffer().pixels;
}

// A mode-9 surface with the credits picture on it, and a melt square's buffer.
struct BlockSurface {
  std::vector<std::uint8_t> pixels = CreditsScreen();
  guess::Surface surface{pixels, 640, 350};
  std::array<std::int16_t, 3001> buffer{};
};

void BM_RasterGetBlock(benchmark::State& state) {
  BlockSurface b;
  int x = 0;
  for (auto _ : state) {
    x = (x + 37) % 550;
    guess::raster::GetBlock(b.surface, {x, 150}, 49, 49, b.buffer);
    benchmark::DoNotOptimize(b.buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * 49 * 49);
}
BENCHMARK(BM_RasterGetBlock)->Unit(benchmark::kMicrosecond);

void BM_RasterPutBlock(benchmark::State& state) {
  BlockSurface b;
  guess::raster::GetBlock(b.surface, {200, 150}, 49, 49, b.buffer);
  const auto action = guess::BlockAction(state.range(0));
  int x = 0;
  for (auto _ : state) {
    x = (x + 37) % 550;
    benchmark::DoNotOptimize(guess::raster::PutBlock(b.surface, {x, 151}, b.buffer, action, 15));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 49 * 49);
}
BENCHMARK(BM_RasterPutBlock)->Arg(int(guess::BlockAction::Copy))->Arg(int(guess::BlockAction::Xor))->Unit(benchmark::kMicrosecond);

void BM_FloodFill(benchmark::State& state) {
  Screen s(1);
  for (auto _ : state) {
    // A 200-pixel-wide triangle, filled and then wiped for the next round.
    s.display.DrawMacro("BM160,20 C2 F100 L200 E100 BD50 P1,2");
    state.PauseTiming();
    s.display.ClearScreen();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FloodFill)->Unit(benchmark::kMicrosecond);

}  // namespace
