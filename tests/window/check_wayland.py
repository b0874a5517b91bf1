#!/usr/bin/env python3
"""Checks for the window under a Wayland compositor, from a screenshot of the X screen that holds
the compositor's own window (X11 backend), where no X tool can see the game's window itself.

  check_wayland.py window SHOT.ppm X Y W H   prints "X Y W H", the game's window within the
                                             compositor's output at X Y W H: the box around its
                                             long runs of black (the screen's black background)
  check_wayland.py device SHOT.ppm X Y W H   the picture in the window at X Y W H is drawn at
                                             the output's own pixels: with the picture 350 rows
                                             high, not every pair of rows is alike, as it is when
                                             a picture of half the size is doubled

Exit status 0 when the check holds, 1 (with the reason on standard error) when it does not.
"""
import re
import sys

from check_window import read_ppm

LONG_BLACK = re.compile(rb"\x00{24,}")


def row_values(shot, y, x0, w):
    """One byte a pixel: the OR of its three channels, so black is 0."""
    width, _, pixels = shot
    start = (y * width + x0) * 3
    row = pixels[start:start + w * 3]
    return bytes(r | g | b for r, g, b in zip(row[0::3], row[1::3], row[2::3]))


def find_window(shot, area):
    x0, y0, w, h = area
    left = top = None
    right = bottom = -1
    for y in range(y0, y0 + h):
        for run in LONG_BLACK.finditer(row_values(shot, y, x0, w)):
            left = run.start() if left is None else min(left, run.start())
            right = max(right, run.end())
            top = y if top is None else top
            bottom = y
    if left is None:
        return None
    return x0 + left, top, right - left, bottom - top + 1


def rows(shot, area):
    x0, y0, w, h = area
    return [shot[2][((y * shot[0]) + x0) * 3:((y * shot[0]) + x0 + w) * 3] for y in range(y0, y0 + h)]


def main(argv):
    if len(argv) != 7 or argv[1] not in ("window", "device"):
        print(__doc__, file=sys.stderr)
        return 2
    shot = read_ppm(argv[2])
    area = tuple(int(v) for v in argv[3:7])
    if argv[1] == "window":
        found = find_window(shot, area)
        if not found or found[2] < 100 or found[3] < 100:
            print(f"no window of the game's black in {area}: {found}", file=sys.stderr)
            return 1
        print(*found)
        return 0
    lines = rows(shot, area)
    pairs = [lines[i] == lines[i + 1] for i in range(0, len(lines) - 1, 2)]
    alike = sum(pairs) / max(1, len(pairs))
    print(f"{alike:.0%} of the {len(pairs)} pairs of rows alike")
    if alike > 0.9:
        print(f"the picture is doubled from half the output's pixels: {alike:.0%} of row pairs alike", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
