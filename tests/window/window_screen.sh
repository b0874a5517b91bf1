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
set -u

game=${1:?usage: window_screen.sh GUESS_GAME OUTPUT_DIR}
out=${2:?usage: window_screen.sh GUESS_GAME OUTPUT_DIR}
here=$(cd "$(dirname "$0")" && pwd)
title='Orvand Keldorian and Tolmare Guess Game'
for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "window_screen: $tool is not installed" >&2; exit 1; }
done
[ -x "$game" ] || { echo "window_screen: $game is not a program" >&2; exit 1; }
game=$(cd "$(dirname "$game")" && pwd)/$(basename "$game")
mkdir -p "$out"
. "$here/../../tools/xvfb_session.sh"

# ---- One case, in a subshell of its own: $dir holds its files, its result goes to $dir/result.

fail() { echo "$*" >"$dir/result"; exit 1; }
running() { kill -0 "$game_pid" 2>/dev/null; }
shoot() { import -window root "$dir/$1.ppm" && convert "$dir/$1.ppm" "$dir/$1.png"; }
gl_loaded() { grep -qE 'swrast_dri|libGLX_mesa|libGL\.so' "/proc/$game_pid/maps"; }

# launch SCREEN [VAR=VALUE]... -- [OPTION]...: the game on a fresh X server, up to its rings.
launch() {
  local screen=$1 settings=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  rm -rf "$dir" && mkdir -p "$dir"
  pids=()  # this case's own servers; the others' are theirs to end
  trap cleanup EXIT
  start_xvfb "$dir/display" "$screen" 2>"$dir/xvfb-start.txt" || fail "$(cat "$dir/xvfb-start.txt")"
  env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "${settings[@]}" \
    "$game" --log "$dir/log.jsonl" "$@" >/dev/null 2>"$dir/stderr.txt" &
  game_pid=$!
  window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1)
  [ -n "$window" ] || fail "no window (stderr: $(cat "$dir/stderr.txt"))"
  for _ in $(seq 100); do grep -q '"event":"pause"' "$dir/log.jsonl" 2>/dev/null && break; sleep 0.1; done
  grep -q '"event":"pause"' "$dir/log.jsonl" || fail "the rings' pause did not come"
  sleep 0.5
  geometry
}

geometry() { eval "$(xdotool getwindowgeometry --shell "$window")"; }

expect_size() {
  [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ] || fail "the window is $WIDTH x $HEIGHT, not $1 x $2"
}

rings_round() {
  shoot "$1"
  python3 "$here/check_window.py" rings "$dir/$1.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" >"$dir/$1.txt" 2>&1 ||
    fail "the rings are not round ($1): $(cat "$dir/$1.txt")"
}

finish() {
  kill -TERM "$game_pid"
  for _ in $(seq 50); do running || break; sleep 0.1; done
  running && fail "still running 5 s after SIGTERM"
  wait "$game_pid"
  local status=$?
  game_pid=
  [ "$status" -eq 143 ] || fail "ended with status $status, not SIGTERM's 143 (stderr: $(cat "$dir/stderr.txt"))"
  echo ok >"$dir/result"
}

default_case() {
  dir="$out/default"
  launch 1920x1080x24 --
  expect_size 960 720
  rings_round rings
  python3 "$here/check_picture.py" blended "$dir/rings.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" >"$dir/blended.txt" 2>&1 ||
    fail "the sharp picture shows no smooth scale: $(cat "$dir/blended.txt")"
  gl_loaded && fail "GL was loaded where it is only a software rasteriser"
  finish
}

scale_case() {
  dir="$out/scale"
  launch 1920x1080x24 -- --scale 2
  expect_size 1280 960
  rings_round rings
  finish
}

square_case() {
  dir="$out/square"
  launch 1920x1080x24 -- --aspect square
  expect_size 960 720
  shoot rings
  # 640 x 350 at one and a half times: 960 x 525, centred.
  python3 "$here/check_picture.py" ring "$dir/rings.ppm" "$X" $((Y + 97)) 960 525 1.32 1.42 >"$dir/ring.txt" 2>&1 ||
    fail "square pixels: $(cat "$dir/ring.txt")"
  finish
}

integer_case() {
  dir="$out/integer"
  launch 1920x1080x24 -- --scale 2 --scaling integer
  expect_size 1280 960
  shoot rings
  # Within the 4:3 picture of 1280 x 960: twice across, twice down, so 1280 x 700 at y 130.
  python3 "$here/check_picture.py" whole "$dir/rings.ppm" "$X" $((Y + 130)) 1280 700 2 2 >"$dir/whole.txt" 2>&1 ||
    fail "not whole pixels: $(cat "$dir/whole.txt")"
  finish
}

# renderer_case NAME DRIVER GL: the renderer SDL_RENDER_DRIVER names; GL yes or no.
renderer_case() {
  dir="$out/$1"
  launch 1280x1024x24 SDL_RENDER_DRIVER="$2" --
  rings_round rings
  if [ "$3" = yes ]; then gl_loaded || fail "SDL_RENDER_DRIVER=$2 did not load GL"; fi
  if [ "$3" = no ]; then gl_loaded && fail "SDL_RENDER_DRIVER=$2 loaded GL"; fi
  finish
}

# huge_case NAME [VAR=VALUE]: the window made as large as X allows from outside.
huge_case() {
  dir="$out/$1"
  launch 1280x1024x24 "${@:2}" --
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

cases=()
( default_case ) & cases+=($!)
( scale_case ) & cases+=($!)
( square_case ) & cases+=($!)
( integer_case ) & cases+=($!)
( renderer_case opengl opengl yes ) & cases+=($!)
( renderer_case software software no ) & cases+=($!)
( huge_case huge-software ) & cases+=($!)
( huge_case huge-opengl SDL_RENDER_DRIVER=opengl ) & cases+=($!)
for pid in "${cases[@]}"; do wait "$pid"; done

failed=0
for name in default scale square integer opengl software huge-software huge-opengl; do
  result=$(cat "$out/$name/result" 2>/dev/null || echo "no result")
  echo "window_screen: $name: $result"
  [ "$result" = ok ] || failed=1
done
[ "$failed" -eq 0 ] && echo "window_screen: all checks passed"
exit "$failed"
