#!/usr/bin/env bash
# The window left in the 99999-second pause after a win: CPU and resident memory of guess-game
# sampled every 10 s, beside the same of the minimal SDL2 program (tools/minimal_sdl, redrawing twice a
# second) running alongside as the baseline. Wins by reading the secret number from the event log's
# "secret" event and typing it; Shift cuts every other pause on the way.
# Usage: tools/soak_window.sh [GUESS_GAME [SECONDS [OUTPUT_DIR]]]  (defaults: build/guess-game, 600)
set -u

game=${1:-build/guess-game}
duration=${2:-600}
out=${3:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "soak_window: $*" >&2; exit 1; }
[ -x "$game" ] || fail "$game is not a program"
mkdir -p "$out"

. "$here/xvfb_session.sh"
title=$(window_title "$game") || exit 1
start_xvfb "$out/soak-display" || exit 1

log="$out/soak-log.jsonl"
# The file audio driver into nowhere: the stream keeps running as a sound card's would.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$game" --log "$log" >/dev/null 2>"$out/soak-stderr.txt" &
game_pid=$!
window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1)
[ -n "$window" ] || fail "no window (stderr: $(cat "$out/soak-stderr.txt"))"
xdotool windowfocus --sync "$window" 2>/dev/null || true

last() { tail -n 1 "$log" 2>/dev/null; }
in_pause() { last | grep -q '"event":"pause"' && ! last | grep -q '"seconds":99999'; }
for _ in $(seq 600); do
  grep -q '"event":"input"' "$log" 2>/dev/null && break
  in_pause && xdotool key shift
  sleep 0.2
done
secret=$(sed -n 's/.*"event":"secret","number":\([0-9]*\).*/\1/p' "$log" | head -n 1)
[ -n "$secret" ] || fail "no secret number in the log"
echo "secret number $secret"
xdotool type --delay 60 "$secret" && xdotool key Return
for _ in $(seq 900); do
  grep -q '"seconds":99999' "$log" && break
  kill -0 "$game_pid" 2>/dev/null || fail "guess-game ended before the last pause"
  in_pause && xdotool key shift
  sleep 0.2
done
grep -q '"seconds":99999' "$log" || fail "no 99999-second pause (did the guess win? $(grep '"line"' "$log"))"
grep -q '"resume"' <(sed -n '/"seconds":99999/,$p' "$log") && fail "the 99999-second pause was cut short"
sleep 2

minimal=$(dirname "$game")/tools/minimal_sdl
[ -x "$minimal" ] || fail "$minimal is not built (the baseline)"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$minimal" 2 >/dev/null 2>&1 &
minimal_pid=$!
pids+=("$minimal_pid")
sleep 2

clock_ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }
first_cpu=$(cpu "$game_pid")
first_minimal=$(cpu "$minimal_pid")
start=$(date +%s.%N)
previous=$first_cpu
previous_minimal=$first_minimal
echo "seconds cpu% rss_kib baseline_cpu% baseline_rss_kib" | tee "$out/soak-samples.txt"
samples=$((duration / 10))
for i in $(seq "$samples"); do
  sleep 10
  now_cpu=$(cpu "$game_pid")
  now_minimal=$(cpu "$minimal_pid")
  awk -v t=$((i * 10)) -v d=$((now_cpu - previous)) -v m=$((now_minimal - previous_minimal)) -v hz="$clock_ticks" \
    -v r="$(rss "$game_pid")" -v mr="$(rss "$minimal_pid")" \
    'BEGIN { printf "%d %.2f %d %.2f %d\n", t, d / hz / 10 * 100, r, m / hz / 10 * 100, mr }' | tee -a "$out/soak-samples.txt"
  previous=$now_cpu
  previous_minimal=$now_minimal
done
elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
python3 - "$out/soak-samples.txt" $((previous - first_cpu)) $((previous_minimal - first_minimal)) "$clock_ticks" "$elapsed" <<'PY' | tee "$out/soak-summary.txt"
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]).read().splitlines()[1:]]
cpu = [float(r[1]) for r in rows]
rss = [int(r[2]) for r in rows]
base_rss = [int(r[4]) for r in rows]
total, base_total, hz, span = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
ours, base = total / hz / span * 100, base_total / hz / span * 100
ratio = f"{ours / base:.2f}" if base > 0 else "-"
print(f"soak: {span:.0f} s in the 99999-second pause; CPU {ours:.3f}% of one core overall, "
      f"median {statistics.median(cpu):.2f}%, worst 10 s {max(cpu):.2f}% "
      f"(baseline {base:.3f}%, ratio {ratio})")
print(f"soak: resident memory first {rss[0]} KiB, last {rss[-1]} KiB, min {min(rss)}, max {max(rss)} "
      f"(growth {rss[-1] - rss[0]:+d} KiB; baseline last {base_rss[-1]} KiB, ratio {rss[-1] / base_rss[-1]:.2f})")
PY

kill -TERM "$game_pid"
wait "$game_pid"
status=$?
game_pid=
echo "soak: closed, exit status $status"
