#!/usr/bin/env bash
# The real guess-game under virtual X servers, ended every way it can be and flooded with keys.
# Each case runs on an X server of its own, and asks the game itself (its status, its standard
# error, its log) whether it answered:
# - every way of ending (the window closed, Ctrl+Q in a window and in full screen, SIGINT, SIGTERM,
#   SIGHUP, SIGQUIT, SIGPIPE, the X server gone) at a moment of its own (the rings, the cascade's
#   bells, the title tune, a line read, the melt): the right status, one line on standard error,
#   and a log of whole JSON lines whose last is the exit record;
# - a game killed with SIGKILL in the melt leaves a recording that plays back up to that point;
# - a second game asking for the same --log is refused, and so is the replay tool, leaving the first
#   one's file whole; a log removed or replaced under the game is told at its end;
# - the keys as SDL's own events give them (other displays than X11) follow the same rules;
# - a screenshot that cannot be written says why;
# - 50,000 keys sent through XTest as fast as it takes them (during a pause, during a line read):
#   the window still answers a close or SIGTERM within seconds, and the guesses typed after the
#   flood are read; 300 presses of F11 leave SIGTERM answered within 3 s;
# - a --log pipe whose reader goes away ends the game as SIGPIPE does, within 3 s;
# - SIGTERM while the window opens leaves this game's log with its exit record, not an older one;
# - SIGTERM then SIGINT: one status, the first, in the log and the exit;
# - a log on a disk that fills up keeps whole lines and ends with the exit record;
# - a window unmapped for 3.5 s in the rings' pause holds the emulated PC's clock: the pause ends
#   3.5 s later by the real clock, on the tick it would have anyway, and the recording replays the same;
#   unmapped in the title tune, the tune falls silent meanwhile and plays its rest once back.
# Usage: window_stress.sh GUESS_GAME OUTPUT_DIR [CASE...]
. "$(dirname "$0")/window_lib.sh"
flood_keys=50000
# Seconds from the flood's end to the game's end: a window that goes deaf takes a minute, one that
# answers well under a second; the bound holds on a loaded 2-core machine.
answer_limit=10
quick_limit=3  # seconds, for what has nothing to wade through
need Xvfb xdotool python3
now() { date +%s.%N; }
since() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.2f}')" "$1" "$(now)"; }
within() { python3 -c "import sys; sys.exit(float(sys.argv[1]) > float(sys.argv[2]))" "$1" "$2"; }

# The game on a fresh X server with OPTION... as they are (no --log of launch's own), not waited for.
start_game() {
  start_xvfb "$dir/display" 1024x768x24 2>"$dir/xvfb-start.txt" || fail "$(cat "$dir/xvfb-start.txt")"
  env SDL_AUDIODRIVER=dummy "${game_env[@]}" "$game" "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
  game_pid=$!
}

# Waits up to $1 seconds for the game to end; its status in $status.
wait_end() {
  local _
  for _ in $(seq $(($1 * 20))); do running || break; sleep 0.05; done
  running && fail "still running $1 s later (stderr: $(stderr_text))"
  wait "$game_pid"
  status=$?
  game_pid=
}

# ---- One case, in a subshell of its own (run_cases): $dir holds its files.

# Into the melt: two wrong guesses, then on through the lose screen and the credits.
to_the_melt() {
  advance_until '"event":"input"' 1
  xdotool type --delay 60 11 && xdotool key Return
  advance_until '"event":"input"' 2
  xdotool type --delay 60 12 && xdotool key Return
  advance_until '"event":"seed"' 60
}

moment() {
  case $1 in
    rings) advance_until '"event":"pause"' 1 ;;
    bells) advance_until '"event":"bell"' 2 ;;
    tune) advance_until '"event":"tone"' 1 ;;
    line) advance_until '"event":"input"' 1 ;;
    melt) to_the_melt ;;
  esac
}

# The game ended by $1 (how) must end within 5 s with status $2, one line $3 on standard error (or
# none), and the exit record with that status last in a log of whole lines.
ended_saying() {
  local how=$1 expect=$2 line=$3
  ended "$how" "$expect"
  if [ -n "$line" ]; then
    [ "$(stderr_text)" = "$line" ] || fail "$how: standard error is not the one line '$line': $(stderr_text)"
  else
    [ -s "$dir/stderr.txt" ] && fail "$how: standard error is not empty: $(stderr_text)"
  fi
  return 0
}

# How it ends: close (a window manager's WM_DELETE_WINDOW), Ctrl+Q (in a window or full screen), a
# signal's name, or lost (the X server killed under the game).
end_case() {  # NAME MOMENT HOW
  launch --screen 1024x768x24
  moment "$2"
  case $3 in
    close)
      python3 "$here/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW"
      ended_saying "the close" 0 "" ;;
    ctrl+q)
      xdotool key ctrl+q
      ended_saying "Ctrl+Q" 0 "" ;;
    ctrl+q-full)
      xdotool key F11 && sleep 0.5 && xdotool key ctrl+q
      ended_saying "Ctrl+Q in full screen" 0 "" ;;
    lost)
      kill "${pids[0]}"  # this case's X server
      pids=("${pids[@]:1}")  # gone: its number may go to another process before the clean-up
      ended_saying "the X server's end" 1 "guess-game: lost the connection to the X display $DISPLAY" ;;
    *)
      local number
      number=$(kill -l "$3")
      kill -s "$3" "$game_pid"
      ended_saying "SIG$3" $((128 + number)) "guess-game: stopped by SIG$3" ;;
  esac
}

# Killed outright in the melt: the recording is whole up to there and plays back as far.
killed_case() {
  launch --screen 1024x768x24 -- --record "$dir/game.rec"
  to_the_melt
  kill -KILL "$game_pid"
  wait "$game_pid" 2>/dev/null
  game_pid=
  $records recording "$dir/game.rec" >"$dir/recording.txt" 2>&1 || fail "the recording: $(cat "$dir/recording.txt")"
  # The recording has no end line. After the melt the game ends by itself (status 0); a kill before
  # it leaves the replay waiting for a key (status 3). Either way the replay says the recording ended.
  "$replay" --play "$dir/game.rec" --log "$dir/replay.jsonl" >"$dir/replay.txt" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || fail "the replay: status $status ($(cat "$dir/replay.txt"))"
  grep -q 'recording ended' "$dir/replay.txt" || fail "the replay does not say the recording ended: $(cat "$dir/replay.txt")"
  # The window's log, as far as the kill let it go, is the replay's own beginning.
  local lines
  lines=$(grep -c '"event":"seed"' "$dir/log.jsonl")
  python3 - "$dir/log.jsonl" "$dir/replay.jsonl" <<'PY' || fail "the replay is another game: $(cat "$dir/compare.txt")"
import json, sys
window = [json.loads(line) for line in open(sys.argv[1]) if line.endswith("\n")]
replay = [json.loads(line) for line in open(sys.argv[2])]
# The window's last sounds may lie past the last key; compare up to the last event it saw.
last = max(i for i, e in enumerate(window) if e["event"] not in ("tone", "rest", "bell"))
mismatch = [i for i in range(last + 1) if i >= len(replay) or window[i] != replay[i]]
open(sys.argv[1].replace("log.jsonl", "compare.txt"), "w").write(f"first difference at event {mismatch[:1]}\n")
sys.exit(1 if mismatch else 0)
PY
}

# A second game asking for the first one's log is refused; the first one's file stays its own.
lock_case() {
  launch --screen 1024x768x24
  advance_until '"event":"pause"' 1
  local second
  second=$(SDL_AUDIODRIVER=dummy timeout 10 "$game" --log "$dir/log.jsonl" 2>&1 >/dev/null)
  local status=$?
  [ "$status" -eq 2 ] || fail "the second game: status $status ($second)"
  [ "$second" = "guess-game: $dir/log.jsonl: in use by another game" ] || fail "the second game said: $second"
  # Nor may the replay tool write it.
  second=$("$replay" --keys '{input}5{enter}{input}6{enter}' --log "$dir/log.jsonl" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "the replay: status $status ($second)"
  [ "$(head -n 1 <<<"$second")" = "guess-game-replay: $dir/log.jsonl: in use by another game" ] || fail "the replay said: $second"
  running || fail "the first game ended"
  advance_until '"event":"tone"' 1
  python3 "$here/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW"
  ended_saying "the close" 0 ""
  [ "$(head -n 1 "$dir/log.jsonl")" = '{"tick":0,"event":"mode","mode":9}' ] || fail "the first game's log lost its start"
}

# The keys as SDL's own events give them (the path of displays other than X11): the window's keys
# and a chord leave the rings' pause running, Ctrl alone ends it, a guess typed is read.
sdl_keys_case() {
  launch --screen 1024x768x24 GUESS_SDL_KEY_EVENTS=1 -- --record "$dir/game.rec" --screenshot-dir "$dir"
  advance_until '"event":"pause"' 1
  xdotool key ctrl+F5 alt+Return F11 alt+Tab ctrl+a
  sleep 0.5
  [ "$(count '"event":"resume"')" -eq 0 ] || fail "the window's keys or a chord ended the pause"
  grep -q '"press"' "$dir/game.rec" && fail "the window's keys reached the game: $(grep press "$dir/game.rec")"
  xdotool key ctrl
  advance_until '"event":"resume","by":"key"' 1
  grep -q '"press":"{ctrl}"' "$dir/game.rec" || fail "Ctrl alone was not the key: $(grep press "$dir/game.rec")"
  advance_until '"event":"input"' 1
  xdotool type --delay 60 7 && xdotool key Return
  advance_until '"event":"line"' 1
  grep -q '"event":"line","text":"7","value":7' "$dir/log.jsonl" || fail "the guess was not read: $(grep '"line"' "$dir/log.jsonl")"
  python3 "$here/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW"
  ended_saying "the close" 0 "guess-game: screenshot saved to $(sed -n 's/^guess-game: screenshot saved to //p' "$dir/stderr.txt")"
}

# A screenshot that cannot be written says why, and the game goes on.
failed_shot_case() {
  launch --screen 1024x768x24 -- --screenshot-dir /proc/self
  advance_until '"event":"pause"' 1
  xdotool key Print
  for _ in $(seq 30); do [ -s "$dir/stderr.txt" ] && break; sleep 0.1; done
  grep -Eq '^guess-game: cannot save the screenshot: /proc/self/guess-game-[0-9-]+\.png: cannot open for writing \(.+\)$' \
    "$dir/stderr.txt" || fail "no reason given: $(cat "$dir/stderr.txt")"
  running || fail "the failed screenshot ended the game"
  kill -TERM "$game_pid"
  ended_saying "SIGTERM" 143 "$(head -n 1 "$dir/stderr.txt")
guess-game: stopped by SIGTERM"
}

# 50,000 keys as fast as XTest takes them at MOMENT, then HOW (close or TERM): answered within the
# limit, measured from the end of the flood to the game's end.
flood_case() {  # NAME MOMENT HOW
  launch --screen 1024x768x24
  moment "$2"
  python3 "$here/key_flood.py" "$flood_keys" >"$dir/flood.txt" || fail "the flood: $(cat "$dir/flood.txt")"
  local start status
  start=$(now)
  if [ "$3" = close ]; then
    python3 "$here/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW"
  else
    kill -TERM "$game_pid"
  fi
  for _ in $(seq 600); do running || break; sleep 0.05; done
  local took
  took=$(python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.2f}')" "$start" "$(now)")
  echo "$(cat "$dir/flood.txt"); answered $3 in $took s" >"$dir/note.txt"
  python3 -c "import sys; sys.exit(float(sys.argv[1]) > float(sys.argv[2]))" "$took" "$answer_limit" ||
    fail "after the flood, $3 took $took s"
  if [ "$3" = close ]; then ended_saying "the close" 0 ""; else ended_saying "SIGTERM" 143 "guess-game: stopped by SIGTERM"; fi
}

# A flood in a line read: the window keeps answering and the guesses typed after it are read.
flood_line_case() {
  launch --screen 1024x768x24
  advance_until '"event":"input"' 1
  python3 "$here/key_flood.py" "$flood_keys" >"$dir/flood.txt" || fail "the flood: $(cat "$dir/flood.txt")"
  # Past the line's 255 characters each key rings the bell and holds the game half a second, so
  # the buffer still holds keys and a key pressed now would be dropped: wait for the bells to end.
  local bells=-1
  for _ in $(seq 60); do
    [ "$(count '"event":"bell"')" -eq "$bells" ] && break
    bells=$(count '"event":"bell"')
    sleep 1
  done
  running || fail "guess-game ended in the flood"
  # The full line is no number: "Redo from start", then the two guesses, then the lose screen.
  xdotool key Return
  advance_until '"event":"input"' 2
  xdotool type --delay 60 11 && xdotool key Return
  advance_until '"event":"input"' 3
  xdotool type --delay 60 12 && xdotool key Return
  advance_until '"event":"line"' 2
  python3 - "$dir/log.jsonl" <<'PY' || fail "the guesses after the flood were lost: $(grep '"line"' "$dir/log.jsonl")"
import json, sys
events = list(map(json.loads, open(sys.argv[1])))
assert any(e["event"] == "text" and "Redo from start" in e["text"] for e in events), "no Redo from start"
assert [e["value"] for e in events if e["event"] == "line"] == [11, 12]
PY
  python3 "$here/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW"
  ended_saying "the close" 0 ""
}

# 300 presses of F11 as fast as XTest takes them: each toggle waits on the X server, so the window
# makes only the round's net toggle, and SIGTERM right after is answered at once.
f11_flood_case() {
  launch --screen 1024x768x24
  advance_until '"event":"pause"' 1
  python3 "$here/key_flood.py" 300 F11 >"$dir/flood.txt" || fail "the flood: $(cat "$dir/flood.txt")"
  local start took
  start=$(now)
  kill -TERM "$game_pid"
  for _ in $(seq 600); do running || break; sleep 0.05; done
  took=$(since "$start")
  echo "$(cat "$dir/flood.txt"); answered TERM in $took s" >"$dir/note.txt"
  within "$took" "$quick_limit" || fail "after 300 F11, SIGTERM took $took s"
  ended_saying "SIGTERM" 143 "guess-game: stopped by SIGTERM"
}

# The log is a pipe whose reader leaves after the first line: the game's next line meets a broken
# pipe on the game's own thread, which ends the game as SIGPIPE does.
pipe_log_case() {
  mkfifo "$dir/log.fifo"
  head -n 1 "$dir/log.fifo" >"$dir/read.txt" &
  local reader=$! start took
  start_game --log "$dir/log.fifo"
  wait "$reader"
  start=$(now)
  wait_end 10
  took=$(since "$start")
  echo "ended $took s after the reader left" >"$dir/note.txt"
  [ "$status" -eq 141 ] || fail "status $status, expected 141 (stderr: $(stderr_text))"
  within "$took" "$quick_limit" || fail "the broken pipe took $took s to end the game"
  grep -qx 'guess-game: stopped by SIGPIPE' "$dir/stderr.txt" || fail "standard error: $(stderr_text)"
}

# SIGTERM the moment the game holds its log, while its window opens: the log is this game's, ended
# with its exit record, not an older game's file left as it was.
startup_term_case() {
  printf '%s\n' '{"tick":0,"event":"mode","mode":9}' '{"tick":5,"event":"exit","status":0}' >"$dir/log.jsonl"
  start_xvfb "$dir/display" 1024x768x24 2>"$dir/xvfb-start.txt" || fail "$(cat "$dir/xvfb-start.txt")"
  # Started and watched from one process, so the signal follows the claim within a millisecond.
  SDL_AUDIODRIVER=dummy python3 - "$dir" "${game_env[@]}" "$game" --log "$dir/log.jsonl" <<'PY' >"$dir/status.txt" 2>"$dir/stderr.txt"
import os, signal, subprocess, sys, time
folder, command = sys.argv[1], sys.argv[2:]
env = dict(os.environ)
while "=" in command[0]:
    key, value = command.pop(0).split("=", 1)
    env[key] = value
game = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL)
log, deadline = os.path.join(folder, "log.jsonl"), time.time() + 10
while time.time() < deadline and game.poll() is None:
    try:
        if any(os.readlink(f"/proc/{game.pid}/fd/{fd}") == log for fd in os.listdir(f"/proc/{game.pid}/fd")):
            break
    except OSError:
        pass
game.send_signal(signal.SIGTERM)
print(game.wait(timeout=10))
PY
  status=$(cat "$dir/status.txt")
  [ "$status" = 143 ] || fail "status $status, expected 143 (stderr: $(stderr_text))"
  $records ends "$dir/log.jsonl" 143 >"$dir/ends.txt" 2>&1 || fail "the log: $(cat "$dir/ends.txt")"
  grep -q '"status":0' "$dir/log.jsonl" && fail "the older game's exit is still in the log"
  grep -qx 'guess-game: stopped by SIGTERM' "$dir/stderr.txt" || fail "standard error: $(stderr_text)"
  echo "log: $(wc -l <"$dir/log.jsonl") lines" >"$dir/note.txt"
}

# The log removed while the game plays, or another file put in its place: the game says so at its
# end, and the file put there is left alone.
removed_log_case() {
  launch --screen 1024x768x24
  advance_until '"event":"pause"' 1
  rm "$dir/log.jsonl"
  echo "another file" >"$dir/log.jsonl"
  kill -TERM "$game_pid"
  wait_end 5
  [ "$status" -eq 143 ] || fail "status $status, expected 143 (stderr: $(stderr_text))"
  grep -qx "guess-game: $dir/log.jsonl: replaced by another file while the game wrote it" "$dir/stderr.txt" ||
    fail "standard error: $(stderr_text)"
  [ "$(cat "$dir/log.jsonl")" = "another file" ] || fail "the file put in its place was changed"
}

# SIGTERM, then SIGINT before the game has ended: one status, the first, in the log and the exit.
term_int_case() {
  launch --screen 1024x768x24
  advance_until '"event":"tone"' 1
  kill -TERM "$game_pid"
  sleep 0.02  # two signals pending at once are read lowest number first
  kill -INT "$game_pid"
  ended_saying "SIGTERM then SIGINT" 143 "guess-game: stopped by SIGTERM"
}

# The log on a disk that fills up (a 4 KiB tmpfs, where the machine lets a test mount one): whole
# lines, the exit record last, and the game says the write failed.
full_disk_case() {
  mkdir -p "$dir/disk"
  if ! mount -t tmpfs -o size=4k tmpfs "$dir/disk" 2>"$dir/mount.txt"; then
    echo "skipped: cannot mount a tmpfs here ($(cat "$dir/mount.txt"))" >"$dir/note.txt"
    return 0
  fi
  : >"$dir/disk/log.jsonl"
  ln -s disk/log.jsonl "$dir/log.jsonl"
  launch --screen 1024x768x24
  local size=-1 still=0 _
  for _ in $(seq 300); do  # Shift cuts the pauses until the log has not grown for 2 s
    running || break
    xdotool key shift
    sleep 0.2
    if [ "$(stat -c %s "$dir/disk/log.jsonl")" -eq "$size" ]; then still=$((still + 1)); else still=0; fi
    [ "$still" -ge 10 ] && break
    size=$(stat -c %s "$dir/disk/log.jsonl")
  done
  python3 "$here/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW"
  wait_end 5
  cp "$dir/disk/log.jsonl" "$dir/full-log.jsonl"
  umount -l "$dir/disk"
  [ "$status" -eq 4 ] || fail "status $status, expected 4 (stderr: $(stderr_text))"
  grep -qx "guess-game: $dir/log.jsonl: write failed (No space left on device)" "$dir/stderr.txt" ||
    fail "standard error: $(stderr_text)"
  $records ends "$dir/full-log.jsonl" 0 >"$dir/ends.txt" 2>&1 || fail "the log: $(cat "$dir/ends.txt")"
}

# Unmapped (SDL's hidden; a minimise where a window manager unmaps it) from 2 s into the rings'
# 5-second pause until 5.5 s: the pause is still on when the window is back, and ends by time
# 3.5 s later, at the same tick as without the hold, as the recording played back says.
hold_case() {
  launch --screen 1024x768x24 -- --record "$dir/game.rec"
  wait_for '"event":"pause"' 1 20
  local begun
  begun=$(now)
  sleep 2
  xdotool windowunmap --sync "$window" || fail "could not unmap the window"
  sleep 3.5
  xdotool windowmap --sync "$window" || fail "could not map the window again"
  [ "$(count '"event":"resume"')" -eq 0 ] || fail "the pause ended while the window was unmapped (after $(since "$begun") s)"
  wait_for '"event":"resume"' 1 10
  local took
  took=$(since "$begun")
  echo "the rings' pause ended $took s after it was seen" >"$dir/note.txt"
  within 7.5 "$took" || fail "the pause ended $took s after it began: the clock ran on while unmapped"
  within "$took" 12 || fail "the pause ended only $took s after it began"
  finish
  # The ticks are those of the game without a hold: the headless game's, and its recording's replay.
  "$replay" --keys "wait 10" --log "$dir/plain.jsonl" >/dev/null 2>&1
  diff <(grep -m 2 -E '"event":"(pause|resume)"' "$dir/log.jsonl") \
    <(grep -m 2 -E '"event":"(pause|resume)"' "$dir/plain.jsonl") >"$dir/ticks.txt" ||
    fail "the rings' pause has other ticks than without the hold: $(cat "$dir/ticks.txt")"
  "$replay" --play "$dir/game.rec" --log "$dir/replay.jsonl" >"$dir/replay.txt" 2>&1
  $records same-game "$dir/log.jsonl" "$dir/replay.jsonl" >"$dir/same.txt" 2>&1 ||
    fail "the replayed recording is another game: $(cat "$dir/same.txt")"
}

# Unmapped 0.5 s into the 2-second title tune for 2.5 s: SDL's file driver writes the stream as it
# plays, so what it wrote while the window was away is silence, and the tune's rest follows.
hold_tune_case() {
  launch --screen 1024x768x24 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.raw" -- --record "$dir/game.rec"
  moment tune
  sleep 0.5
  xdotool windowunmap --sync "$window" || fail "could not unmap the window"
  sleep 0.5  # SDL's event, the stream's latency and the file's buffer
  local away back
  away=$(stat -c %s "$dir/audio.raw")
  sleep 2
  back=$(stat -c %s "$dir/audio.raw")
  xdotool windowmap --sync "$window" || fail "could not map the window again"
  sleep 2.5
  finish
  python3 - "$dir/audio.raw" "$away" "$back" >"$dir/tune.txt" 2>&1 <<'PY' || fail "the tune around the hold: $(cat "$dir/tune.txt")"
import array, sys
samples = array.array("h", open(sys.argv[1], "rb").read())
away, back = int(sys.argv[2]) // 2, int(sys.argv[3]) // 2
def loud(part): return sum(1 for s in part if s != 0)
before, held, after = loud(samples[:away]), loud(samples[away:back]), loud(samples[back:])
print(f"sounding samples: {before} before the hold, {held} in it, {after} after it")
sys.exit(1 if held or not before or not after else 0)
PY
  "$replay" --play "$dir/game.rec" --log "$dir/replay.jsonl" >"$dir/replay.txt" 2>&1
  $records same-game "$dir/log.jsonl" "$dir/replay.jsonl" >"$dir/same.txt" 2>&1 ||
    fail "the replayed recording is another game: $(cat "$dir/same.txt")"
}

# ---- The cases, each on its own X server: the endings and the lock at once, then the floods, which
# want the processor to themselves. NAME|what runs it.

endings='close-bells|end_case close-bells bells close
close-line|end_case close-line line close
int-rings|end_case int-rings rings INT
term-tune|end_case term-tune tune TERM
hup-line|end_case hup-line line HUP
quit-bells|end_case quit-bells bells QUIT
pipe-melt|end_case pipe-melt melt PIPE
lost-tune|end_case lost-tune tune lost
ctrlq-line|end_case ctrlq-line line ctrl+q
ctrlq-full-melt|end_case ctrlq-full-melt melt ctrl+q-full
killed|killed_case
lock|lock_case
sdl-keys|sdl_keys_case
failed-shot|failed_shot_case
pipe-log|pipe_log_case
startup-term|startup_term_case
term-int|term_int_case
removed-log|removed_log_case
full-disk|full_disk_case
hold|hold_case
hold-tune|hold_tune_case'
floods='flood-close|flood_case flood-close rings close
flood-term|flood_case flood-term line TERM
f11-flood|f11_flood_case'
flood_line='flood-line|flood_line_case'

run_cases "$endings"
run_cases "$floods"
run_cases "$flood_line"
report_cases
