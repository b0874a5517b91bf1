#!/usr/bin/env python3
"""Floods the focused window with key presses through XTest, as fast as the X server takes them.

  key_flood.py COUNT [KEYSYM]    COUNT presses and releases of KEYSYM (default x) on $DISPLAY

Prints how many keys were sent and how long it took. Xlib and libXtst through ctypes, nothing else
needed; the requests are flushed in batches so the sender is never the slow side.
"""
import ctypes
import sys
import time
from ctypes import c_char_p, c_int, c_uint, c_ulong, c_void_p

BATCH = 2000


def main(count, keysym_name):
    xlib = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    xlib.XOpenDisplay.restype = c_void_p
    xlib.XOpenDisplay.argtypes = [c_char_p]
    xlib.XStringToKeysym.restype = c_ulong
    xlib.XStringToKeysym.argtypes = [c_char_p]
    xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
    xlib.XKeysymToKeycode.argtypes = [c_void_p, c_ulong]
    xlib.XFlush.argtypes = [c_void_p]
    xlib.XSync.argtypes = [c_void_p, c_int]
    xlib.XCloseDisplay.argtypes = [c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [c_void_p, c_uint, c_int, c_ulong]
    display = xlib.XOpenDisplay(None)
    if not display:
        print("key_flood: cannot open the display", file=sys.stderr)
        return 1
    keycode = xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(keysym_name.encode()))
    if keycode == 0:
        print(f"key_flood: no key for {keysym_name}", file=sys.stderr)
        return 1
    fake = xtst.XTestFakeKeyEvent
    start = time.monotonic()
    for sent in range(count):
        fake(display, keycode, 1, 0)
        fake(display, keycode, 0, 0)
        if sent % BATCH == BATCH - 1:
            xlib.XFlush(display)
    xlib.XSync(display, 0)
    elapsed = time.monotonic() - start
    xlib.XCloseDisplay(display)
    print(f"key_flood: {count} keys in {elapsed:.3f} s")
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3) or not sys.argv[1].isdigit():
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(int(sys.argv[1]), sys.argv[2] if len(sys.argv) == 3 else "x"))
