#!/usr/bin/env bash
# guess-game's costs against a minimal SDL2 program of the project's own (tools/minimal_sdl.c: one
# window, one renderer, one streaming 640 x 480 texture, an audio stream of silence), the two
# interleaved, RUNS (default 5) runs each, on a private Xvfb of 1920 x 1080 with a pulseaudio null
# sink. Prints min/median/max of each and the ratio of the medians:
#   exec to the first picture on the X screen (tools/first_picture polls the root window), also
#     against a bare X program (tools/bare_x: maps a window of one colour), with the target of 4x
#   resident memory 1.5 s after the start
#   CPU of the program and the sound server in the welcome rings' pause, against the minimal
#     program redrawing twice a second
#   CPU while the first guess is awaited, against the minimal program redrawing twice a second
#   CPU during the credits' melt, against the minimal program redrawing 60 times a second
#   a headless lost game with screens, log and WAV against the same game with no outputs
# Usage: tools/measure_vs_minimal.sh [GUESS_GAME [OUTPUT_DIR]]   (defaults: build/guess-game, a temp dir)
#   The helpers are taken from the game's build tree: tools/minimal_sdl, tools/bare_x,
#   tools/first_picture, guess-game-replay (MINIMAL, BARE_X, POLLER and REPLAY override them).
#   STARTUP_ONLY=1 times only the start-up, the three programs interleaved, RUNS (default 15) each;
#   BEFORE=PROGRAM adds another build of the game to that (to set a change against what it was).
set -u

game=${1:-build/guess-game}
out=${2:-$(mktemp -d)}
startup_only=${STARTUP_ONLY:-0}
runs=${RUNS:-$([ "$startup_only" = 1 ] && echo 15 || echo 5)}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "measure_vs_minimal: $*" >&2; exit 1; }
[ -x "$game" ] || fail "$game is not a program"
build=$(cd "$(dirname "$game")" && pwd)
game=$build/$(basename "$game")
minimal=${MINIMAL:-$build/tools/minimal_sdl}
bare=${BARE_X:-$build/tools/bare_x}
before=${BEFORE:-}
[ -z "$before" ] || [ -x "$before" ] || fail "$before is not a program"
poller=${POLLER:-$build/tools/first_picture}
replay=${REPLAY:-$build/guess-game-replay}
for tool in "$minimal" "$bare" "$poller" "$replay"; do [ -x "$tool" ] || fail "$tool is not built"; done
for tool in Xvfb xdotool pulseaudio; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
mkdir -p "$out"

. "$here/xvfb_session.sh"
title=$(window_title "$game") || exit 1
start_xvfb "$out/display" 1920x1080x24 || exit 1
start_null_sink "$out/pulse"
pulse_pid=${pids[-1]}
export PULSE_SERVER="unix:$out/pulse.sock" SDL_AUDIODRIVER=pulseaudio
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"

# Each thread's CPU nanoseconds ("pid:tid nanos"), from the scheduler's own accounting.
thread_nanos() {
  local pid task
  for pid in "$@"; do
    for task in /proc/"$pid"/task/*; do
      [ -r "$task/schedstat" ] && echo "$pid:${task##*/} $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)"
    done
  done
}
# Percent of one core that the processes took over SECONDS: thread by thread, so a thread that ends
# meanwhile (an audio stream closing) takes nothing away and one that starts counts whole.
# (awk's %.0f, not %d: Debian's mawk stops %d at 2^31, some 2.1 s of CPU.)
cpu_percent() {
  local seconds=$1; shift
  local before
  before=$(thread_nanos "$@")
  sleep "$seconds"
  { echo "$before"; echo "--"; thread_nanos "$@"; } | awk -v s="$seconds" '
    $1 == "--" { after = 1; next }
    !after { start[$1] = $2; next }
    $2 != "" { d = $2 - ($1 in start ? start[$1] : 0); if (d > 0) total += d }
    END { printf "%.3f", total / s / 1e7 }'
}
rss_mib() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
record() { echo "$2" >>"$out/$1.txt"; }
# Starts a program under the poller: sets started_ms and started_pid.
launch() {
  local result
  result=$("$poller" 20000 "$@") || return 1
  started_ms=$(sed -n 1p <<<"$result")
  started_pid=$(sed -n 2p <<<"$result")
}
stop() { kill "$1" 2>/dev/null; for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; kill -9 "$1"; }

log_count() { grep -c "$1" "$log" 2>/dev/null || true; }
last_is_pause() { tail -n 1 "$log" 2>/dev/null | grep -q '"event":"pause"'; }
# Cuts pauses with Shift until the log holds at least $2 lines matching $1.
advance_until() {
  for _ in $(seq 900); do
    [ "$(log_count "$1")" -ge "$2" ] && return 0
    kill -0 "$started_pid" 2>/dev/null || return 1
    last_is_pause && xdotool key shift
    sleep 0.1
  done
  return 1
}

game_run() {
  local i=$1
  log="$out/game-$i.jsonl"
  rm -f "$log"
  launch "$game" --log "$log" || fail "guess-game showed no picture"
  local pid=$started_pid
  record game-start "$started_ms"
  sleep 1.5
  record game-rss "$(rss_mib "$pid")"
  # The rings' pause runs to about 5.3 s; its stream has gone by 2.6 s.
  sleep 1.1
  record game-pause "$(cpu_percent 2 "$pid" "$pulse_pid")"
  local window
  window=$(xdotool search --name "^$title\$" | head -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  advance_until '"event":"input"' 1 || fail "no line read in run $i"
  sleep 1
  record game-guess "$(cpu_percent 4 "$pid")"
  xdotool type --delay 60 11 && xdotool key Return
  advance_until '"event":"input"' 2 || fail "no second line read in run $i"
  xdotool type --delay 60 12 && xdotool key Return
  advance_until '"event":"seed"' 100 || fail "no melt in run $i"
  record game-melt "$(cpu_percent 2 "$pid")"
  stop "$pid"
}

minimal_run() {
  launch "$minimal" 2 || fail "the minimal program showed no picture"
  local pid=$started_pid
  record minimal-start "$started_ms"
  sleep 1.5
  record minimal-rss "$(rss_mib "$pid")"
  sleep 1.1
  record minimal-pause "$(cpu_percent 2 "$pid" "$pulse_pid")"
  record minimal-2hz "$(cpu_percent 4 "$pid")"
  stop "$pid"
  launch "$minimal" 60 || fail "the minimal program showed no picture"
  pid=$started_pid
  sleep 1.5
  record minimal-60hz "$(cpu_percent 2 "$pid")"
  stop "$pid"
}

# The README's keys: Shift cuts the six pauses before the guesses and leaves nothing in the keyboard
# buffer, so both guesses are read as typed and no item of the script goes unused.
keys='{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{input}11{enter}{input}12{enter}'
headless_run() {
  local shots="$out/shots" start end
  rm -rf "$shots"
  start=$(date +%s%N)
  "$replay" --clock 12:34:56.78 --keys "$keys" >/dev/null || fail "guess-game-replay failed"
  end=$(date +%s%N)
  record replay-bare "$(awk -v d=$((end - start)) 'BEGIN { printf "%.2f", d / 1e6 }')"
  start=$(date +%s%N)
  "$replay" --clock 12:34:56.78 --keys "$keys" --screens "$shots" --log "$out/replay.jsonl" --wav "$out/replay.wav" \
    >/dev/null || fail "guess-game-replay with outputs failed"
  end=$(date +%s%N)
  record replay-outputs "$(awk -v d=$((end - start)) 'BEGIN { printf "%.2f", d / 1e6 }')"
}

bare_run() {
  launch "$bare" || fail "the bare X program showed no picture"
  record bare-start "$started_ms"
  stop "$started_pid"
}

# Start-up alone: each program started, timed and stopped in turn, with a moment between for the
# X server and the sound server to settle from the one before.
startup_run() {
  launch "$game" --log "$out/startup-$1.jsonl" || fail "guess-game showed no picture"
  record game-start "$started_ms"
  stop "$started_pid"
  sleep 0.3
  launch "$minimal" 2 || fail "the minimal program showed no picture"
  record minimal-start "$started_ms"
  stop "$started_pid"
  sleep 0.3
  bare_run
  sleep 0.3
  [ -n "$before" ] || return 0
  launch "$before" --log "$out/before-$1.jsonl" || fail "$before showed no picture"
  record before-start "$started_ms"
  stop "$started_pid"
  sleep 0.3
}

rm -f "$out"/game-*.txt "$out"/minimal-*.txt "$out"/replay-*.txt "$out"/bare-*.txt "$out"/before-*.txt
for i in $(seq "$runs"); do
  echo "run $i of $runs"
  if [ "$startup_only" = 1 ]; then
    startup_run "$i"
    continue
  fi
  game_run "$i"
  bare_run
  minimal_run
  headless_run
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# stats FILE: min median max
stats() { sort -g "$out/$1.txt" | awk '{ v[NR] = $1 } END { printf "%s %s %s", v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR] }'; }
row() {  # TITLE UNIT OURS BASELINE
  read -r a1 a2 a3 <<<"$(stats "$3")"
  read -r b1 b2 b3 <<<"$(stats "$4")"
  awk -v t="$1" -v u="$2" -v a1="$a1" -v a2="$a2" -v a3="$a3" -v b1="$b1" -v b2="$b2" -v b3="$b3" 'BEGIN {
    printf "%-44s %9.2f %9.2f %9.2f | %9.2f %9.2f %9.2f %-3s | %6.2f x\n", t, a1, a2, a3, b1, b2, b3, u, (b2 > 0 ? a2 / b2 : 0) }'
}
printf '%-44s %29s | %33s | %s\n' "figure (min median max)" "guess-game" "baseline" "ratio"
row "exec to first picture" ms game-start minimal-start
row "exec to first picture / bare X (target 4 x)" ms game-start bare-start
row "minimal SDL2 program / bare X" ms minimal-start bare-start
if [ "$startup_only" = 1 ]; then
  if [ -n "$before" ]; then
    row "the other build (BEFORE) / bare X" ms before-start bare-start
    row "exec to first picture / the other build" ms game-start before-start
  fi
  echo "files in $out"
  exit 0
fi
row "resident memory after start-up" MiB game-rss minimal-rss
row "CPU in a pause, with the sound server" % game-pause minimal-pause
row "CPU awaiting a guess / minimal at 2 Hz" % game-guess minimal-2hz
row "CPU in the melt / minimal at 60 Hz" % game-melt minimal-60hz
row "headless lost game, outputs / none" ms replay-outputs replay-bare
echo "files in $out"
