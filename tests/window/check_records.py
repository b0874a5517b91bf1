#!/usr/bin/env python3
"""Checks of what the window wrote: its event log, its recording, its screenshots.

  check_records.py ends LOG STATUS          every line a JSON object with "tick" and "event", the
                                            ticks in order, one exit record, the last line, with
                                            that status
  check_records.py same-game LOG OTHER      the two logs hold the same events, ticks included
  check_records.py recording FILE           a recording: its header, the time of day, then presses
                                            with ticks in order, then the exit (a recording cut off
                                            by a kill, its last line perhaps midway, allowed)
  check_records.py screen PNG REFERENCE     a 640 x 350 palette PNG with a 4:3 pHYs, its pixels
                                            the same colours as REFERENCE's

Exit status 0 when the check holds, 1 (with the reason on standard error) when it does not.
"""
import json
import struct
import sys
import zlib


def read_log(path):
    events = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            try:
                event = json.loads(line)
            except ValueError as error:
                raise AssertionError(f"{path}:{number}: not JSON ({error}): {line!r}")
            if not isinstance(event, dict) or "tick" not in event or "event" not in event:
                raise AssertionError(f"{path}:{number}: no tick and event: {line!r}")
            events.append(event)
    return events


def check_ends(path, status):
    events = read_log(path)
    if not events:
        return f"{path} is empty"
    ticks = [event["tick"] for event in events]
    if ticks != sorted(ticks):
        return f"{path}: the ticks go backwards"
    exits = [i for i, event in enumerate(events) if event["event"] == "exit"]
    if len(exits) != 1:
        return f"{path}: {len(exits)} exit records"
    if exits[0] != len(events) - 1:
        return f"{path}: {len(events) - 1 - exits[0]} lines after the exit record, first {events[exits[0] + 1]}"
    if events[-1].get("status") != status:
        return f"{path}: the exit status is {events[-1].get('status')}, expected {status}"
    print(f"{path}: {len(events)} events, the last the exit with status {status}")
    return None


def check_same_game(path, other):
    mine, theirs = read_log(path), read_log(other)
    for i, (a, b) in enumerate(zip(mine, theirs)):
        if a != b:
            return f"event {i + 1} differs: {json.dumps(a)} in {path}, {json.dumps(b)} in {other}"
    if len(mine) != len(theirs):
        return f"{len(mine)} events in {path}, {len(theirs)} in {other}"
    print(f"the same {len(mine)} events, ticks included")
    return None


def read_recording(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    elif lines:
        lines.pop()  # cut off by a kill while it was written
    records = [json.loads(line) for line in lines]
    if len(records) < 2 or records[0] != {"format": "guess-game-recording", "version": 1}:
        raise AssertionError(f"{path}: no recording header: {lines[:1]}")
    if set(records[1]) != {"clock"}:
        raise AssertionError(f"{path}: no time of day on line 2: {lines[1]}")
    presses = records[2:]
    if presses and set(presses[-1]) == {"tick", "exit"}:
        presses.pop()  # the program's end
    for press in presses:
        if set(press) != {"tick", "press"}:
            raise AssertionError(f"{path}: not a press: {press}")
    ticks = [press["tick"] for press in presses]
    if ticks != sorted(ticks):
        raise AssertionError(f"{path}: the ticks go backwards")
    return records[1]["clock"], presses


def check_recording(path):
    clock, presses = read_recording(path)
    print(f"{path}: clock {clock}, {len(presses)} presses")
    return None


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is not a PNG")
    chunks, pos = {}, 8
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
        pos += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    palette = chunks.get(b"PLTE", b"")
    colours = [palette[i:i + 3] for i in range(0, len(palette), 3)]
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 1] if i else 0
            up, corner = previous[i], previous[i - 1] if i else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        per = 8 // depth
        # Each pixel as its RGB colour, so pictures are compared by what they show.
        rows.append(b"".join(colours[(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)]
                             for x in range(width)) if colour == 3 else bytes(line))
    return {"width": width, "height": height, "colour": colour, "phys": chunks.get(b"pHYs"), "rows": rows}


def check_screen(path, reference):
    shot, ref = read_png(path), read_png(reference)
    if (shot["width"], shot["height"]) != (640, 350):
        return f"{path} is {shot['width']} x {shot['height']}, not the screen's 640 x 350"
    if shot["colour"] != 3:
        return f"{path} is not a palette PNG (colour type {shot['colour']})"
    if not shot["phys"]:
        return f"{path} has no pHYs pixel shape"
    x, y, unit = struct.unpack(">IIB", shot["phys"])
    if abs(640 / x * 3 - 350 / y * 4) > 0.01 * 640 / x:
        return f"{path}: pHYs {x}:{y} does not make 640 x 350 a 4:3 picture"
    for row, (mine, theirs) in enumerate(zip(shot["rows"], ref["rows"])):
        if mine != theirs:
            return f"{path} differs from {reference} on row {row}"
    if len(shot["rows"]) != len(ref["rows"]):
        return f"{path} and {reference} differ in size"
    print(f"{path}: 640 x 350, indexed, pHYs {x}:{y}, the same pixels as {reference}")
    return None


def main(argv):
    checks = {
        ("ends", 4): lambda: check_ends(argv[2], int(argv[3])),
        ("same-game", 4): lambda: check_same_game(argv[2], argv[3]),
        ("recording", 3): lambda: check_recording(argv[2]),
        ("screen", 4): lambda: check_screen(argv[2], argv[3]),
    }
    check = checks.get((argv[1] if len(argv) > 1 else "", len(argv)))
    if not check:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        problem = check()
    except (AssertionError, OSError, ValueError, KeyError) as error:
        problem = str(error)
    if problem:
        print(f"{argv[1]}: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
