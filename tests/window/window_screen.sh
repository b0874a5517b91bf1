#!/usr/bin/env bash
# The window's picture options and renderers, each case on its own virtual X server, all at once:
# the first window's size (by default the largest step within 85% of a 1920 x 1080 desktop,
# 960 x 720; --scale 2 gives 1280 x 960), square pixels (the rings 1.37 times wider than high),
# 4:3 with whole rows with --scaling integer, whole pixels with --scaling pixel (and blends of the
# 16 colours with the default sharp scaling), a --scale past the desktop brought down with a
# warning, a Ctrl+F5 screenshot in the pictures folder at 4:3, the two renderers (SDL's software renderer with no GL loaded, chosen here where GL is
# only a software rasteriser; SDL's OpenGL one when SDL_RENDER_DRIVER asks for it), and a window
# made 32767 x 32767 from outside, which the game must survive, hold within the screen (and its
# memory with it) and draw right once it is small again.
# Usage: window_screen.sh GUESS_GAME OUTPUT_DIR
. "$(dirname "$0")/window_lib.sh"
need Xvfb xdotool import python3

# ---- One case, in a subshell of its own (run_cases): $dir holds its files.

gl_loaded() { grep -qE 'swrast_dri|libGLX_mesa|libGL\.so' "/proc/$game_pid/maps"; }

# to_rings SCREEN [VAR=VALUE]... -- [OPTION]...: the game on a fresh X server, up to its rings.
to_rings() {
  local screen=$1
  shift
  launch --screen "$screen" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$@"
  wait_for '"event":"pause"' 1 30
  sleep 0.5
  geometry
}

expect_size() {
  [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ] || fail "the window is $WIDTH x $HEIGHT, not $1 x $2"
}

rings_round() {
  until_shown "$1" python3 "$here/check_window.py" rings "$dir/$1.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" >"$dir/$1.txt" 2>&1 ||
    fail "the rings are not round ($1): $(cat "$dir/$1.txt")"
}

default_case() {
  to_rings 1920x1080x24 --
  expect_size 960 720
  rings_round rings
  python3 "$here/check_picture.py" blended "$dir/rings.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" >"$dir/blended.txt" 2>&1 ||
    fail "the sharp picture shows no smooth scale: $(cat "$dir/blended.txt")"
  gl_loaded && fail "GL was loaded where it is only a software rasteriser"
  finish
}

scale_case() {
  to_rings 1920x1080x24 -- --scale 2
  expect_size 1280 960
  rings_round rings
  finish
}

square_case() {
  to_rings 1920x1080x24 -- --aspect square
  expect_size 960 720
  # 640 x 350 at one and a half times: 960 x 525, centred.
  until_shown rings python3 "$here/check_picture.py" ring "$dir/rings.ppm" "$X" $((Y + 97)) 960 525 1.32 1.42 >"$dir/ring.txt" 2>&1 ||
    fail "square pixels: $(cat "$dir/ring.txt")"
  finish
}

integer_case() {
  to_rings 1920x1080x24 -- --scale 2 --scaling integer
  expect_size 1280 960
  # Rows twice as high, the 4:3 width fitted to them: 933 x 700 at (173, 130); the rings round.
  until_shown rings python3 "$here/check_picture.py" rows "$dir/rings.ppm" $((X + 173)) $((Y + 130)) 933 700 2 >"$dir/rows.txt" 2>&1 ||
    fail "rows not whole: $(cat "$dir/rows.txt")"
  python3 "$here/check_picture.py" ring "$dir/rings.ppm" $((X + 173)) $((Y + 130)) 933 700 0.97 1.03 >"$dir/ring.txt" 2>&1 ||
    fail "integer scaling is not 4:3: $(cat "$dir/ring.txt")"
  finish
}

# Whole pixels both ways through the GPU's path: in 1280 x 960, twice across and down (nearest 4:3).
pixel_case() {
  to_rings 1920x1080x24 SDL_RENDER_DRIVER=opengl -- --scale 2 --scaling pixel
  expect_size 1280 960
  until_shown rings python3 "$here/check_picture.py" whole "$dir/rings.ppm" "$X" $((Y + 130)) 1280 700 2 2 >"$dir/whole.txt" 2>&1 ||
    fail "not whole pixels: $(cat "$dir/whole.txt")"
  finish
}

# A scale past the desktop opens at the largest that fits, with one warning line.
scale_clamped_case() {
  to_rings 1920x1080x24 -- --scale 3
  expect_size 1280 960
  [ "$(grep -c . "$dir/stderr.txt")" -eq 1 ] && grep -q '1920 x 1440 does not fit the desktop' "$dir/stderr.txt" ||
    fail "not one warning: $(stderr_text)"
  finish
}

# Ctrl+F5 with no folder given: a 4:3 PNG, as the window shows it, in the pictures folder, which it
# makes; --screenshot raw gives the screen itself.
screenshot_case() {
  mkdir -p "$dir/home"
  to_rings 1920x1080x24 HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" --
  xdotool key ctrl+F5
  for _ in $(seq 30); do grep -q 'screenshot saved to' "$dir/stderr.txt" && break; sleep 0.1; done
  shot=$(sed -n 's/^guess-game: screenshot saved to //p' "$dir/stderr.txt")
  [ "$(dirname "$shot")" = "$dir/home/Pictures/guess-game" ] || fail "the screenshot went to '$shot' ($(stderr_text))"
  python3 - "$shot" >"$dir/shot.txt" 2>&1 <<'PY' || fail "$(cat "$dir/shot.txt")"
import struct, sys
data = open(sys.argv[1], 'rb').read()
width, height, depth, kind = struct.unpack('>IIBB', data[16:26])
print(f'{width} x {height}, depth {depth}, colour type {kind}')
if abs(width / height - 4 / 3) > 4 / 3 / 100:
    sys.exit(f'{width} x {height} is not 4:3 within 1%')
if (width, height) != (1280, 960):
    sys.exit(f'{width} x {height}: not twice the screen, the multiple just above the 960 x 720 shown')
PY
  finish
}

# renderer_case DRIVER GL: the renderer SDL_RENDER_DRIVER names; GL yes or no.
renderer_case() {
  to_rings 1280x1024x24 SDL_RENDER_DRIVER="$1" --
  rings_round rings
  if [ "$2" = yes ]; then gl_loaded || fail "SDL_RENDER_DRIVER=$1 did not load GL"; fi
  if [ "$2" = no ]; then gl_loaded && fail "SDL_RENDER_DRIVER=$1 loaded GL"; fi
  finish
}

# huge_case [VAR=VALUE]: the window made as large as X allows from outside.
huge_case() {
  to_rings 1280x1024x24 "$@" --
  xdotool windowsize "$window" 32767 32767
  sleep 2
  running || fail "the game ended when the window was made 32767 x 32767 (stderr: $(cat "$dir/stderr.txt"))"
  geometry
  [ "$WIDTH" -le 1280 ] && [ "$HEIGHT" -le 1024 ] ||
    fail "the window stayed $WIDTH x $HEIGHT, past the 1280 x 1024 screen"
  # Its picture's memory stays that of the screen: at 16384 x 16384 one image alone is 1 GiB.
  peak=$(awk '/^VmHWM/ {print $2}' "/proc/$game_pid/status")
  echo "held at $WIDTH x $HEIGHT, peak resident $((peak / 1024)) MiB" >"$dir/held.txt"
  [ "$peak" -lt $((400 * 1024)) ] || fail "peak resident $((peak / 1024)) MiB after the resize"
  xdotool windowsize "$window" 960 720
  sleep 1
  geometry
  rings_round rings
  finish
}

# ---- All cases at once.

run_cases 'default|default_case
scale|scale_case
square|square_case
integer|integer_case
pixel|pixel_case
scale-clamped|scale_clamped_case
screenshot|screenshot_case
opengl|renderer_case opengl yes
software|renderer_case software no
huge-software|huge_case
huge-opengl|huge_case SDL_RENDER_DRIVER=opengl'
report_cases
