#!/usr/bin/env python3
"""Installs the build into an empty prefix with the real `cmake --install` and checks what lands
there: exactly the programs and the replay tool's video maker, their gzipped man pages, the desktop
entry, the icons, the AppStream metadata, the README and the copyright file; the programs run from
the prefix (the replay tool makes a video through its maker), `man --warnings -l` formats each page
without a warning, with its sections in order, every option of --help in the page and in its
synopsis, --help within 80 columns, the desktop entry and the metadata validate and name the
installed program and icon, each icon is an RGBA PNG of its size that shows the digits on the black
screen (the 0 alone below 64 pixels), and the SVG icon renders so too.

Usage: check_install.py CMAKE BUILD_DIR OUTPUT_DIR VERSION BINDIR MANDIR DATADIR PROGRAM..."""
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib
from xml.etree import ElementTree

TITLE = 'Orvand Keldorian and Tolmare Guess Game'
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
BOTH_DIGITS_FROM = 64
METAINFO = 'org.example.guess_game.metainfo.xml'
DOC_FILES = ('README.md', 'copyright')
VIDEO_PROGRAMS = ('libexec/guess-game/guess-game-replay-video', 'libexec/guess-game/guess-game-replay-webm')
BLACK, BLUE, LIGHT_GREEN = (0, 0, 0), (0, 0, 0xAA), (0x55, 0xFF, 0x55)

failures = []


def fail(message):
    failures.append(message)


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **options)


def read_png(path):
    """Width, height, colour type and the RGBA rows of an 8-bit, non-interlaced PNG."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG')
    at, header, idat = 8, None, b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    if colour_type != 6 or depth != 8 or interlace:
        return width, height, colour_type, None
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(row)
        previous = row
    return width, height, colour_type, rows


def check_icon(path, size, digits):
    try:
        width, height, colour_type, rows = read_png(path)
    except (OSError, ValueError, zlib.error, TypeError, struct.error) as problem:
        return fail(f'{path}: cannot be read as a PNG ({problem})')
    if (width, height) != (size, size) or rows is None:
        return fail(f'{path}: {width}x{height}, colour type {colour_type}; expected {size}x{size} 8-bit RGBA')
    def pixel(x, y):
        return tuple(rows[y][x * 4:x * 4 + 4])
    if pixel(0, 0)[3] != 0 or pixel(size - 1, size - 1)[3] != 0:
        fail(f'{path}: the corners are not transparent')
    if pixel(size // 2, size // 8)[3] != 255:
        fail(f'{path}: the middle of the icon is not opaque')
    opaque = {pixel(x, y)[:3] for y in range(size) for x in range(size) if pixel(x, y)[3] == 255}
    shown = {BLACK: 'the black screen', LIGHT_GREEN: 'the light green 0'}
    if digits == 2:
        shown[BLUE] = 'the blue 1'
    elif any(abs(r - BLUE[0]) + abs(g - BLUE[1]) + abs(b - BLUE[2]) < 0x40 for r, g, b in opaque):
        fail(f'{path}: the dark blue 1, which does not read at {size} pixels, is shown')
    for colour, what in shown.items():
        if colour not in opaque:
            fail(f'{path}: no pixel of {what} (#{colour[0]:02X}{colour[1]:02X}{colour[2]:02X})')


def check_svg_icon(path, out):
    """The scalable icon is SVG that a real renderer draws as the large icons look."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as problem:
        return fail(f'{path}: not XML ({problem})')
    if root.tag != '{http://www.w3.org/2000/svg}svg' or not root.get('viewBox'):
        return fail(f'{path}: the root is {root.tag} with viewBox {root.get("viewBox")!r}, not an SVG with a viewBox')
    rendered = os.path.join(out, 'icon-from-svg.png')
    result = run(['rsvg-convert', '--width', '96', '--height', '96', '--output', rendered, path])
    if result.returncode != 0:
        return fail(f'rsvg-convert {path}: status {result.returncode}: {result.stderr.strip()}')
    check_icon(rendered, 96, 2)


def check_metainfo(path, desktop_name, icon_names, version):
    result = run(['appstreamcli', 'validate', '--no-net', '--pedantic', path])
    if result.returncode != 0 or '\u2714 Validation was successful.' != result.stdout.strip():
        fail(f'appstreamcli validate {path}: status {result.returncode}: {(result.stdout + result.stderr).strip()}')
    root = ElementTree.parse(path).getroot()
    found = {
        'id': (root.findtext('id'), os.path.basename(path).removesuffix('.metainfo.xml')),
        'launchable': (root.findtext('launchable'), desktop_name),
        'icon': ({root.findtext('icon')}, icon_names),
        'release': (root.find('releases/release').get('version'), version),
    }
    for what, (value, expected) in found.items():
        if value != expected:
            fail(f'{path}: {what} is {value}, expected {expected}')
    if root.find('screenshots/screenshot/image') is None or root.find('content_rating') is None:
        fail(f'{path}: no screenshot or no content rating')


def check_docs(docdir, source):
    if open(os.path.join(docdir, 'README.md'), 'rb').read() != open(os.path.join(source, 'README.md'), 'rb').read():
        fail(f'{docdir}/README.md is not the README')
    copyright = open(os.path.join(docdir, 'copyright'), encoding='utf-8').read()
    if not copyright.startswith('Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'):
        fail(f'{docdir}/copyright is not in the machine-readable format')
    # The licence's own words, as LICENSE holds them, are in the copyright file.
    licence = open(os.path.join(source, 'LICENSE'), encoding='utf-8').read().split('\n\n', 2)[2]
    if ' '.join(licence.split()) not in ' '.join(copyright.replace('\n .\n', '\n').split()):
        fail(f'{docdir}/copyright does not hold the text of LICENSE')


def help_options(program):
    text = run([program, '--help']).stdout
    return sorted(set(re.findall(r'^ {2,}(--[a-z][a-z-]*)', text, re.M)))


# The sections of each page, in their order.
SECTIONS = {
    'guess-game': ('NAME', 'SYNOPSIS', 'DESCRIPTION', 'OPTIONS', 'KEYS', 'EXIT STATUS', 'FILES', 'SEE ALSO'),
    'guess-game-replay': ('NAME', 'SYNOPSIS', 'DESCRIPTION', 'OPTIONS', 'KEY SCRIPT', 'EXIT STATUS', 'FILES',
                          'EXAMPLES', 'SEE ALSO'),
}


def check_help_width(program):
    for line in run([program, '--help']).stdout.splitlines():
        if len(line) > 80:
            fail(f'{program} --help: a line of {len(line)} columns: {line}')


def check_man_page(page, program, other):
    result = run(['man', '--warnings', '-l', page],
                 env={**os.environ, 'MANWIDTH': '200', 'MANPAGER': 'cat', 'LC_ALL': 'C.UTF-8'})
    text = result.stdout
    if result.returncode != 0 or result.stderr.strip():
        return fail(f'man --warnings -l {page}: status {result.returncode}: {result.stderr.strip()}')
    name = os.path.basename(program)
    headings = re.findall(r'^([A-Z][A-Z ]*[A-Z])$', text, re.M)
    if headings != list(SECTIONS[name]):
        fail(f'{page}: the sections are {headings}, expected {list(SECTIONS[name])}')
    synopsis = re.search(r'^SYNOPSIS\n(.*?)\n\n', text, re.M | re.S)
    for option in help_options(program):
        if not synopsis or option not in synopsis.group(1):
            fail(f'{page}: the SYNOPSIS does not list {option}')
    if not re.search(rf'^\s+{re.escape(name)} - \S', text, re.M):
        fail(f'{page}: the NAME line does not name {name}')
    if f'{other}(6)' not in text:
        fail(f'{page}: SEE ALSO does not point to {other}(6)')
    if f'{name.upper()}(6)' not in text:
        fail(f'{page}: not a section 6 page')
    options = help_options(program)
    if not options:
        fail(f'{program} --help lists no options')
    for option in options:
        if option not in text:
            fail(f'{page}: {option} from --help is missing (a stale page)')


def check_video(program, out):
    """The installed replay tool finds its video makers in libexec."""
    for name in ('run.gif', 'run.webm'):
        video = os.path.join(out, name)
        if os.path.exists(video):
            os.remove(video)
        result = run([program, '--keys', '{input}5{enter}{input}6{enter}', '--max-seconds', '2', '--video', video,
                      '--video-size', '64x48'])
        if result.returncode != 3 or not os.path.exists(video) or os.path.getsize(video) == 0:
            fail(f'{program} --video {name}: status {result.returncode}, {result.stderr.strip()!r}')


def check_desktop_entry(path, program, icon_names):
    result = run(['desktop-file-validate', path])
    if result.returncode != 0 or result.stdout.strip() or result.stderr.strip():
        fail(f'desktop-file-validate {path}: status {result.returncode}: {(result.stdout + result.stderr).strip()}')
    keys = dict(line.split('=', 1) for line in open(path, encoding='utf-8').read().splitlines() if '=' in line)
    expected = {'Name': TITLE, 'Exec': program, 'TryExec': program, 'Terminal': 'false', 'Type': 'Application'}
    for key, value in expected.items():
        if keys.get(key) != value:
            fail(f'{path}: {key}={keys.get(key)}, expected {value}')
    if 'Game' not in keys.get('Categories', '').split(';'):
        fail(f'{path}: Categories={keys.get("Categories")} has no Game')
    if {keys.get('Icon')} != icon_names:
        fail(f'{path}: Icon={keys.get("Icon")}, but the installed icons are {sorted(icon_names)}')


def main():
    cmake, build, out, version, bindir, mandir, datadir = sys.argv[1:8]
    programs = sys.argv[8:]
    source = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    prefix = os.path.join(out, 'prefix')
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(out, exist_ok=True)

    result = run([cmake, '--install', build, '--prefix', prefix])
    if result.returncode != 0:
        print(f'cmake --install failed ({result.returncode}):\n{result.stdout}{result.stderr}')
        return 1
    listed = set(re.findall(r'^-- (?:Installing|Up-to-date): (.*)$', result.stdout, re.M))

    expected = {f'{bindir}/{p}' for p in programs} | {f'{mandir}/man6/{p}.6.gz' for p in programs}
    expected |= {f'{datadir}/doc/guess-game/{name}' for name in DOC_FILES}
    replay = 'guess-game-replay' in programs
    if replay:
        expected.update(VIDEO_PROGRAMS)
    window = 'guess-game' in programs
    icons = {size: f'{datadir}/icons/hicolor/{size}x{size}/apps/guess-game.png' for size in ICON_SIZES}
    svg_icon = f'{datadir}/icons/hicolor/scalable/apps/guess-game.svg'
    if window:
        expected |= {f'{datadir}/applications/guess-game.desktop', *icons.values(), svg_icon,
                     f'{datadir}/metainfo/{METAINFO}'}
    installed = {os.path.relpath(os.path.join(root, name), prefix)
                 for root, _, names in os.walk(prefix) for name in names}
    for path in sorted(expected - installed):
        fail(f'not installed: {path}')
    for path in sorted(installed - expected):
        fail(f'installed but not expected: {path}')
    for path in sorted(expected):
        if os.path.join(prefix, path) not in listed:
            fail(f'cmake --install does not list {path}')

    for name in programs:
        program = os.path.join(prefix, bindir, name)
        if not os.access(program, os.X_OK):
            fail(f'{program} is not executable')
            continue
        result = run([program, '--version'])
        if result.returncode != 0 or result.stdout.strip() != f'{name} {version}':
            fail(f'{program} --version: status {result.returncode}, {result.stdout.strip()!r}')
        check_help_width(program)
        others = [p for p in ('guess-game', 'guess-game-replay') if p != name]
        check_man_page(os.path.join(prefix, mandir, 'man6', f'{name}.6.gz'), program, others[0])

    if replay:
        check_video(os.path.join(prefix, bindir, 'guess-game-replay'), out)

    if window:
        names = {os.path.splitext(os.path.basename(path))[0] for path in (*icons.values(), svg_icon)}
        check_desktop_entry(os.path.join(prefix, datadir, 'applications', 'guess-game.desktop'),
                            os.path.join(os.path.abspath(prefix), bindir, 'guess-game'), names)
        for size, path in icons.items():
            if path in installed:
                check_icon(os.path.join(prefix, path), size, 2 if size >= BOTH_DIGITS_FROM else 1)
        if svg_icon in installed:
            check_svg_icon(os.path.join(prefix, svg_icon), out)
        check_metainfo(os.path.join(prefix, datadir, 'metainfo', METAINFO), 'guess-game.desktop', names, version)

    check_docs(os.path.join(prefix, datadir, 'doc', 'guess-game'), source)

    for message in failures:
        print(f'install: {message}')
    if not failures:
        print(f'install: {len(installed)} files in {prefix}, all checked')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
