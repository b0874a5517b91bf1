#!/usr/bin/env bash
# The window's picture options and renderers, each case on its own virtual X server, all at once:
# the first window's size (by default the largest step within 85% of a 1920 x 1080 desktop,
# 960 x 720; --scale 2 gives 1280 x 960), square pixels (the rings 1.37 times wider than high),
# whole pixels only with --scaling integer (and blends of the 16 colours with the default sharp
# scaling), the two renderers (SDL's software renderer with no GL loaded, chosen here where GL is
# only a software rasteriser; SDL's OpenGL one when SDL_RENDER_DRIVER asks for it), and a window
# made 32767 x 32767 from outside, which the game must survive, hold within the renderer's limits
# and draw right once it is small again.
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
  shoot "$1"
  python3 "$here/check_window.py" rings "$dir/$1.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" >"$dir/$1.txt" 2>&1 ||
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
  shoot rings
  # 640 x 350 at one and a half times: 960 x 525, centred.
  python3 "$here/check_picture.py" ring "$dir/rings.ppm" "$X" $((Y + 97)) 960 525 1.32 1.42 >"$dir/ring.txt" 2>&1 ||
    fail "square pixels: $(cat "$dir/ring.txt")"
  finish
}

integer_case() {
  to_rings 1920x1080x24 -- --scale 2 --scaling integer
  expect_size 1280 960
  shoot rings
  # Within the 4:3 picture of 1280 x 960: twice across, twice down, so 1280 x 700 at y 130.
  python3 "$here/check_picture.py" whole "$dir/rings.ppm" "$X" $((Y + 130)) 1280 700 2 2 >"$dir/whole.txt" 2>&1 ||
    fail "not whole pixels: $(cat "$dir/whole.txt")"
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
  [ "$WIDTH" -le 16384 ] && [ "$HEIGHT" -le 16384 ] ||
    fail "the window stayed $WIDTH x $HEIGHT, past what the renderer can draw"
  echo "held at $WIDTH x $HEIGHT" >"$dir/held.txt"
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
opengl|renderer_case opengl yes
software|renderer_case software no
huge-software|huge_case
huge-opengl|huge_case SDL_RENDER_DRIVER=opengl'
report_cases
