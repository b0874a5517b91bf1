#!/usr/bin/env python3
"""How far the window's tone starts fall from their ticks, from one run's audio trace and audio file.

  audio_timing.py TRACE [AUDIO_RAW]

TRACE is what guess-game writes with GUESS_AUDIO_TRACE=FILE: a line per audio callback
("block CLOCK_SAMPLE FIRST_SAMPLE COUNT [STEP [AHEAD]]": the monotonic clock in samples when the
callback ran, the first stream sample it rendered, how many the device took, how many of the
stream's samples they were taken from, fewer or more as the stream follows the device's pace, and
how far the stream ran ahead of its fixed lead, a stretch of sound that started at once; "fill
CLOCK_SAMPLE COUNT": silence handed to a device just opened while it filled up, or at the start of
a block to make a rest longer; "over" as "block",
samples written over the last COUNT handed over, a sound started at once on a sound server's stream,
its clock that much earlier, as the blocks that held those places), a line per tone
("tone START_TICK TICKS HZ START_SAMPLE"), the stream's closings over silence and openings again
("close CLOCK_SAMPLE", "open ASKED OPENED", both on the clock), and its counts ("counts underruns U
skips S starts A backs B": callbacks more than three blocks after the last (the device ran dry),
times it was moved across
silence or a block took half a block's samples more or fewer to catch up, sounds started at once after a silence, sounds that took it back over silence
it had played), and on a sound server's own stream "server used 1 underflows U overwrites O" (times the
server found the stream empty, sounds written over its queue) and "server queue Q refill R
latency_us L" (what it granted, and the latency it measured, as each stream closed). AUDIO_RAW is the device's output (SDL's disk driver: 16-bit mono at 48000 Hz), one
block after another; without it only the clock figures are given.

Reported:
- in the file: where each tone begins (found after a silence of at least 2 ms) against the tick it was
  scheduled for, measured from the first tone of its stretch of sound (a tune, or a run of bells);
- against the clock: when a tone reached the device, on the game's clock, less the stream's lead
  (the fixed latency, less how far its stretch started ahead of it), minus its tick; for the first
  tones of the stretches and for all; a buffered device asks for blocks a little early or late, so
  the same is also given averaged over the blocks around each tone;
- against the clock less the stream's fixed lead (no allowance for a stretch that started at once),
  for the tones played at the lead and for those of stretches that started at once (a key's bell);
- the stretches' first tones: from the tick to the moment the stream handed the tone's first
  sample to the device (the device's own latency comes on top);
- the device's pace against the monotonic clock, over the longest time the stream stayed open;
- how often the stream closed over a silence and opened again, how long an opening took, and the
  tones that began before their stream was running (cut: there must be none).
"""
import statistics
import sys
from array import array
from bisect import bisect_right

RATE = 48000
MS = 1000.0 / RATE
STRETCH_GAP = RATE // 10  # silence that separates two stretches of sound


def samples_of_ticks(ticks):
    return ticks * RATE * 2048 // 1193182


def summary(values):
    values = sorted(values)
    worst = max(values, key=abs)
    return (f"mean {sum(values) / len(values):+.3f} ms, worst {worst:+.3f} ms, "
            f"spread {values[-1] - values[0]:.3f} ms over {len(values)} tones")


def analyse(trace_path, audio_path):
    """The figures of one run, or None when the trace holds no blocks or no tones."""
    blocks, tones, latency, fills, closes, opens, counts, aheads = [], [], 0, [], [], [], None, []
    overs, server, grants = set(), None, []
    with open(trace_path) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "stream":
                latency = int(parts[6])
            elif parts[0] == "over":
                overs.add(len(blocks))
                blocks.append(tuple(int(v) for v in parts[1:5]))
                aheads.append(int(parts[5]))
            elif parts[0] == "server" and parts[1] == "queue":
                grants.append((int(parts[2]), int(parts[4]), int(parts[6])))
            elif parts[0] == "server":
                server = dict(zip(parts[1::2], (int(v) for v in parts[2::2])))
            elif parts[0] == "block":
                # clock, first, count, and the synthesis samples it took (count when not given)
                block = [int(v) for v in parts[1:5]]
                blocks.append(tuple(block if len(block) == 4 else block + block[2:3]))
                aheads.append(int(parts[5]) if len(parts) > 5 else 0)
            elif parts[0] == "fill":
                fills.append((len(blocks), int(parts[2])))  # before block number len(blocks)
            elif parts[0] == "tone":
                tones.append(tuple(int(v) for v in parts[1:5]))
            elif parts[0] == "close":
                closes.append(int(parts[1]))
            elif parts[0] == "open":
                opens.append((int(parts[1]), int(parts[2])))
            elif parts[0] == "counts":
                counts = dict(zip(parts[1::2], (int(v) for v in parts[2::2])))
    audio = array("h")
    if audio_path:
        with open(audio_path, "rb") as f:
            audio.frombytes(f.read())
    if sys.byteorder == "big":
        audio.byteswap()
    if not blocks or not tones:
        return None

    file_offsets = []
    position = 0
    fill_before = {}
    for index, count in fills:
        fill_before[index] = fill_before.get(index, 0) + count
    for k, (_, first, count, _) in enumerate(blocks):
        position += fill_before.get(k, 0)
        if k in overs:
            position -= count
        file_offsets.append(position)
        position += count
    firsts = [b[1] for b in blocks]
    # The stream's runs: a new one starts at each opening (after the first), where the blocks'
    # clock jumps past a closing.
    runs, start = [], 0
    for k in range(1, len(blocks)):
        if any(blocks[k - 1][0] <= c <= blocks[k][0] for c in closes):
            runs.append((start, k))
            start = k
    runs.append((start, len(blocks)))
    moves = sum(1 for a, b in zip(blocks, blocks[1:]) if b[1] != a[1] + a[3]) - (len(runs) - 1)
    # The pace once the device has settled, over the longest run: a sound server may take a while
    # to start a stream.
    longest = max(runs, key=lambda r: blocks[r[1] - 1][0] - blocks[r[0]][0])
    run = blocks[longest[0]:longest[1]]
    settled = next((k for k, b in enumerate(run) if b[0] - run[0][0] >= 2 * RATE), 0)
    played = sum(b[2] for k, b in enumerate(run[settled:-1], longest[0] + settled) if k not in overs)
    span = run[-1][0] - run[settled][0] if len(run) > 1 else 0
    startup = (blocks[1][0] - blocks[0][0]) * MS if len(blocks) > 1 else 0
    pace = played / span if span > 0 else 1.0
    # Blocks whose samples were taken faster or slower than the device's pace by more than 2% (a
    # pitch bend while the stream caught up with the clock).
    bent = sum(1 for _, _, count, step in run[settled:] if abs(step / count / (1 / pace) - 1) > 0.02)
    header = [f"{len(blocks)} audio blocks, {len(tones)} tones, stream latency {latency * MS:.1f} ms, "
              f"{startup:.0f} ms from the first block to the second",
              (f"device pace: {played / span * 100:.3f}% of real time over {span / RATE:.1f} s; " if span > 0 else
               "device pace: not measured (no run of blocks long enough); ") +
              f"the stream was moved {moves} times (across silence, or to start a sound at once); "
              f"{bent} of {len(run) - settled} blocks bent by more than 2% to catch up"]
    if counts is not None:
        header.append(f"underruns (callbacks more than three blocks apart): {counts.get('underruns', 0)}; skips "
                      f"(moved across silence, or half a block's samples more or fewer): {counts.get('skips', 0)}; "
                      f"sounds started at once after "
                      f"a silence: {counts.get('starts', 0)}, taken back over played silence: {counts.get('backs', 0)}, "
                      f"rests made longer to take the offset back: {counts.get('gaps', 0)}")
    if server is not None:
        granted = [g for g in grants if g[2] > 0]
        header.append(f"on the sound server's own stream: {server.get('underflows', 0)} underflows (the server found "
                      f"it empty), {server.get('overwrites', 0)} sounds written over its queue to start at once"
                      + (f"; granted a queue of {granted[-1][0] * MS:.1f} ms refilled {granted[-1][1] * MS:.1f} ms at a "
                         f"time, latency {statistics.median(g[2] for g in granted) / 1000:.1f} ms (median of "
                         f"{len(granted)} streams)" if granted else ""))
    if closes or opens:
        waits = [(b - a) * MS for a, b in opens]
        header.append(f"the stream closed {len(closes)} times over silence and opened {len(opens)} times again"
                      + (f", an opening taking {statistics.median(waits):.1f} ms (median), {max(waits):.1f} ms at most"
                         if waits else ""))

    def locate(sample):
        i = bisect_right(firsts, sample) - 1
        if i < 0 or sample >= blocks[i][1] + blocks[i][3]:
            return None  # before the stream began, or in a stretch skipped across silence
        return i

    tones.sort(key=lambda t: t[3])
    # A tone whose start no block rendered, though later samples of it were: it began before its
    # stream was running.
    cut = 0
    for _, ticks, _, sample in tones:
        i = bisect_right(firsts, sample) - 1
        inside = i >= 0 and sample < blocks[i][1] + blocks[i][3]
        end = sample + samples_of_ticks(ticks)
        later = bisect_right(firsts, end - 1) - 1
        if not inside and later > i:
            cut += 1
    header.append(f"tones that began before their stream was running: {cut}")
    relative, starts, every, smoothed, handed, on_lead, early = [], [], [], [], [], [], []
    lags = [first - (clock - latency + ahead) for (clock, first, *_), ahead in zip(blocks, aheads)]
    stretch_first = None  # (scheduled sample, onset in the file)
    previous_end = None
    for _, ticks, _, sample in tones:
        new_stretch = previous_end is None or sample - previous_end >= STRETCH_GAP
        after_silence = previous_end is None or sample - previous_end >= RATE // 500
        previous_end = max(previous_end or 0, sample + samples_of_ticks(ticks))
        i = locate(sample)
        if i is None:
            continue
        clock_sample, first, count, step = blocks[i]
        offset = (sample - first) * count // step  # the device's samples into the block
        expected = file_offsets[i] + offset
        late = (clock_sample + offset - (latency - aheads[i]) - sample) * MS
        every.append(late)
        # Against the fixed lead itself: a tone of a stretch that started at once (ahead of the
        # lead, answering a key) comes that much early.
        fixed = (clock_sample + offset - latency - sample) * MS
        (early if aheads[i] > 0 else on_lead).append(fixed)
        around = lags[max(0, i - 8):i + 8]
        smoothed.append(-sum(around) / len(around) * MS)
        if new_stretch:
            starts.append(late)
            handed.append((clock_sample + offset - sample) * MS)
        if not after_silence or not audio:
            continue
        window = audio[max(0, expected - 240):expected + 240]
        found = next((k for k, v in enumerate(window) if v != 0), None)
        if found is None:
            continue
        onset = max(0, expected - 240) + found
        if new_stretch:
            stretch_first = (sample, onset)
        elif stretch_first:
            # The file holds the device's samples, played at its pace.
            relative.append(((onset - stretch_first[1]) / pace - (sample - stretch_first[0])) * MS)

    return {"header": header, "relative": relative, "starts": starts, "every": every, "smoothed": smoothed,
            "handed": handed, "on_lead": on_lead, "early": early, "counts": counts or {}}


def abrupt_edges(path, quiet=50, run=24):
    """Where the sound recorded at a sink stops or starts abruptly: a silent run of at least `run`
    samples (|s| <= quiet) with a loud sample (a quarter of the peak) beside it. Every tone fades in
    and out, so each edge is a device that ran dry, or a stream that skipped into or out of a
    sound. Gives (edges, seconds recorded, peak)."""
    samples = array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder == "big":
        samples.byteswap()
    if not samples:
        return 0, 0.0, 0
    peak = max(max(samples), -min(samples))
    loud = peak // 4
    edges, start, length = 0, None, len(samples)
    for i, v in enumerate(samples):
        if -quiet <= v <= quiet:
            if start is None:
                start = i
            continue
        if start is not None and i - start >= run:
            before = abs(samples[start - 1]) if start > 0 else 0
            edges += (before > loud) + (abs(v) > loud)
        start = None
    return edges, length / RATE, peak


def main(trace_path, audio_path):
    figures = analyse(trace_path, audio_path)
    if figures is None:
        print("no blocks or no tones in the trace")
        return 1
    for line in figures["header"]:
        print(line)
    if figures["relative"]:
        print("tone starts in the file against their ticks, within a stretch of sound: " + summary(figures["relative"]))
    if figures["starts"]:
        print("first tones of the stretches against the game clock, less the stream's lead: " + summary(figures["starts"]))
    if figures["every"]:
        print("all tones against the game clock, less the stream's lead: " + summary(figures["every"]))
        print("  the same with the callbacks' own jitter averaged out (16 blocks around each): "
              + summary(figures["smoothed"]))
    for name, key in (("at the lead", "on_lead"), ("in stretches started at once", "early")):
        if figures[key]:
            print(f"tones {name}, against the game clock less the stream's fixed lead: " + summary(figures[key]))
    if figures["handed"]:
        print("first tones of the stretches, tick to the device (its own latency on top): " + summary(figures["handed"]))
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else None))
