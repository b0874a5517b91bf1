// The credits: six lines of text, the banded picture, a tune, a pause, then the melt, which
// copies 700 pseudo-random 49 x 49 squares one pixel down on the screen still displayed.
#include "screens/credits.h"

#include <array>
#include <new>
#include <span>
#include <string_view>

#include "screens/picture.h"
#include "services/stop.h"

namespace guess {

namespace {

constexpr std::array<std::string_view, 6> CreditLines = {
    "                     Orvand Vantheim - Programming and Music",
    "                      Keldorian Vantheim - Music and Testing",
    "                           Tolmare Vantheim - Testing",
    "                                   Thanks to:",
    "                            Selvie and Joru Vantheim",
    "                     Thanks to everyone who plays this game!",
};

constexpr std::string_view CreditsTune =
    "e10d10a10e10d10a10d20f20e20a20a10d10e10e10d10a10e10d10a10d20f20e20a20a10d10e10";

// k / 16777216 scaled and truncated exactly, as the melt's coordinates are defined.
int ScaleDraw(std::uint32_t state, std::uint32_t range) {
  return int((std::uint64_t(state) * range) >> 24);
}

}  // namespace

Pixel MeltSquare(std::uint32_t stateX, std::uint32_t stateY) {
  return {ScaleDraw(stateX, 550), ScaleDraw(stateY, 200)};
}

void MeltStep(Display& display, std::span<std::int16_t> buffer, Pixel corner) {
  display.GetBlock(Point(corner.x, corner.y), Point(corner.x + 48, corner.y + 48), buffer);
  display.PutBlock(Point(corner.x, corner.y + 1), buffer, BlockAction::Copy);
}

std::unique_ptr<std::int16_t[]> AllocateMeltBuffer(std::size_t words) {
  try {
    return std::make_unique<std::int16_t[]>(words);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ShowCredits(Machine& machine, MeltAllocator allocate) {
  Display& display = machine.display;
  display.SetScreenMode(9);
  display.ClearScreen();
  display.SetForeground(9);
  const std::array<std::string_view, 12> lines = {CreditLines[0], "", CreditLines[1], "", CreditLines[2], "",
                                                  "", CreditLines[3], "", CreditLines[4], "", CreditLines[5]};
  for (std::string_view line : lines) display.PrintText(line, LineEnd::Yes);
  DrawPicture(display, CreditsPicture);
  machine.PlayMusic(CreditsTune);
  machine.SleepSeconds(7);
  display.SetScreenMode(9);  // already in force: the melt works on the screen as it stands
  MeltScreen(machine, allocate);
}

void MeltScreen(Machine& machine, MeltAllocator allocate) {
  std::unique_ptr<std::int16_t[]> meltBuffer = allocate(kMeltBufferWords);
  if (!meltBuffer) OutOfMemory();
  std::span<std::int16_t> buffer(meltBuffer.get(), kMeltBufferWords);
  for (int step = 1; step <= kMeltSteps; ++step) {
    // Reseeding keeps the generator's low byte, so even a frozen clock moves the squares.
    machine.SeedFromTimer();
    machine.RandomUnit();
    std::uint32_t stateX = machine.randomState();
    machine.SeedFromTimer();
    machine.RandomUnit();
    MeltStep(machine.display, buffer, MeltSquare(stateX, machine.randomState()));
  }
  meltBuffer.reset();
}

}  // namespace guess
