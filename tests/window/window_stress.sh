#!/usr/bin/env bash
# The real guess-game under virtual X servers, pushed: closed at several moments (during the welcome
# rings, the cascade's bells, the title tune, a line read and the melt; by SIGTERM and by a window
# manager's WM_DELETE_WINDOW) it must end at once with status 0; flooded with thousands of keys
# during a pause, a tune and a line read, its window must keep answering and the game go on with
# the guesses typed after the flood. Each case runs on its own X server, all at once.
# Usage: window_stress.sh GUESS_GAME OUTPUT_DIR
set -u

game=${1:?usage: window_stress.sh GUESS_GAME OUTPUT_DIR}
out=${2:?usage: window_stress.sh GUESS_GAME OUTPUT_DIR}
here=$(cd "$(dirname "$0")" && pwd)
title='Orvand Keldorian and Tolmare Guess Game'
for tool in Xvfb xdotool xwininfo import python3; do
  command -v "$tool" >/dev/null || { echo "window_stress: $tool is not installed" >&2; exit 1; }
done
[ -x "$game" ] || { echo "window_stress: $game is not a program" >&2; exit 1; }
game=$(cd "$(dirname "$game")" && pwd)/$(basename "$game")
mkdir -p "$out"
. "$here/../../tools/xvfb_session.sh"

# ---- One case, in a subshell of its own: $dir holds its files, its result goes to $dir/result.

fail() { echo "$*" >"$dir/result"; exit 1; }
running() { kill -0 "$game_pid" 2>/dev/null; }
count() { grep -c "$1" "$dir/log.jsonl" 2>/dev/null || true; }
last_is_pause() { tail -n 1 "$dir/log.jsonl" 2>/dev/null | grep -q '"event":"pause"'; }

launch() {
  rm -rf "$dir" && mkdir -p "$dir"
  trap cleanup EXIT
  start_xvfb "$dir/display" 1024x768x24 2>"$dir/xvfb-start.txt" || fail "$(cat "$dir/xvfb-start.txt")"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$game" --log "$dir/log.jsonl" >/dev/null 2>"$dir/stderr.txt" &
  game_pid=$!
  window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1)
  [ -n "$window" ] || fail "no window (stderr: $(cat "$dir/stderr.txt"))"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
}

# Cuts every pause with Shift until the log holds at least $2 lines matching $1.
advance_until() {
  for _ in $(seq 600); do
    [ "$(count "$1")" -ge "$2" ] && return 0
    running || fail "guess-game ended before $2 × $1 (stderr: $(cat "$dir/stderr.txt"))"
    last_is_pause && xdotool key shift
    sleep 0.1
  done
  fail "no $2 × $1 within a minute"
}

responsive() {
  timeout 5 xwininfo -id "$window" >/dev/null 2>&1 || fail "the window did not answer after $1"
  running || fail "guess-game ended after $1"
}

close_and_check() {
  case $1 in
    term) kill -TERM "$game_pid" ;;
    wm) python3 "$here/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW" ;;
  esac
  for _ in $(seq 50); do running || break; sleep 0.1; done
  running && fail "still running 5 s after the close ($1)"
  wait "$game_pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "closed ($1), ended with status $status (stderr: $(cat "$dir/stderr.txt"))"
  grep -Eqi 'sanitizer|runtime error|segmentation|abort|X Error|terminate' "$dir/stderr.txt" &&
    fail "complaints on closing: $(cat "$dir/stderr.txt")"
  grep -q '"event":"exit","status":0' "$dir/log.jsonl" || fail "the log holds no exit with status 0"
  echo ok >"$dir/result"
}

close_case() {  # NAME HOW PATTERN COUNT
  dir="$out/$1"
  launch
  if [ "$4" -gt 0 ]; then advance_until "$3" "$4"; else sleep 0.2; fi
  close_and_check "$2"
}

flood() { printf "%${1}s" '' | tr ' ' x; }

flood_case() {
  dir="$out/flood"
  launch
  advance_until '"event":"pause"' 1
  xdotool type --delay 1 "$(flood 2000)"  # the first key ends the rings' pause
  responsive "2000 keys in a pause"
  advance_until '"event":"tone"' 1
  xdotool type --delay 1 "$(flood 2000)"
  responsive "2000 keys in the title tune"
  advance_until '"event":"input"' 1
  import -window root "$dir/before.png"
  xdotool type --delay 1 "$(flood 2000)"
  responsive "2000 keys in a line read"
  # Past the line's 255 characters each key rings the bell and holds the game half a second, so
  # the buffer still holds keys and a key pressed now would be dropped: wait for the bells to end.
  local bells=-1
  for _ in $(seq 60); do
    [ "$(count '"event":"bell"')" -eq "$bells" ] && break
    bells=$(count '"event":"bell"')
    sleep 1
  done
  responsive "the bells of a full line"
  # The full line is no number: "Redo from start", then the two guesses, then the lose screen.
  xdotool key Return
  advance_until '"event":"input"' 2
  xdotool type --delay 60 11 && xdotool key Return
  advance_until '"event":"input"' 3
  xdotool type --delay 60 12 && xdotool key Return
  advance_until '"event":"line"' 2
  sleep 0.5
  import -window root "$dir/after.png"
  cmp -s "$dir/before.png" "$dir/after.png" && fail "the screen did not change after the flood"
  # The flooded line was rejected; the guesses typed after it came through whole.
  python3 - "$dir/log.jsonl" <<'PY' || fail "the guesses after the flood were lost: $(grep '"line"' "$dir/log.jsonl")"
import json, sys
events = list(map(json.loads, open(sys.argv[1])))
assert any(e["event"] == "text" and "Redo from start" in e["text"] for e in events), "no Redo from start"
assert [e["value"] for e in events if e["event"] == "line"] == [11, 12]
PY
  advance_until '"event":"seed"' 60  # well into the melt
  close_and_check wm
}

# ---- All cases at once.

pids=()
( close_case rings term x 0 ) & pids+=($!)
( close_case bells wm '"event":"bell"' 1 ) & pids+=($!)
( close_case tune term '"event":"tone"' 1 ) & pids+=($!)
( close_case line wm '"event":"input"' 1 ) & pids+=($!)
( flood_case ) & pids+=($!)
for pid in "${pids[@]}"; do wait "$pid"; done

failed=0
for name in rings bells tune line flood; do
  result=$(cat "$out/$name/result" 2>/dev/null || echo "no result")
  echo "window_stress: $name: $result"
  [ "$result" = ok ] || failed=1
done
[ "$failed" -eq 0 ] && echo "window_stress: all checks passed"
exit "$failed"
