#!/usr/bin/env python3
"""The window's timing against the real clock, from one run of guess-game.

  timing_check.py [--assert [--within MS]] [--launched WALL_NS] [--replay GUESS_GAME_REPLAY]
                  [--audio-trace TRACE [--audio-raw RAW]] [--sink-raw RAW] LOG TIMING_TRACE

LOG is what guess-game --log wrote; TIMING_TRACE what it wrote with GUESS_TIMING_TRACE=FILE
("start WALL_NS", "first-frame NS", and "pause BEGUN_NS DEADLINE_NS ENDED_NS key|time" for each
timed pause, nanoseconds from tick 0). Reported, each as median and worst:
- each pause that ran out against its length (18n + n div 5, one more when n mod 5 is 3 or 4,
  system ticks of 32 fine ticks), from the trace to the nanosecond and from the log to the tick;
- drift: the pauses' error over the game (first third against last third), and, with --replay,
  each event's tick against the same event of the replay tool's run of the same keys, measured
  from the start and from each typed line;
- the tones against their ticks (tools/audio_timing.py) with an audio trace, also against the
  stream's fixed lead alone, the tones of stretches that started at once (a key's bell) apart;
- with --sink-raw (what a sound server's sink played, 16-bit mono at 48000 Hz), its abrupt edges;
- start-up: from WALL_NS (when the script started the program) to tick 0 and to the first frame.
With --assert the status is 1 unless every pause that ran out is within 2 ms (or MS) of its length.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import audio_timing  # noqa: E402

TICK_NS = 2048e9 / 1193182
PAUSE_TARGET_MS = 2.0
TONE_TARGET_MS = 1.0
ONSET_TARGET_MS = 5.0


def pause_ticks(n):
    system = 18 * n + n // 5 + (1 if n % 5 in (3, 4) else 0)
    return 32 * system


def figure(values, unit="ms"):
    if not values:
        return "none"
    worst = max(values, key=abs)
    return f"median {statistics.median(values):+.3f} {unit}, worst {worst:+.3f} {unit} over {len(values)}"


def read_log(path):
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def read_trace(path):
    start, first_frame, pauses = None, None, []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "start":
                start = int(parts[1])
            elif parts[0] == "first-frame":
                first_frame = int(parts[1])
            elif parts[0] == "pause":
                pauses.append((int(parts[1]), int(parts[2]), int(parts[3]), parts[4] == "key"))
    return start, first_frame, pauses


def log_pauses(events):
    """(seconds, ticks from pause to resume, by key) for each pause of the log."""
    found, open_pause = [], None
    for event in events:
        if event["event"] == "pause":
            open_pause = event
        elif event["event"] == "resume" and open_pause is not None:
            found.append((open_pause["seconds"], event["tick"] - open_pause["tick"], event["by"] == "key"))
            open_pause = None
    return found


def segments(events):
    """The events split at each typed line, the line starting its segment."""
    parts = [[]]
    for event in events:
        if event["event"] == "line":
            parts.append([])
        parts[-1].append(event)
    return parts


def against_replay(events, replay, keys):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "replay.jsonl")
        subprocess.run([replay, "--keys", keys, "--log", path], check=True, stdout=subprocess.DEVNULL)
        reference = read_log(path)
    report = []
    for number, (ours, theirs) in enumerate(zip(segments(events), segments(reference))):
        kinds = lambda part: [e["event"] for e in part if e["event"] not in ("text",)]
        ours = [e for e in ours if e["event"] != "text"]
        theirs = [e for e in theirs if e["event"] != "text"]
        if kinds(ours) != kinds(theirs):
            report.append(f"segment {number}: the events differ from the replay's; not compared")
            continue
        offsets = [((a["tick"] - ours[0]["tick"]) - (b["tick"] - theirs[0]["tick"])) * TICK_NS / 1e6
                   for a, b in zip(ours, theirs)]
        span = (ours[-1]["tick"] - ours[0]["tick"]) * TICK_NS / 1e9
        report.append(f"segment {number} ({len(ours)} events over {span:.1f} s): offset at its end "
                      f"{offsets[-1]:+.1f} ms, {figure(offsets)}")
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--assert", dest="check", action="store_true")
    parser.add_argument("--within", type=float, default=PAUSE_TARGET_MS)
    parser.add_argument("--launched", type=int)
    parser.add_argument("--replay")
    parser.add_argument("--keys", default="{input}11{enter}{input}12{enter}")
    parser.add_argument("--audio-trace")
    parser.add_argument("--audio-raw")
    parser.add_argument("--sink-raw")
    parser.add_argument("log")
    parser.add_argument("trace")
    args = parser.parse_args()

    events = read_log(args.log)
    start, first_frame, traced = read_trace(args.trace)
    logged = log_pauses(events)
    if len(logged) != len(traced):
        print(f"timing_check: the log has {len(logged)} pauses, the trace {len(traced)}", file=sys.stderr)
        return 1

    errors, lateness, tick_errors, failures = [], [], [], []
    for (seconds, ticks, by_key), (begun, deadline, ended, traced_key) in zip(logged, traced):
        if by_key or traced_key:
            continue
        error = ((ended - begun) - pause_ticks(seconds) * TICK_NS) / 1e6
        errors.append(error)
        lateness.append((ended - deadline) / 1e6)
        tick_errors.append(ticks - pause_ticks(seconds))
        if abs(error) > args.within:
            failures.append(f"a {seconds}-second pause lasted {error:+.3f} ms off its length")
    print(f"pauses that ran out, real length against their length: {figure(errors)} (target {PAUSE_TARGET_MS} ms)")
    print(f"  of which waking after the deadline: {figure(lateness)}; the rest is the tick already "
          f"begun when the pause started (0 to {TICK_NS / 1e6:.3f} ms)")
    print(f"  in the log, pause to resume against the length: {figure(tick_errors, 'ticks')}")
    if len(errors) >= 3:
        third = max(1, len(errors) // 3)
        early, late = statistics.median(errors[:third]), statistics.median(errors[-third:])
        print(f"drift of the pauses over the game: {late - early:+.3f} ms (median of the last third "
              f"against the first)")
    if args.replay:
        for line in against_replay(events, args.replay, args.keys):
            print("against the replay's ticks: " + line)

    if args.audio_trace:
        figures = audio_timing.analyse(args.audio_trace, args.audio_raw)
        if figures is None:
            print("tones: no audio blocks or tones in the audio trace")
        else:
            for line in figures["header"]:
                print("audio: " + line)
            if figures["relative"]:
                print(f"tone starts in the sound against their ticks, within a stretch: {figure(figures['relative'])}"
                      f" (target {TONE_TARGET_MS} ms)")
            if figures["every"]:
                print(f"tone starts against the game clock, less the stream's lead: {figure(figures['every'])}")
                print(f"  the same, the callbacks' jitter averaged out: {figure(figures['smoothed'])}")
                on_lead, early = figures["on_lead"], figures["early"]
                off = sum(abs(v) > ONSET_TARGET_MS for v in on_lead + early)
                print(f"tone starts against the game clock, less the stream's fixed lead: {off} of "
                      f"{len(on_lead) + len(early)} more than {ONSET_TARGET_MS:.0f} ms off (target 0)")
                print(f"  played at the lead: {figure(on_lead)}")
                if early:
                    print(f"  in stretches started at once (a key's bell, early by design until a rest takes "
                          f"the offset back): {figure(early)}, {sum(abs(v) > ONSET_TARGET_MS for v in early)} "
                          f"more than {ONSET_TARGET_MS:.0f} ms")
                if figures["handed"]:
                    print(f"first tones of the stretches, tick to the device (its own latency on top): "
                          f"{figure(figures['handed'])}")
                starts = figures["starts"]
                if len(starts) >= 2:
                    print(f"drift of the sound: first tone of the last stretch {starts[-1]:+.3f} ms, "
                          f"of the first {starts[0]:+.3f} ms")

    if args.sink_raw:
        edges, seconds, peak = audio_timing.abrupt_edges(args.sink_raw)
        print(f"at the sink: {edges} abrupt edges in {seconds:.1f} s recorded (a device that ran dry or a stream "
              f"that skipped; target 0), peak {peak}")

    if start is not None and args.launched:
        print(f"start-up: tick 0 {(start - args.launched) / 1e6:.1f} ms after launch", end="")
        if first_frame is not None:
            print(f", first frame shown {(start - args.launched + first_frame) / 1e6:.1f} ms after launch"
                  f" (tick {first_frame / TICK_NS:.0f})")
        else:
            print()
    if args.check and failures:
        for failure in failures:
            print("timing_check: " + failure, file=sys.stderr)
        return 1
    if args.check and not errors:
        print("timing_check: no pause ran out by time", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
