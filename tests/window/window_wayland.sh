#!/usr/bin/env bash
# The real guess-game under a Wayland compositor: weston with its X11 backend inside a private
# Xvfb (weston's window on the X screen is its output; keys sent to it reach the game through
# SDL's wayland driver and SDL's own key events), each case on servers of its own, all at once:
# - the game with no X display at all opens its window on weston and draws its first frame (the
#   rings, round), a Shift sent to weston's window ends a pause (the rings', or the next when
#   theirs ran out first), two guesses typed are read, SIGTERM ends it with 143 and a complete
#   log, and its recording replays the same game; a game whose rings a starved weston never
#   showed is played again, three at most;
# - on an output of scale 2 the window keeps its size in the output's units, twice as many of
#   the output's pixels across and down, and the picture is drawn at those pixels;
# - a compositor without a seat (weston's headless backend offers no keyboard): one line and
#   status 1 where there is no X display, the X display instead where there is one.
# Usage: window_wayland.sh GUESS_GAME OUTPUT_DIR [CASE...]
. "$(dirname "$0")/window_lib.sh"
need Xvfb xdotool import python3 weston
check="python3 $here/check_window.py"
wayland="python3 $here/check_wayland.py"
rm -rf "$out" && mkdir -p "$out"

# ---- One case, in a subshell of its own (run_cases): $dir holds its files.

# on_weston SCALE [OPTION]...: Xvfb, weston of 1024 x 768 at SCALE inside it, and the game on weston
# alone (no DISPLAY), with SDL's dummy audio driver.
on_weston() {
  local scale=$1
  shift
  start_xvfb "$dir/display" $((1024 * scale))x$((768 * scale))x24 2>"$dir/xvfb-start.txt" || fail "$(cat "$dir/xvfb-start.txt")"
  start_weston "$dir/weston" x11 --width=1024 --height=768 --scale="$scale" 2>"$dir/weston-start.txt" ||
    fail "$(cat "$dir/weston-start.txt")"
  output="0 0 $((1024 * scale)) $((768 * scale))"  # weston's window: the X screen's top left
  # The game's window is found against the shell's background, which a busy machine may draw
  # late: the game starts once the output's far corner is no longer black.
  local _
  for _ in $(seq 100); do
    import -window root -crop 1x1+$((1024 * scale - 1))+$((768 * scale - 1)) +repage -depth 8 txt:- 2>/dev/null |
      grep -q '#000000' || break
    sleep 0.1
  done
  # Keys go to the X window under the pointer (no X window manager): weston's.
  xdotool mousemove $((512 * scale)) $((600 * scale))
  env -u DISPLAY "${weston_env[@]}" SDL_AUDIODRIVER=dummy "${game_env[@]}" \
    "$game" --log "$dir/log.jsonl" "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
  game_pid=$!
  wait_for '"event":"pause"' 1 30
  grep -q 'libwayland-client' "/proc/$game_pid/maps" || fail "the game did not load the Wayland client library"
}

# The window found on weston's output in the shot NAME: sets X Y WIDTH HEIGHT.
find_window() {
  local found
  # shellcheck disable=SC2086
  found=$($wayland window "$dir/$1.ppm" $output 2>"$dir/$1.txt") || return 1
  read -r X Y WIDTH HEIGHT <<<"$found"
}

# The rings round in the shot NAME, shot again until they show. The game goes on at its own pace
# whatever the compositor does with the frames it is given, and a starved compositor (weston
# inside a busy Xvfb) can show them seconds late, or keep an older frame up past the rings' whole
# pause: the shots go on until five seconds after the pause has ended in the log.
rings_round() {
  local resumed= _
  for _ in $(seq 100); do
    shoot "$1"
    find_window "$1" && $check rings "$dir/$1.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" >"$dir/$1.txt" 2>&1 && return 0
    [ -z "$resumed" ] && [ "$(count '"event":"resume"')" -gt 0 ] && resumed=$SECONDS
    [ -n "$resumed" ] && [ $((SECONDS - resumed)) -ge 5 ] && return 1
    sleep 0.2
  done
  return 1
}

# rings_game NAME SCALE [OPTION]...: on_weston SCALE with the OPTIONs, until the rings show round
# in the shot NAME; a game whose rings the compositor fell too far behind to show is played again
# on servers of its own, three games at most.
rings_game() {
  local name=$1 try
  shift
  for try in 1 2 3; do
    on_weston "$@"
    rings_round "$name" && return 0
    echo "game $try: $(tail -n 1 "$dir/$name.txt")" >>"$dir/replayed.txt"
    start_over
  done
  fail "the rings are not round: $(cat "$dir/$name.txt") (see $dir/$name.png)"
}

# A Shift ends a pause by key. The rings' pause may run out while they are shot, or before the key
# gets there on a busy machine; then it goes to the next pause.
shift_ends_a_pause() {
  local pauses resumes _
  for _ in 1 2 3 4 5; do
    pauses=$(count '"event":"pause"')
    resumes=$(count '"event":"resume"')
    if [ "$pauses" -gt "$resumes" ]; then
      xdotool key shift
      wait_for '"event":"resume"' $((resumes + 1)) 60
      grep '"event":"resume"' "$dir/log.jsonl" | sed -n "$((resumes + 1))p" | grep -q '"by":"key"' && return 0
    else
      wait_for '"event":"pause"' $((pauses + 1)) 60
    fi
  done
  fail "five pauses ran out before a Shift sent in each ended it (last: $(last_event))"
}

play_case() {
  rings_game first 1 --record "$dir/game.rec"
  echo "$WIDTH $HEIGHT" >"$dir/size"
  shift_ends_a_pause
  advance_until '"event":"input"' 1
  xdotool type --delay 60 11 && xdotool key Return
  advance_until '"event":"input"' 2
  xdotool type --delay 60 12 && xdotool key Return
  advance_until '"event":"line"' 2
  [ "$(sed -n 's/.*"event":"line","text":"\([0-9]*\)".*/\1/p' "$dir/log.jsonl" | tr '\n' ' ')" = "11 12 " ] ||
    fail "the guesses were not read: $(grep '"line"' "$dir/log.jsonl")"
  finish
  # The keys as weston gave them, played back headless: the same game.
  "$replay" --play "$dir/game.rec" --log "$dir/replay.jsonl" >"$dir/replay.txt" 2>&1
  $records same-game "$dir/log.jsonl" "$dir/replay.jsonl" >"$dir/same.txt" 2>&1 || fail "the recording replays another game: $(cat "$dir/same.txt")"
}

hidpi_case() {
  rings_game rings 2
  echo "$WIDTH $HEIGHT" >"$dir/size"
  $wayland device "$dir/rings.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" >"$dir/note.txt" 2>"$dir/device.txt" ||
    fail "$(cat "$dir/device.txt")"
  finish
}

# no_seat_case X: weston headless (no seat); the game with an X display beside it (X yes) or not.
no_seat_case() {
  start_weston "$dir/weston" headless 2>"$dir/weston-start.txt" || fail "$(cat "$dir/weston-start.txt")"
  if [ "$1" = no ]; then
    env -u DISPLAY "${weston_env[@]}" SDL_AUDIODRIVER=dummy "$game" --log "$dir/log.jsonl" >/dev/null 2>"$dir/stderr.txt"
    local status=$?
    [ "$status" -eq 1 ] || fail "status $status, not 1 (stderr: $(stderr_text))"
    [ "$(wc -l <"$dir/stderr.txt")" -eq 1 ] && grep -q '^guess-game: the Wayland display guess-weston offers no seat' "$dir/stderr.txt" ||
      fail "not the one line saying so: $(stderr_text)"
    return 0
  fi
  start_xvfb "$dir/display" 2>"$dir/xvfb-start.txt" || fail "$(cat "$dir/xvfb-start.txt")"
  env "${weston_env[@]}" SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy "$game" --log "$dir/log.jsonl" >/dev/null 2>"$dir/stderr.txt" &
  game_pid=$!
  window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1)
  [ -n "$window" ] || fail "no window on the X display (stderr: $(stderr_text))"
  grep -q "^guess-game: the Wayland display guess-weston offers no seat (no keyboard); using the X display $DISPLAY\$" \
    "$dir/stderr.txt" || fail "no line saying so: $(stderr_text)"
  wait_for '"event":"pause"' 1 30
  finish
}

# ---- All cases at once.

run_cases 'play|play_case
hidpi|hidpi_case
no-seat|no_seat_case no
no-seat-x|no_seat_case yes'

# The window at scale 2 is the same size in the output's units: twice the pixels each way.
if [ -s "$out/play/size" ] && [ -s "$out/hidpi/size" ] && [ "$(cat "$out/hidpi/result")" = ok ]; then
  read -r w1 h1 <"$out/play/size"
  read -r w2 h2 <"$out/hidpi/size"
  echo "window: $w1 x $h1 pixels at scale 1, $w2 x $h2 at scale 2"
  [ "$w2" -eq $((2 * w1)) ] && [ "$h2" -eq $((2 * h1)) ] ||
    echo "at scale 2 the window is $w2 x $h2 pixels, not twice $w1 x $h1" >"$out/hidpi/result"
fi
for replayed in "$out"/*/replayed.txt; do
  [ -s "$replayed" ] && sed "s|^|window_wayland: $(basename "$(dirname "$replayed")"): played again, the rings not shown in |" "$replayed"
done
report_cases
