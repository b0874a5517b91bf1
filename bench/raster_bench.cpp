// The display's raster operations at the sizes the game uses them: the 230 welcome rings, a
// picture table, a melt square's get and put and a flood fill (presenting: present_bench.cpp).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "screens/picture.h"
#include "services/display.h"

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
