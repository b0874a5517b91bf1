#!/usr/bin/env bash
# The real guess-game in a virtual X server, with SDL's file audio driver: keys sent with xdotool
# cut the pauses and type two wrong guesses; screenshots of the X screen must show round rings and
# the guessing screen's colours; the audio file must hold sound; the run must end with status 0.
# Usage: window_e2e.sh GUESS_GAME OUTPUT_DIR
set -u

game=${1:?usage: window_e2e.sh GUESS_GAME OUTPUT_DIR}
out=${2:?usage: window_e2e.sh GUESS_GAME OUTPUT_DIR}
here=$(cd "$(dirname "$0")" && pwd)
check="python3 $here/check_window.py"
title='Orvand Keldorian and Tolmare Guess Game'

fail() { echo "window_e2e: $*" >&2; exit 1; }
for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (packages: xvfb xdotool imagemagick)"
done
[ -x "$game" ] || fail "$game is not a program"
mkdir -p "$out" && rm -f "$out"/*.ppm "$out"/*.png "$out"/audio.raw "$out"/*.txt
game=$(cd "$(dirname "$game")" && pwd)/$(basename "$game")
cd "$out" || fail "cannot enter $out"

# Arguments, and no display at all: one line each, and a failing status.
"$game" --bogus >/dev/null 2>"$out/usage.txt"
status=$?
[ "$status" -eq 2 ] && grep -q '^usage: guess-game' "$out/usage.txt" && [ "$(wc -l <"$out/usage.txt")" -eq 1 ] ||
  fail "a bad argument gave status $status and: $(cat "$out/usage.txt")"
env -u DISPLAY -u WAYLAND_DISPLAY "$game" >/dev/null 2>"$out/nodisplay.txt"
status=$?
[ "$status" -ne 0 ] && grep -q 'no display.*guess-game-replay runs without' "$out/nodisplay.txt" ||
  fail "without a display: status $status and: $(cat "$out/nodisplay.txt")"

. "$here/../../tools/xvfb_session.sh"
start_xvfb "$out/display" || exit 1

shoot() { import -window root "$out/$1.ppm" && convert "$out/$1.ppm" "$out/$1.png"; }
running() { kill -0 "$game_pid" 2>/dev/null; }
find_window() { timeout 20 xdotool search --sync --name "^$title\$" | head -n 1; }

# Without an audio device the game plays on with one warning; told to quit (the same SDL_QUIT that
# closing the window sends) it ends at once with status 0.
SDL_AUDIODRIVER=none-such "$game" >/dev/null 2>"$out/quit.txt" &
game_pid=$!
[ -n "$(find_window)" ] || fail "no window without an audio device (stderr: $(cat "$out/quit.txt"))"
sleep 0.5
kill -TERM "$game_pid"
for _ in $(seq 50); do running || break; sleep 0.1; done
running && fail "guess-game did not end within 5 s of being told to quit"
wait "$game_pid"
status=$?
game_pid=
[ "$status" -eq 0 ] || fail "told to quit, guess-game ended with status $status"
[ "$(grep -c 'playing without sound' "$out/quit.txt")" -eq 1 ] || fail "no single no-sound warning: $(cat "$out/quit.txt")"

start=$SECONDS
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/audio.raw" "$game" >"$out/stdout.txt" 2>"$out/stderr.txt" &
game_pid=$!

window=$(find_window)
[ -n "$window" ] || fail "no window titled '$title' (stderr: $(cat "$out/stderr.txt"))"
eval "$(xdotool getwindowgeometry --shell "$window")"
area="$X $Y $WIDTH $HEIGHT"
echo "window $window at $area on $DISPLAY"
xdotool windowfocus --sync "$window" 2>/dev/null || true

# The rings stand for a 5-second pause once drawn (a few tenths of a second).
sleep 1
ok=
for attempt in 1 2 3 4 5 6; do
  shoot rings
  if $check rings "$out/rings.ppm" $area; then ok=1; break; fi
  sleep 0.5
done
[ -n "$ok" ] || fail "the rings screenshot does not show round rings (see $out/rings.png)"

# Shift alone ends a pause and types nothing; keep pressing it until the guessing screen shows.
ok=
until [ $((SECONDS - start)) -gt 90 ]; do
  running || fail "guess-game ended before the guessing screen (stderr: $(cat "$out/stderr.txt"))"
  xdotool key shift
  sleep 0.4
  shoot guessing
  if $check guessing "$out/guessing.ppm" $area >"$out/guessing.txt" 2>&1; then ok=1; break; fi
done
[ -n "$ok" ] || fail "the guessing screen did not show (see $out/guessing.png: $(cat "$out/guessing.txt"))"
cat "$out/guessing.txt"

# The first guess is awaited: the cursor blinks at its cell (267 ms on, 267 ms off).
shots=()
for i in 1 2 3 4 5 6 7 8 9 10; do
  shoot "cursor-$i" && shots+=("$out/cursor-$i.ppm")
  sleep 0.13
done
$check cursor $area "${shots[@]}" || fail "the cursor does not blink at the first guess (see $out/cursor-*.png)"

# Ctrl+F5 saves the picture as shown, 4:3, in the working directory, and says where.
xdotool key ctrl+F5
for _ in $(seq 30); do grep -q 'screenshot saved to' "$out/stderr.txt" && break; sleep 0.1; done
saved=$(sed -n 's/^guess-game: screenshot saved to //p' "$out/stderr.txt")
[ -n "$saved" ] && [ "$(dirname "$saved")" = "$(pwd -P)" ] || fail "no screenshot saved here: $(cat "$out/stderr.txt")"
$check png "$saved" || fail "the screenshot $saved is not a 4:3 picture"

# Two wrong guesses (the secret number is 1 to 10), then cut the pauses of the lose screen and the
# credits until the game ends by itself.
xdotool type --delay 60 11 && xdotool key Return
sleep 0.5
xdotool type --delay 60 12 && xdotool key Return
until [ $((SECONDS - start)) -gt 180 ]; do
  running || break
  sleep 0.5
  xdotool key shift 2>/dev/null
done
if running; then fail "guess-game did not end after the lose screen and the credits"; fi
wait "$game_pid"
status=$?
game_pid=
[ "$status" -eq 0 ] || fail "guess-game exited with status $status (stderr: $(cat "$out/stderr.txt"))"
echo "guess-game ended with status 0 after $((SECONDS - start)) s"

$check audio "$out/audio.raw" || fail "the audio file holds no sound"
echo "window_e2e: all checks passed"
