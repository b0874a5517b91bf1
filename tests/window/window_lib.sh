# Sourced by the window tests (window_e2e.sh, window_stress.sh, window_screen.sh, window_sound.sh)
# with the script's own arguments, GUESS_GAME OUTPUT_DIR [...]. It sets game, replay, out, here,
# tools, title, script and records, and brings the private servers of tools/xvfb_session.sh. A case
# keeps its files in $dir; `fail` ends it with its reason.
#
# need TOOL...                  fail unless each tool is installed
# launch [--screen WxHxD] [VAR=VALUE]... [-- OPTION...]
#                               the game on a fresh X server (by default 1280x1024x24), with
#                               SDL's dummy audio driver unless a VAR says otherwise, its log in
#                               $dir/log.jsonl, standard output and error in $dir; waits for its
#                               window ($window) and focuses it
# advance_until PATTERN COUNT [SECONDS]
#                               cuts every pause with Shift until the log holds COUNT lines
#                               matching PATTERN (within SECONDS, default 120); with
#                               type_guesses=1, types a wrong guess at each line read too
# wait_for PATTERN COUNT SECONDS   the same without a key
# until_shown NAME COMMAND...   shoots the X screen as $dir/NAME.ppm until COMMAND holds for it (five
#                               tries, 0.3 s apart: a busy machine may not have drawn it yet)
# ended HOW STATUS              the game ends within 5 s with STATUS, its log closed by the exit
# finish                        SIGTERM, then ended with 143
# start_over                    ends the case's game and servers and drops the game's log, for a
#                               game of the case played again on servers of its own
# run_cases TABLE               runs the cases of TABLE (lines NAME|COMMAND...) at once, each in a
#                               subshell with dir=$out/NAME; a case passes when COMMAND returns 0;
#                               the script's third argument, if any, names the cases to run
# report_cases                  one line per case run (and its $dir/note.txt); exits 1 if any failed
set -u

script=$(basename "$0" .sh)
game=${1:?usage: $script.sh GUESS_GAME OUTPUT_DIR}
out=${2:?usage: $script.sh GUESS_GAME OUTPUT_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tools=$(cd "$here/../../tools" && pwd)
records="python3 $here/check_records.py"
. "$tools/xvfb_session.sh"

case_name=
dir=$out
fail() {
  if [ -n "$case_name" ]; then echo "$*" >"$dir/result"; else echo "$script: $*" >&2; fi
  exit 1
}
need() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps --test)"; done
}

[ -x "$game" ] || fail "$game is not a program"
game=$(cd "$(dirname "$game")" && pwd)/$(basename "$game")
replay=$(dirname "$game")/guess-game-replay
title=$(window_title "$game") || exit 1
mkdir -p "$out"
out=$(cd "$out" && pwd)
dir=$out
# No settings file of the user's reaches the game under test.
export XDG_CONFIG_HOME=$out/no-settings

# A library for the game to keep loaded (the sanitizer build's leak check, see
# lsan-system-libraries.supp): found among the system's DRI drivers.
game_env=()
if [ -n "${GUESS_WINDOW_TEST_PRELOAD:-}" ]; then
  preload=$(ls /usr/lib/*/dri/"$GUESS_WINDOW_TEST_PRELOAD" 2>/dev/null | head -n 1)
  [ -n "$preload" ] || fail "no $GUESS_WINDOW_TEST_PRELOAD to preload"
  game_env=("LD_PRELOAD=$preload")
fi

running() { kill -0 "$game_pid" 2>/dev/null; }
# 0 before the log exists, so the callers' comparisons always see a number.
count() { local n; n=$(grep -c "$1" "$dir/log.jsonl" 2>/dev/null) || true; echo "${n:-0}"; }
last_event() { tail -n 1 "$dir/log.jsonl" 2>/dev/null; }
stderr_text() { cat "$dir/stderr.txt" 2>/dev/null; }
shoot() { import -window root "$dir/$1.ppm" && convert "$dir/$1.ppm" "$dir/$1.png"; }
geometry() { eval "$(xdotool getwindowgeometry --shell "$window")"; }
until_shown() {
  local _
  for _ in 1 2 3 4 5; do
    shoot "$1" && "${@:2}" && return 0
    sleep 0.3
  done
  return 1
}

launch() {
  local screen=1280x1024x24 settings=()
  if [ "${1:-}" = --screen ]; then screen=$2; shift 2; fi
  while [ $# -gt 0 ] && [ "$1" != -- ]; do settings+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  mkdir -p "$dir"
  start_xvfb "$dir/display" "$screen" 2>"$dir/xvfb-start.txt" || fail "$(cat "$dir/xvfb-start.txt")"
  env SDL_AUDIODRIVER=dummy "${game_env[@]}" "${settings[@]}" \
    "$game" --log "$dir/log.jsonl" "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
  game_pid=$!
  window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1)
  [ -n "$window" ] || fail "no window titled '$title' ($(x_server_state); stderr: $(stderr_text))"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
}

wait_for() {
  local _
  for _ in $(seq $(($3 * 10))); do
    [ "$(count "$1")" -ge "$2" ] && return 0
    running || fail "guess-game ended before $2 x $1 (stderr: $(stderr_text))"
    sleep 0.1
  done
  fail "no $2 x $1 in the log within $3 s (last: $(last_event))"
}

type_guesses=
advance_until() {
  local last inputs=0 _
  for _ in $(seq $((${3:-120} * 10))); do
    last=$(last_event)  # before the count: a pause that is the one looked for is never cut
    [ "$(count "$1")" -ge "$2" ] && return 0
    running || fail "guess-game ended before $2 x $1 (stderr: $(stderr_text))"
    if [ -n "$type_guesses" ] && [ "$(count '"event":"input"')" -gt "$inputs" ]; then
      inputs=$((inputs + 1))
      xdotool type --delay 40 "1$inputs" && xdotool key Return
    fi
    grep -q '"event":"pause"' <<<"$last" && xdotool key shift
    sleep 0.1
  done
  fail "no $2 x $1 within ${3:-120} s (last: $(last_event))"
}

ended() {
  local how=$1 expect=$2 status _
  for _ in $(seq 50); do running || break; sleep 0.1; done
  running && fail "still running 5 s after $how"
  wait "$game_pid"
  status=$?
  game_pid=
  [ "$status" -eq "$expect" ] || fail "$how: status $status, expected $expect (stderr: $(stderr_text))"
  $records ends "$dir/log.jsonl" "$expect" >"$dir/ends.txt" 2>&1 || fail "$how: $(cat "$dir/ends.txt")"
}

finish() {
  kill -TERM "$game_pid"
  ended SIGTERM 143
}

start_over() {
  cleanup
  pids=()
  game_pid=
  rm -f "$dir/log.jsonl"
}

cases=()
only=" ${3:-} "  # a third argument picks cases by name (e.g. to show a fault on an older build)
run_cases() {
  local name command case_pids=()
  while IFS='|' read -r name command; do
    [ -z "$name" ] && continue
    [ "$only" != "  " ] && [[ "$only" != *" $name "* ]] && continue
    cases+=("$name")
    (
      case_name=$name
      dir=$out/$name
      rm -rf "$dir" && mkdir -p "$dir"
      pids=()  # this case's own servers; the other cases' are theirs to end
      game_pid=
      trap cleanup EXIT
      $command
      status=$?
      [ -s "$dir/result" ] && exit "$status"
      if [ "$status" -eq 0 ]; then echo ok >"$dir/result"; else echo "failed (status $status)" >"$dir/result"; fi
    ) & case_pids+=($!)
  done <<<"$1"
  for pid in "${case_pids[@]}"; do wait "$pid"; done
}

report_cases() {
  local failed=0 name result note
  for name in "${cases[@]}"; do
    result=$(cat "$out/$name/result" 2>/dev/null || echo "no result")
    note=$(cat "$out/$name/note.txt" 2>/dev/null)
    echo "$script: $name: $result${note:+ ($note)}"
    [ "$result" = ok ] || failed=1
  done
  [ "$failed" -eq 0 ] && echo "$script: all checks passed"
  exit "$failed"
}
