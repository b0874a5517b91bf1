#!/usr/bin/env python3
"""Checks of the picture's options on a screenshot of the X screen (window_screen.sh).

  check_picture.py ring SHOT.ppm X Y W H LOW HIGH   the outermost (brown) ring's width over its
                                                    height lies in [LOW, HIGH]
  check_picture.py whole SHOT.ppm X Y W H FX FY     the area holds only the 16 colours, in whole
                                                    FX x FY blocks aligned on its top left corner
  check_picture.py blended SHOT.ppm X Y W H         the area holds colours between the 16 (a
                                                    smooth scale)
  check_picture.py rows SHOT.ppm X Y W H FY         the area's rows come in whole blocks of FY,
                                                    aligned on its top

X Y W H is an area of the screen. Exit status 0 when the check holds, 1 (the reason on standard
error) when it does not.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_window import read_ppm  # noqa: E402

PALETTE = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF}


def area(shot, x0, y0, w, h):
    """The area's pixels as rows of 0xRRGGBB."""
    width, height, pixels = shot
    rows = []
    for y in range(max(0, y0), min(height, y0 + h)):
        row = []
        for x in range(max(0, x0), min(width, x0 + w)):
            i = (y * width + x) * 3
            row.append((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2])
        rows.append(row)
    return rows


def near(rgb, want, tolerance):
    return all(abs(((rgb >> s) & 255) - ((want >> s) & 255)) <= tolerance for s in (16, 8, 0))


def check_ring(rows, low, high):
    xs, ys = [], []
    for y, row in enumerate(rows):
        for x, rgb in enumerate(row):
            if near(rgb, 0xAA5500, 24):
                xs.append(x)
                ys.append(y)
    if not xs:
        return "no brown ring"
    width, height = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
    print(f"outermost ring: {width} x {height} screen pixels, width over height {width / height:.3f}")
    if not low <= width / height <= high:
        return f"the ring's width over its height is {width / height:.3f}, not within {low}..{high}"
    return None


def check_whole(rows, fx, fy):
    strays = {rgb for row in rows for rgb in row if rgb not in PALETTE}
    if strays:
        return f"{len(strays)} colours outside the 16, e.g. {min(strays):06X}"
    for y, row in enumerate(rows):
        top = rows[y - y % fy]
        for x, rgb in enumerate(row):
            if rgb != top[x - x % fx]:
                return f"pixel ({x}, {y}) of the area breaks its {fx} x {fy} block"
    print(f"whole pixels: {len(rows[0]) if rows else 0} x {len(rows)} in {fx} x {fy} blocks, "
          f"{len({rgb for row in rows for rgb in row})} colours")
    return None


def check_rows(rows, fy):
    for y, row in enumerate(rows):
        if row != rows[y - y % fy]:
            return f"row {y} of the area breaks its block of {fy}"
    print(f"whole rows: {len(rows)} in blocks of {fy}")
    return None


def check_blended(rows):
    strays = sum(1 for row in rows for rgb in row if rgb not in PALETTE)
    print(f"colours between the 16: {strays} pixels")
    return None if strays > 0 else "only the 16 colours: no smooth scale"


def main(argv):
    if len(argv) < 7 or argv[1] not in ("ring", "whole", "blended", "rows"):
        print(__doc__, file=sys.stderr)
        return 2
    rows = area(read_ppm(argv[2]), *(int(v) for v in argv[3:7]))
    if argv[1] == "ring" and len(argv) == 9:
        problem = check_ring(rows, float(argv[7]), float(argv[8]))
    elif argv[1] == "whole" and len(argv) == 9:
        problem = check_whole(rows, int(argv[7]), int(argv[8]))
    elif argv[1] == "rows" and len(argv) == 8:
        problem = check_rows(rows, int(argv[7]))
    elif argv[1] == "blended" and len(argv) == 7:
        problem = check_blended(rows)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    if problem:
        print(f"{argv[1]}: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
