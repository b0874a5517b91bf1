#!/usr/bin/env bash
# The window left in the 99999-second pause after a win: CPU and resident memory of guess-game
# sampled every 10 s. Wins by reading the seed from the event log and typing the secret number
# (tools/secret_number.py); Shift cuts every other pause on the way.
# Usage: tools/soak_window.sh [GUESS_GAME [SECONDS [OUTPUT_DIR]]]  (defaults: build/guess-game, 600)
set -u

game=${1:-build/guess-game}
duration=${2:-600}
out=${3:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
title='Orvand Keldorian and Tolmare Guess Game'
fail() { echo "soak_window: $*" >&2; exit 1; }
[ -x "$game" ] || fail "$game is not a program"
mkdir -p "$out"

. "$here/xvfb_session.sh"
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
secret=$(python3 "$here/secret_number.py" --log "$log") || fail "no seed in the log"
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

clock_ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$game_pid/status"; }
first_cpu=$(cpu)
start=$(date +%s.%N)
previous=$first_cpu
echo "seconds cpu% rss_kib" | tee "$out/soak-samples.txt"
samples=$((duration / 10))
for i in $(seq "$samples"); do
  sleep 10
  now_cpu=$(cpu)
  awk -v t=$((i * 10)) -v d=$((now_cpu - previous)) -v hz="$clock_ticks" -v r="$(rss)" \
    'BEGIN { printf "%d %.2f %d\n", t, d / hz / 10 * 100, r }' | tee -a "$out/soak-samples.txt"
  previous=$now_cpu
done
elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
python3 - "$out/soak-samples.txt" $((previous - first_cpu)) "$clock_ticks" "$elapsed" <<'PY' | tee "$out/soak-summary.txt"
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]).read().splitlines()[1:]]
cpu = [float(r[1]) for r in rows]
rss = [int(r[2]) for r in rows]
total, hz, span = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
print(f"soak: {span:.0f} s in the 99999-second pause; CPU {total / hz / span * 100:.3f}% of one core overall, "
      f"median {statistics.median(cpu):.2f}%, worst 10 s {max(cpu):.2f}%")
print(f"soak: resident memory first {rss[0]} KiB, last {rss[-1]} KiB, min {min(rss)}, max {max(rss)} "
      f"(growth {rss[-1] - rss[0]:+d} KiB)")
PY

kill -TERM "$game_pid"
wait "$game_pid"
status=$?
game_pid=
echo "soak: closed, exit status $status"
