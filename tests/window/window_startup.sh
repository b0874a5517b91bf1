#!/usr/bin/env bash
# The window's start-up, each case on its own virtual X server, all at once: the sound device opens
# only once the first picture is up, and the game's bells still sound (through SDL's file driver);
# without a session bus none is started for the window (a dbus-launch of our own on PATH tells),
# while one in the runtime folder is still the one SDL talks to; without an audio device the game
# says so once and plays on; the window Xlib shows first and SDL takes over shows what SDL's own does.
# Usage: window_startup.sh GUESS_GAME OUTPUT_DIR [CASE...]
. "$(dirname "$0")/window_lib.sh"
need Xvfb xdotool python3

# ---- One case, in a subshell of its own (run_cases): $dir holds its files.

# The first bell, then SIGTERM.
first_bell() {
  advance_until '"event":"bell"' 1
  sleep 0.5
  finish
}

order_case() {
  launch SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.raw" GUESS_AUDIO_TRACE="$dir/audio.txt" \
    GUESS_TIMING_TRACE="$dir/timing.txt" --
  first_bell
  python3 - "$dir/timing.txt" "$dir/audio.txt" >"$dir/check.txt" 2>&1 <<'PY' || fail "$(cat "$dir/check.txt")"
import sys
timing = dict(line.split(None, 1) for line in open(sys.argv[1]))
lines = [line.split() for line in open(sys.argv[2])]
rate = int(lines[0][2])
first_frame = int(timing["first-frame"]) * rate // 10**9
callbacks = [int(l[1]) for l in lines if l[0] in ("fill", "block")]
bells = [int(l[4]) for l in lines if l[0] == "tone"]
blocks = [(int(l[2]), int(l[4])) for l in lines if l[0] == "block"]  # the synthesis samples it took
if not callbacks or not bells:
    sys.exit("no stream or no bell in the audio trace")
if callbacks[0] < first_frame:
    sys.exit(f"the device played at sample {callbacks[0]}, before the first picture at {first_frame}")
if not any(start <= bells[0] < start + count for start, count in blocks):
    sys.exit(f"the first bell (sample {bells[0]}) was never played")
print(f"first picture at sample {first_frame}, the device's first block at {callbacks[0]}")
PY
  mv "$dir/check.txt" "$dir/note.txt"
}

# A dbus-launch that only says it was started.
fake_dbus_launch() {
  mkdir -p "$dir/bin"
  printf '#!/bin/sh\ntouch "%s/dbus-launched"\nexit 1\n' "$dir" >"$dir/bin/dbus-launch"
  chmod +x "$dir/bin/dbus-launch"
  export PATH="$dir/bin:$PATH"
}

no_bus_case() {
  unset DBUS_SESSION_BUS_ADDRESS
  mkdir -m 700 "$dir/runtime"
  export XDG_RUNTIME_DIR=$dir/runtime
  fake_dbus_launch
  launch --
  first_bell
  [ ! -e "$dir/dbus-launched" ] || fail "a session bus was launched for the window"
}

# A session bus socket in the runtime folder that notes each connection and closes it.
bus_kept_case() {
  unset DBUS_SESSION_BUS_ADDRESS
  mkdir -m 700 "$dir/runtime"
  export XDG_RUNTIME_DIR=$dir/runtime
  fake_dbus_launch
  python3 - "$dir/runtime/bus" "$dir/connections" <<'PY' &
import socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(8)
while True:
    client, _ = server.accept()
    open(sys.argv[2], "a").write("connected\n")
    client.close()
PY
  pids+=($!)
  for _ in $(seq 50); do [ -S "$dir/runtime/bus" ] && break; sleep 0.1; done
  launch --
  first_bell
  [ -s "$dir/connections" ] || fail "the session bus in the runtime folder was not asked"
  [ ! -e "$dir/dbus-launched" ] || fail "a session bus was launched beside the one there"
}

no_audio_case() {
  launch SDL_AUDIODRIVER=no-such-driver --
  first_bell
  local said
  said=$(grep -c 'playing without sound' "$dir/stderr.txt")
  [ "$said" -eq 1 ] || fail "'playing without sound' said $said times (stderr: $(stderr_text))"
}

# The window shown first by Xlib and then taken over by SDL, against SDL's own window
# (GUESS_EARLY_WINDOW=0): the same screen at the rings' pause, and again once the window is resized
# (which only SDL's events redraw); SDL is loaded by then. Both shots are of the rings' five
# seconds: a game that has gone on before the second (a busy machine) is played again.
early_case() {
  local how attempt
  for how in early sdl; do
    for attempt in 1 2 3; do
      if [ "$how" = early ]; then launch --; else launch GUESS_EARLY_WINDOW=0 --; fi
      wait_for '"event":"pause"' 1 20
      sleep 0.5
      shoot "$how-pause"
      grep -q libSDL2 "/proc/$game_pid/maps" || fail "$how: SDL is not loaded at the rings' pause"
      xdotool windowsize "$window" 800 600
      sleep 1
      shoot "$how-resized"
      local resumed
      resumed=$(count '"event":"resume"')
      finish
      start_over
      [ "$resumed" -eq 0 ] && break
      [ "$attempt" -lt 3 ] || fail "$how: the rings' pause ended before the shots, three times over"
    done
  done
  python3 - "$dir" <<'PY' || fail "$(cat "$dir/compare.txt")"
import sys
d = sys.argv[1]
for name in ("pause", "resized"):
    early = open(f"{d}/early-{name}.ppm", "rb").read()
    sdl = open(f"{d}/sdl-{name}.ppm", "rb").read()
    if early != sdl:
        open(f"{d}/compare.txt", "w").write(f"the early window's screen at the {name} differs from SDL's own")
        sys.exit(1)
PY
}

# ---- All cases at once.

run_cases 'order|order_case
no-bus|no_bus_case
bus-kept|bus_kept_case
no-audio|no_audio_case
early|early_case'
report_cases
