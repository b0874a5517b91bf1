#!/usr/bin/env python3
"""Checks for the window test: what a screenshot of the X screen shows and what the audio file holds.

  check_window.py rings SHOT.ppm X Y W H    the outermost ring is round in the 4:3 picture
  check_window.py guessing SHOT.ppm X Y W H the guessing screen's colours are showing
  check_window.py cursor X Y W H SHOT.ppm... the cursor blinks at the first guess's cell: some
                                            shots show its bar and some do not
  check_window.py audio FILE                16-bit mono samples that are not silence
  check_window.py png FILE                  a PNG picture of 4:3 proportions

X Y W H is the window's area on the screen. Exit status 0 when the check holds, 1 (with the reason
on standard error) when it does not.
"""
import sys
from array import array


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maxval; comments may sit between them
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6":
        raise ValueError(f"{path}: not a binary PPM")
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    pixels = data[pos + 1:]
    if maxval > 255:  # 16-bit samples: keep the high bytes
        pixels = pixels[0::2]
    return width, height, pixels


def picture_rect(x, y, w, h):
    """The 4:3 picture inside the window, as the backend letterboxes it."""
    pw, ph = w, w * 3 // 4
    if ph > h:
        ph = h
        pw = ph * 4 // 3
    return x + (w - pw) // 2, y + (h - ph) // 2, pw, ph


def near(pixel, rgb, tolerance):
    return all(abs(pixel[i] - ((rgb >> (16 - 8 * i)) & 255)) <= tolerance for i in range(3))


def pixels_in(shot, rect):
    width, height, pixels = shot
    x0, y0, w, h = rect
    for y in range(max(0, y0), min(height, y0 + h)):
        row = (y * width) * 3
        for x in range(max(0, x0), min(width, x0 + w)):
            i = row + x * 3
            yield x, y, (pixels[i], pixels[i + 1], pixels[i + 2])


def check_rings(shot, rect):
    # Ring 230, the outermost, is brown and spans x 85..545, y 2..338 of the 640 x 350 screen:
    # 461 by 337 pixels, which the 4:3 picture shows as a circle.
    px, py, pw, ph = rect
    xs, ys = [], []
    for x, y, pixel in pixels_in(shot, rect):
        if near(pixel, 0xAA5500, 24):
            xs.append(x)
            ys.append(y)
    if not xs:
        return "no brown ring in the picture"
    left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
    width, height = right - left + 1, bottom - top + 1
    expected = {
        "left": (left, px + 85 * pw / 640), "right": (right, px + 546 * pw / 640 - 1),
        "top": (top, py + 2 * ph / 350), "bottom": (bottom, py + 339 * ph / 350 - 1),
    }
    print(f"outermost ring: {width} x {height} screen pixels (ratio {width / height:.3f}) "
          f"at x {left}..{right}, y {top}..{bottom}; picture {pw} x {ph} at ({px}, {py})")
    for name, (got, want) in expected.items():
        if abs(got - want) > 0.015 * pw:
            return f"the ring's {name} edge is at {got}, expected about {want:.0f}"
    if not 0.97 <= width / height <= 1.03:
        return f"the ring is not round: {width} x {height}"
    return None


def check_guessing(shot, rect):
    # The playfield's bar (green, 00AA00) is a broad band; its message frame has a yellow (FFFF55)
    # inner border. Counts are in screen pixels, so they scale with the picture.
    px, py, pw, ph = rect
    scale = (pw / 640) * (ph / 350)
    counts = {0x00AA00: 0, 0xFFFF55: 0}
    for _, _, pixel in pixels_in(shot, rect):
        for rgb in counts:
            if near(pixel, rgb, 10):
                counts[rgb] += 1
    minimum = {0x00AA00: 2000 * scale, 0xFFFF55: 300 * scale}
    print("colours: " + ", ".join(f"{rgb:06X} x {n}" for rgb, n in counts.items()))
    for rgb, n in counts.items():
        if n < minimum[rgb]:
            return f"colour {rgb:06X} shows on {n} pixels, expected at least {minimum[rgb]:.0f}"
    return None


def check_cursor(shots, rect):
    # A line read at row 6, column 11 of the 640 x 350 screen shows a white bar on the cell's two
    # lowest scan lines (x 80..87, y 82..83), placed as the window scales it; its inner pixels
    # are looked at, clear of the smooth edges.
    px, py, pw, ph = rect
    bar = (px + int(80 * pw / 640) + 1, py + int(82 * ph / 350), max(1, int(8 * pw / 640)) - 2,
           max(1, int(2 * ph / 350)))
    states = []
    for shot in shots:
        pixels = [pixel for _, _, pixel in pixels_in(shot, bar)]
        white = sum(1 for pixel in pixels if near(pixel, 0xFFFFFF, 40))
        states.append("shown" if white == len(pixels) else "hidden" if white == 0 else "partly")
    print("cursor: " + " ".join(states))
    if "shown" not in states or "hidden" not in states:
        return "the cursor does not blink"
    return None


def check_audio(path):
    samples = array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder == "big":
        samples.byteswap()
    loud = sum(1 for s in samples if abs(s) > 1000)
    peak = max((abs(s) for s in samples), default=0)
    print(f"audio: {len(samples)} samples ({len(samples) / 48000:.1f} s), {loud} loud, peak {peak}")
    # The cascade's fifteen bells alone sound for seven seconds.
    if loud < 48000:
        return f"only {loud} samples above the noise floor"
    return None


def check_png(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return f"{path} is not a PNG"
    width, height = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
    print(f"png: {width} x {height}")
    if abs(width * 3 - height * 4) > 4:
        return f"{width} x {height} is not 4:3"
    return None


def main(argv):
    if len(argv) >= 2 and argv[1] in ("rings", "guessing") and len(argv) == 7:
        shot = read_ppm(argv[2])
        rect = picture_rect(*(int(v) for v in argv[3:7]))
        problem = (check_rings if argv[1] == "rings" else check_guessing)(shot, rect)
    elif len(argv) >= 7 and argv[1] == "cursor":
        problem = check_cursor([read_ppm(path) for path in argv[6:]],
                               picture_rect(*(int(v) for v in argv[2:6])))
    elif len(argv) == 3 and argv[1] == "audio":
        problem = check_audio(argv[2])
    elif len(argv) == 3 and argv[1] == "png":
        problem = check_png(argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    if problem:
        print(f"{argv[1]}: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
