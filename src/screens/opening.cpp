// The opening screens: the welcome rings (mode 9), the beeping cascade (mode 7) and the three
// maker banners (mode 1), each ended by a pause that a key press cuts short.
#include "screens/opening.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace guess {

void ShowWelcomeRings(Machine& machine) {
  Display& display = machine.display;
  display.SetScreenMode(9);
  std::int16_t ringColour = 0;
  for (std::int16_t ringRadius = 1; ringRadius <= 230; ++ringRadius) {
    ringColour = static_cast<std::int16_t>(ringColour + 1);
    if (ringColour == 16) ringColour = 0;
    display.DrawCircle(Point(315, 170), float(ringRadius), ringColour);
  }
  display.MoveCursor(13, 35);
  display.PrintText("Wellcome to", LineEnd::Yes);
  machine.SleepSeconds(5);
}

void ShowMadeByCascade(Machine& machine) {
  Display& display = machine.display;
  float cascadeColumn = 7.0f;
  float cascadeRow = 1.0f;
  display.ClearScreen();
  display.SetScreenMode(7);
  for (std::int16_t lineNumber = 1; lineNumber <= 15; ++lineNumber) {
    display.SetForeground(lineNumber);
    display.MoveCursor(int(std::nearbyint(cascadeRow)), int(std::nearbyint(cascadeColumn)));
    display.PrintText("A game made of:", LineEnd::Yes);
    cascadeRow += 1.0f;
    cascadeColumn += 1.0f;
    machine.Beep();
  }
  machine.SleepSeconds(5);
}

namespace {

// Back to a fresh mode-1 screen: the detour through mode 7 clears it and resets its state.
void NextBanner(Display& display) {
  display.SetScreenMode(7);
  display.ClearScreen();
  display.SetScreenMode(1);
}

}  // namespace

void ShowOrvandBanner(Machine& machine, std::int16_t& zoomStep) {
  Display& display = machine.display;
  display.SetScreenMode(1);
  display.SetViewport({10, 10}, {300, 180}, std::nullopt, 1, CoordinateMode::Relative);
  display.MoveCursor(1, 11);
  display.PrintText("ORVAND SOFTWARE", LineEnd::No);
  display.SetViewport({80, 80}, {200, 125}, std::nullopt, 1, CoordinateMode::Absolute);
  display.MoveCursor(11, 11);
  display.PrintText("ORVAND SOFTWARE", LineEnd::No);
  display.SetScreenMode(1);  // already in force: frames, texts and the small viewport stay
  for (zoomStep = 1; zoomStep <= 9; zoomStep = static_cast<std::int16_t>(zoomStep + 2)) {
    // Over an absolute viewport each window spans the whole screen; the viewport only clips.
    float step = zoomStep;
    display.SetWorldWindow(Point(-160.0f / step, -100.0f / step), Point(160.0f / step, 100.0f / step), YAxis::Up);
    display.DrawCircle(Point(0.0f, 0.0f), 10.0f, -1);
  }
  machine.SleepSeconds(3);
  display.ClearScreen();  // only the small viewport
}

void ShowKeldorianBanner(Machine& machine, std::string& triangleMacro) {
  Display& display = machine.display;
  triangleMacro = "F60 L120 E60";
  const MacroVariables variables{{"triangleMacro", triangleMacro}};
  display.DrawMacro("C2 X" + MacroReference("triangleMacro"), variables);
  display.DrawMacro("BD30 P1,2 C3 M-30,-30", variables);
  display.SetViewport({80, 80}, {200, 125}, std::nullopt, 1, CoordinateMode::Absolute);
  display.MoveCursor(11, 11);
  display.PrintText("KELDORIAN SOFTWARE", LineEnd::No);
  machine.SleepSeconds(3);
}

void ShowTolmareBanner(Machine& machine) {
  Display& display = machine.display;
  display.DrawCircle(Point(320, 100), 200.0f, 1);
  display.DrawCircle(Point(0, 0), 100.0f, -1, Origin::Pen);  // about the last centre, not the screen's
  display.DrawCircle(Point(321, 100), 200.0f, 2);
  display.MoveCursor(11, 10);
  display.PrintText("TOLMARE SOFTWARE", LineEnd::Yes);
  machine.SleepSeconds(3);
}

void ShowMakerBanners(Machine& machine) {
  std::int16_t zoomStep = 0;
  std::string triangleMacro;
  ShowOrvandBanner(machine, zoomStep);
  NextBanner(machine.display);
  ShowKeldorianBanner(machine, triangleMacro);
  NextBanner(machine.display);
  ShowTolmareBanner(machine);
}

}  // namespace guess
