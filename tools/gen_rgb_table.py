#!/usr/bin/env python3
"""Generate the built-in colour-name table (raw-data resource 1110 of the core).

Input: core/rgb/colours.txt, the X Window System colour database, one colour a line:
RED GREEN BLUE NAME ('#' starts a comment line).  Output: the table as the colour
reader expects it, all numbers 32-bit little-endian:

    length   bytes that follow
    count    number of entries
    per entry, sorted by name ignoring case:
      name length (with its terminating NUL), name bytes and NUL, colour 0x00RRGGBB

Names are lower case.  "gray" and "grey" are 192,192,192 and "light gray" is
211,211,211 in this system, whatever the database says; the table has 738 names.
"""
import argparse
import struct
import sys

OWN_COLOURS = {"gray": (192, 192, 192), "grey": (192, 192, 192), "light gray": (211, 211, 211)}
ENTRIES = 738


def fail(msg):
    sys.stderr.write("gen_rgb_table: %s\n" % msg)
    sys.exit(1)


def read_colours(path):
    colours = {}
    with open(path, encoding="ascii") as f:
        for lineno, line in enumerate(f, 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = line.split(None, 3)
            if len(parts) != 4:
                fail("%s:%d: expected RED GREEN BLUE NAME" % (path, lineno))
            rgb = tuple(int(v) for v in parts[:3])
            if any(not 0 <= v <= 255 for v in rgb):
                fail("%s:%d: a colour value outside 0..255" % (path, lineno))
            name = parts[3].rstrip().lower()
            if name in colours and colours[name] != rgb:
                fail("%s:%d: %r already has another colour" % (path, lineno, name))
            colours[name] = rgb
    colours.update(OWN_COLOURS)
    return colours


def table(colours):
    # The reader searches with a comparison of upper-cased characters.
    names = sorted(colours, key=lambda n: n.upper().encode("ascii"))
    body = struct.pack("<I", len(names))
    for name in names:
        r, g, b = colours[name]
        raw = name.encode("ascii") + b"\0"
        body += struct.pack("<I", len(raw)) + raw + struct.pack("<I", r << 16 | g << 8 | b)
    return struct.pack("<I", len(body)) + body


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--colours", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    colours = read_colours(args.colours)
    if len(colours) != ENTRIES:
        fail("%d colour names, the table has %d" % (len(colours), ENTRIES))
    data = table(colours)
    try:
        with open(args.out, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(args.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
