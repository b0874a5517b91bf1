#!/usr/bin/env bash
# The real guess-game in a virtual X server, with SDL's file audio driver, played as a player does.
# First its messages (bad options, help, version, no display, unwritable files), a table of cases.
# Then one whole won game with --log, --record and --screenshot-dir: the window's own keys during
# the rings' pause neither end it nor reach the game, and their screenshots are the screen itself
# (the replay's rings screen, pixel for pixel); screenshots of the X screen show round rings, the
# guessing screen's colours and a blinking cursor; the secret number read from the log wins; on
# the last screen the window's keys leave the game running; closing the window ends it with
# status 0 and the exit record last in the log; the recording played back headless gives the
# same log, event for event and tick for tick; the audio file holds sound.
# Usage: window_e2e.sh GUESS_GAME OUTPUT_DIR
. "$(dirname "$0")/window_lib.sh"
check="python3 $here/check_window.py"
need Xvfb xdotool import python3
rm -rf "$out" && mkdir -p "$out/shots" "$out/messages"
cd "$out" || fail "cannot enter $out"

# ---- Messages: each case runs the game with its arguments (and without a display, or with one that
# is not there) and names the status, a pattern standard error must match in one line (or, for
# help and version, standard output), and a file that must not be left behind.
messages() {
  local failed=0 name status pattern stream leftover env args got text
  while IFS='|' read -r name status stream pattern leftover env args; do
    [ -z "$name" ] && continue
    rm -f "$out/messages/left.jsonl"
    # shellcheck disable=SC2086
    eval "env $env ${game_env[*]} \"\$game\" $args" >"$out/messages/$name.out" 2>"$out/messages/$name.err"
    got=$?
    text=$(cat "$out/messages/$name.$stream")
    if [ "$got" -ne "$status" ]; then
      echo "message case $name: status $got, expected $status (stderr: $(cat "$out/messages/$name.err"))"; failed=1
    elif [ "$stream" = err ] && [ "$(wc -l <"$out/messages/$name.err")" -ne 1 ]; then
      echo "message case $name: not one line: $text"; failed=1
    elif ! grep -Eq -- "$pattern" <<<"$text"; then
      echo "message case $name: '$pattern' not in: $text"; failed=1
    elif [ -n "$leftover" ] && [ -e "$leftover" ]; then
      echo "message case $name: $leftover was left behind"; failed=1
    fi
  done
  return $failed
}
left=$out/messages/left.jsonl
# A settings file with a bad line, given by --config and found where the desktop keeps settings.
mkdir -p "$out/messages/guess-game"
printf '# a player'"'"'s settings\nscaling = blurry\n' | tee "$out/messages/bad.conf" >"$out/messages/guess-game/guess-game.conf"
messages <<EOF || fail "the messages are wrong"
settings-line|2|err|^guess-game: $out/messages/bad.conf: line 2: scaling = blurry: expected sharp, integer, pixel or smooth; try --help$|$left||--config $out/messages/bad.conf --log $left
settings-found|2|err|^guess-game: $out/messages/guess-game/guess-game.conf: line 2: scaling = blurry||XDG_CONFIG_HOME=$out/messages|--scale 2
no-config|1|err|cannot open the X display :4097|$left|-u WAYLAND_DISPLAY XDG_CONFIG_HOME=$out/messages DISPLAY=:4097|--no-config --log $left
config-missing|2|err|^guess-game: $out/messages/nosuch.conf: cannot read the settings \(No such file or directory\); try --help$|||--config $out/messages/nosuch.conf
unknown|2|err|^guess-game: unknown option --bogus; try --help$|$left||--bogus --log $left
argument|2|err|unexpected argument extra; try --help|||extra
scale-zero|2|err|^guess-game: --scale 0: expected a whole number from 1 to 8; try --help$|||--scale 0
scale-word|2|err|--scale big: expected a whole number|||--scale=big
scale-missing|2|err|--scale needs a value; try --help|||--scale
scaling|2|err|--scaling blurry: expected sharp, integer, pixel or smooth; try --help|||--scaling blurry
aspect|2|err|--aspect 16:9: expected 4:3 or square|||--aspect 16:9
volume|2|err|--volume 101: expected a whole number from 0 to 100|||--volume 101
mute-value|2|err|--mute takes no value|||--mute=yes
twice|2|err|--log is given twice|$left||--log $left --log $left
same-file|2|err|--log and --record name the same file|$left||--log $left --record $left
same-file-spelt|2|err|^guess-game: --log and --record name the same file; try --help$|$left||--log $left --record $out/messages/./left.jsonl
screenshot-dir|2|err|--screenshot-dir /nonexistent: there is no such folder|||--screenshot-dir /nonexistent
help-short|0|out|Shift alone cuts it short and types nothing|||-h
help-keys|0|out|Ctrl\+F5, PrintScreen|||--help
help-quit|0|out|Close the window to quit|||--help
help-ctrl-q|0|out|Ctrl\+Q +end the game at once|||--help
help-last-screen|0|out|the title says "press a key to end"|||--help
version-short|0|out|^guess-game [0-9]+\.[0-9]+\.[0-9]+$|||-V
help-full|4|err|^guess-game: cannot write to standard output \(No space left on device\)$|||--help >/dev/full
version-full|4|err|cannot write to standard output|||--version >/dev/full
no-display|1|err|neither DISPLAY nor WAYLAND_DISPLAY is set.*guess-game-replay runs without a display|$left|-u DISPLAY -u WAYLAND_DISPLAY|--log $left
display-named|1|err|^guess-game: cannot open the X display :4097 \(.*\); guess-game-replay runs without|$left|-u WAYLAND_DISPLAY DISPLAY=:4097|--log $left --record $left.rec
unwritable-log|4|err|^guess-game: /nonexistent/log.jsonl: cannot open for writing \(No such file or directory\)$|||--log /nonexistent/log.jsonl
unwritable-record|4|err|^guess-game: /proc/game.rec: cannot open for writing|$left||--log $left --record /proc/game.rec
EOF
[ -e "$left.rec" ] && fail "a recording was left behind without a display"
echo "window_e2e: the messages are right"

# The window's own keys and the desktop's chord: none may reach the game.
# The screenshot keys come first, half a second into the rings' pause, so that both shots are of
# the rings however long the checks after them take on a busy machine: the pause begins once the
# game has drawn them, and a busy machine's window can then still be showing an earlier frame for
# a moment, which a screenshot, of the picture shown, would be too.
screenshot_keys() { xdotool key ctrl+F5 && sleep 0.1 && xdotool key Print; }
window_keys() {
  xdotool key alt+Return && sleep 0.3 && xdotool key F11 && sleep 0.3 && xdotool key alt+Tab
  # Without a window manager, leaving full screen keeps the renderer at the screen's size until the
  # window is next resized (a fault of presenting, not of the keys): nudge it back.
  xdotool windowsize "$window" 650 490 && sleep 0.2 && xdotool windowsize "$window" 640 480 && sleep 0.3
}
saved_shots() { grep -c 'screenshot saved to' "$out/stderr.txt" 2>/dev/null || true; }

start=$SECONDS
launch SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/audio.raw" -- --record "$out/game.rec" --screenshot raw --screenshot-dir "$out/shots"
wait_for '"event":"pause"' 1 20
sleep 0.5
screenshot_keys
eval "$(xdotool getwindowgeometry --shell "$window")"
area="$X $Y $WIDTH $HEIGHT"
echo "window $window at $area on $DISPLAY"
ok=
for _ in 1 2 3 4 5 6; do
  shoot rings
  if $check rings "$out/rings.ppm" $area; then ok=1; break; fi
  sleep 0.3
done
[ -n "$ok" ] || fail "the rings screenshot does not show round rings (see $out/rings.png)"

# The rest of the rings' 5-second pause: the window's keys neither end it nor reach the keyboard.
window_keys
wait_for '"event":"resume"' 1 10
grep -q '"event":"resume","by":"time"' "$out/log.jsonl" ||
  fail "the window's keys ended the rings' pause: $(grep resume "$out/log.jsonl")"
grep -q '"press"' "$out/game.rec" && fail "the window's keys reached the game: $(grep press "$out/game.rec")"
for _ in $(seq 30); do [ "$(saved_shots)" -ge 2 ] && break; sleep 0.1; done
[ "$(saved_shots)" -eq 2 ] || fail "not two screenshots saved: $(cat "$out/stderr.txt")"
# Both are the rings screen of the emulated PC, as the replay draws it for the same clock.
clock=$(python3 -c 'import json,sys; c=json.loads(open(sys.argv[1]).readlines()[1])["clock"]; print(f"{c//360000:02}:{c//6000%60:02}:{c//100%60:02}.{c%100:02}")' "$out/game.rec")
"$replay" --clock "$clock" --keys '' --screens "$out/replay-screens" >/dev/null 2>&1
sed -n 's/^guess-game: screenshot saved to //p' "$out/stderr.txt" >"$out/shots.txt"
while read -r shot; do
  [ "$(dirname "$shot")" = "$out/shots" ] || fail "the screenshot $shot is not in the screenshot folder"
  $records screen "$shot" "$out/replay-screens/001-pause.png" || fail "the screenshot $shot is not the rings screen"
done <"$out/shots.txt"

# Shift alone ends a pause and types nothing; on to the guessing screen.
advance_until '"event":"input"' 1
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$window")"
area="$X $Y $WIDTH $HEIGHT"
shoot guessing
$check guessing "$out/guessing.ppm" $area >"$out/guessing.txt" 2>&1 ||
  fail "the guessing screen did not show (see $out/guessing.png: $(cat "$out/guessing.txt"))"
cat "$out/guessing.txt"
shots=()
for i in 1 2 3 4 5 6 7 8 9 10; do
  shoot "cursor-$i" && shots+=("$out/cursor-$i.ppm")
  sleep 0.13
done
$check cursor $area "${shots[@]}" || fail "the cursor does not blink at the first guess (see $out/cursor-*.png)"

# The secret number, from its event in the log, wins at the first attempt.
secret=$(sed -n 's/.*"event":"secret","number":\([0-9]*\).*/\1/p' "$out/log.jsonl" | head -n 1)
[ -n "$secret" ] || fail "no secret number in the log"
xdotool type --delay 80 "$secret" && xdotool key Return
wait_for '"event":"line"' 1 10
grep -q "\"text\":\"You won!\"" "$out/log.jsonl" || advance_until '"text":"You won!"' 1
# The last screen after a win: a pause of 99999 seconds, which the window's keys leave running.
advance_until '"event":"pause","seconds":99999' 1
sleep 0.3
# ... and the title says so.
[ "$(xdotool getwindowname "$window")" = "$title - press a key to end" ] ||
  fail "the last screen's title is '$(xdotool getwindowname "$window")'"
resumes=$(count '"event":"resume"')
screenshot_keys && sleep 0.1 && window_keys
sleep 1
running || fail "the window's keys ended the game on its last screen"
[ "$(count '"event":"resume"')" -eq "$resumes" ] || fail "the window's keys ended the last pause"
[ "$(saved_shots)" -eq 4 ] || fail "not four screenshots saved: $(cat "$out/stderr.txt")"

# Closing the window ends the game at once, with status 0 and the exit record last.
python3 "$here/close_window.py" "$window" || fail "could not ask the window to close"
ended "the close" 0
echo "guess-game won and closed after $((SECONDS - start)) s"

# The recording played back headless is the same game.
$records recording "$out/game.rec" || fail "the recording is damaged"
"$replay" --play "$out/game.rec" --log "$out/replay.jsonl" >"$out/replay.txt" 2>&1
# The window was closed on the last screen; the recording's end line stops the replay there too.
tail -n 1 "$out/game.rec" | grep -q '"exit":0}$' || fail "the recording does not end with the exit"
$records same-game "$out/log.jsonl" "$out/replay.jsonl" || fail "the replayed recording is another game"

$check audio "$out/audio.raw" || fail "the audio file holds no sound"
echo "window_e2e: all checks passed"
