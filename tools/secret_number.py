#!/usr/bin/env python3
"""The secret number of a run, from the timer value of its "seed" event.

  secret_number.py TIMER        e.g. secret_number.py 35.84
  secret_number.py --log FILE   the first "seed" event of an event log

The generator's state starts at 327680; the seed sets its bits 8..23 to bits 32..47 XOR 48..63 of
the single-precision timer widened to a double; one draw then gives the number from 1 to 10.
"""
import json
import math
import struct
import sys


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def secret(timer):
    bits = struct.unpack("<Q", struct.pack("<d", f32(timer)))[0]
    mix = ((bits >> 32) ^ (bits >> 48)) & 0xFFFF
    state = (327680 & 0xFF) | (mix << 8)
    state = (state * 16598013 + 12820163) % (1 << 24)
    unit = f32(state / (1 << 24))
    return math.floor(f32(unit * 10)) + 1


def main(args):
    if len(args) == 2 and args[0] == "--log":
        with open(args[1]) as f:
            for line in f:
                event = json.loads(line)
                if event.get("event") == "seed":
                    print(secret(event["timer"]))
                    return 0
        print("secret_number: no seed event in the log", file=sys.stderr)
        return 1
    if len(args) == 1:
        print(secret(float(args[0])))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
