# Sourced by the measuring scripts and the window tests: a private virtual X server (and sound
# server) for the run, and the clean-up of everything the script started (its pids, and the game's
# in game_pid) on exit. A subshell that starts its own sets `trap cleanup EXIT` again.
# start_xvfb PREFIX [SCREEN]: starts Xvfb (SCREEN default 1280x1024x24), waits for it, exports
# DISPLAY; PREFIX.txt and PREFIX-xvfb.txt keep its display number and its messages. Fails (status
# 1, the reason on standard error) when the server does not start.
# x_server_state: whether the last start_xvfb's server still runs and answers, for a message when
# a client could not reach it.
# start_null_sink PREFIX: starts pulseaudio with a null sink, which plays at a sound card's pace,
# on the socket PREFIX.sock (messages in PREFIX.txt).
# keep_sink_awake PREFIX: records the null sink's monitor (to nowhere) at a short latency. An idle null sink
# sleeps in two-second blocks and lets a new stream wait that long, which a sound card's sink does
# not; the timing measurements keep it awake so a stream opened after a silence starts at once.
# start_weston PREFIX BACKEND [OPTION]...: starts weston (BACKEND x11, inside the X server of
# DISPLAY, or headless) with a runtime folder of its own (PREFIX-runtime) and its socket there;
# sets weston_env (XDG_RUNTIME_DIR and WAYLAND_DISPLAY for a client) once the socket is there.
# Ended by cleanup like the rest: SIGTERM, on which weston ends its own clients (its shell).
# window_title GAME: the window's title, from the file the build writes beside the program (taken
# from the program's own title constant).
# key_tools GAME TOOL PACKAGES: for the key measurements, sets `game` (an absolute path) and, from
# the same build, `helper` (its tools/TOOL) and `minimal` (tools/minimal_sdl); fails naming the
# Debian PACKAGES they are built with when one is missing.
# focus_window TITLE: waits for the window titled TITLE, gives it the keys and prints its id.
# to_line_prompt LOG PID: presses Shift at each pause the game's event log LOG shows until it reads
# a line, so the game (process PID) is at its prompt.

pids=()
game_pid=
# Only a process still this shell's child is ended: one that ended by itself may have left its
# number to another program by now (process numbers wrap, at 32768 on many machines).
ours() { [ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" = "$BASHPID" ]; }
cleanup() {
  [ -n "$game_pid" ] && ours "$game_pid" && kill "$game_pid" 2>/dev/null
  for pid in "${pids[@]}"; do ours "$pid" && kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

start_xvfb() {
  local prefix=$1 screen=${2:-1280x1024x24} attempt pid
  rm -f "$prefix-xvfb.txt"
  # A display another Xvfb is just leaving can lose its socket to that one's clean-up after this
  # one took it, so the display is taken only once a client reaches it.
  for attempt in 1 2 3; do
    rm -f "$prefix.txt"
    # Xvfb picks a free display itself and tells which.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$prefix.txt" 2>>"$prefix-xvfb.txt" &
    pid=$!
    for _ in $(seq 100); do [ -s "$prefix.txt" ] && break; sleep 0.1; done
    if [ ! -s "$prefix.txt" ]; then
      kill "$pid" 2>/dev/null
      echo "$(basename "$0"): Xvfb did not start: $(cat "$prefix-xvfb.txt")" >&2
      return 1
    fi
    export DISPLAY=":$(tr -d '[:space:]' <"$prefix.txt")"
    if ! command -v xdpyinfo >/dev/null || timeout 5 xdpyinfo >/dev/null 2>&1; then
      pids+=("$pid")
      xvfb_pid=$pid
      return 0
    fi
    echo "display $DISPLAY was not reachable (attempt $attempt)" >>"$prefix-xvfb.txt"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "$(basename "$0"): no display Xvfb started could be reached: $(cat "$prefix-xvfb.txt")" >&2
  return 1
}

start_null_sink() {
  local prefix=$1
  rm -f "$prefix.sock"
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --disable-shm=yes \
    --load="module-null-sink sink_name=null" \
    --load="module-native-protocol-unix socket=$prefix.sock auth-anonymous=1" >"$prefix.txt" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -S "$prefix.sock" ] && break; sleep 0.1; done
}

keep_sink_awake() {
  PULSE_SERVER="unix:$1.sock" parec --latency-msec=10 -d null.monitor >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
}

start_weston() {
  local prefix=$1 backend=$2
  shift 2
  local runtime=$prefix-runtime socket
  socket=guess-$(basename "$prefix")
  rm -rf "$runtime" && mkdir -m 700 -p "$runtime"
  # No fades or zooms: a screenshot shows the window's own pixels however busy the machine is.
  printf '[core]\nidle-time=0\n[shell]\nstartup-animation=none\nanimation=none\nclose-animation=none\nfocus-animation=none\n' \
    >"$prefix-weston.ini"
  XDG_RUNTIME_DIR=$runtime weston --backend="$backend-backend.so" --use-pixman --socket="$socket" --idle-time=0 \
    --config="$prefix-weston.ini" "$@" >"$prefix-weston.txt" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$runtime/$socket" ] && break; sleep 0.1; done
  if [ ! -S "$runtime/$socket" ]; then
    echo "$(basename "$0"): weston did not start: $(tail -n 3 "$prefix-weston.txt")" >&2
    return 1
  fi
  weston_env=(XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket")
}

x_server_state() {
  local state=running
  [ -n "${xvfb_pid:-}" ] && [ "$(cat "/proc/$xvfb_pid/comm" 2>/dev/null)" = Xvfb ] || state="gone (no Xvfb ${xvfb_pid:-})"
  if timeout 5 xdpyinfo >/dev/null 2>&1; then state+=", answering"; else state+=", not answering"; fi
  echo "the X server $DISPLAY: $state"
}

window_title() {
  local file
  file=$(dirname "$1")/guess-game.title
  [ -s "$file" ] || { echo "$(basename "$0"): no $file: configure the build with its tests (GUESS_TESTS)" >&2; return 1; }
  cat "$file"
}

key_tools() {
  local build program
  build=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || { echo "$(basename "$0"): no $1" >&2; return 1; }
  game=$build/$(basename "$1")
  helper=$build/tools/$2
  minimal=$build/tools/minimal_sdl
  for program in "$game" "$helper" "$minimal"; do
    [ -x "$program" ] || { echo "$(basename "$0"): no $program (build it; Debian: $3)" >&2; return 1; }
  done
}

focus_window() {
  local window
  window=$(timeout 20 xdotool search --sync --name "^$1\$" | head -n 1)
  [ -n "$window" ] || { echo "$(basename "$0"): no window titled '$1'" >&2; return 1; }
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  echo "$window"
}

to_line_prompt() {
  local last
  for _ in $(seq 1200); do
    grep -q '"event":"input"' "$1" 2>/dev/null && return 0
    kill -0 "$2" 2>/dev/null || { echo "$(basename "$0"): guess-game ended before its line prompt" >&2; return 1; }
    last=$(tail -n 1 "$1" 2>/dev/null)
    grep -q '"event":"pause"' <<<"$last" && xdotool key shift
    sleep 0.1
  done
  grep -q '"event":"input"' "$1" && return 0
  echo "$(basename "$0"): no line prompt within 120 s" >&2
  return 1
}
