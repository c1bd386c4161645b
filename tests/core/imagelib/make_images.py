#!/usr/bin/env python3
"""Reference images for the image library's tests, made and read by Pillow.

  make_images.py make OUTDIR       writes the sample files into OUTDIR and, for each
                                   one Pillow can read, NAME.ppm with the pixels
                                   Pillow decodes from it
  make_images.py decode FILE OUT   writes Pillow's decode of FILE as a PPM to OUT

Formats Pillow cannot write (4-bit BMP, interlaced, 2-bit and 16-bit PNG) are put
together here byte by byte; their expected pixels still come from Pillow's reading.
"""
import os
import struct
import sys
import zlib

from PIL import Image

W, H = 37, 23  # odd sizes exercise row padding


def colour(x, y):
    return ((x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256)


def rgb_image():
    im = Image.new("RGB", (W, H))
    im.putdata([colour(x, y) for y in range(H) for x in range(W)])
    return im


def grey_image():
    im = Image.new("L", (W, H))
    im.putdata([(x * 9 + y * 3) % 256 for y in range(H) for x in range(W)])
    return im


def palette_image(colours):
    im = Image.new("P", (W, H))
    pal = []
    for i in range(colours):
        pal += [(i * 37) % 256, (i * 91) % 256, (255 - i * 13) % 256]
    im.putpalette(pal + [0] * (768 - len(pal)))
    im.putdata([(x + 2 * y) % colours for y in range(H) for x in range(W)])
    return im


def bilevel_image():
    im = Image.new("1", (W, H))
    im.putdata([255 if (x * y + x) % 3 == 0 else 0 for y in range(H) for x in range(W)])
    return im


def bmp4(path):
    """A 16-colour BMP, which Pillow reads but does not write."""
    pal = [((i * 16) % 256, (i * 40) % 256, (250 - i * 15) % 256) for i in range(16)]
    stride = ((W + 1) // 2 + 3) // 4 * 4
    rows = b""
    for y in reversed(range(H)):
        row = bytearray(stride)
        for x in range(W):
            row[x // 2] |= ((x + y) % 16) << (0 if x % 2 else 4)
        rows += bytes(row)
    offset = 54 + 64
    head = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    table = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in pal)
    with open(path, "wb") as f:
        f.write(head + info + table + rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def pack_row(samples, bits):
    if bits == 8:
        return bytes(samples)
    if bits == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out = bytearray((len(samples) * bits + 7) // 8)
    per = 8 // bits
    for i, s in enumerate(samples):
        out[i // per] |= s << (8 - bits * (i % per + 1))
    return bytes(out)


def png(path, width, height, colour_type, bits, pixel, interlace=False, palette=None):
    """pixel(x, y) gives the pixel's samples as a tuple."""
    def scanlines(xs, ys):
        raw = b""
        for y in ys:
            samples = [s for x in xs for s in pixel(x, y)]
            raw += b"\0" + pack_row(samples, bits)
        return raw

    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, width, dx), range(y0, height, dy)
            if len(xs) and len(ys):
                raw += scanlines(xs, ys)
    else:
        raw = scanlines(range(width), range(height))
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bits, colour_type, 0, 0, 1 if interlace else 0))
    if palette:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    data += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def make(out):
    save = lambda im, name, **kw: im.save(os.path.join(out, name), **kw)
    save(bilevel_image(), "bmp1.bmp")
    bmp4(os.path.join(out, "bmp4.bmp"))
    save(palette_image(200), "bmp8.bmp")
    save(rgb_image(), "bmp24.bmp")
    save(bilevel_image(), "png_grey1.png")
    save(grey_image(), "png_grey8.png")
    save(palette_image(200), "png_palette8.png")
    save(palette_image(16), "png_palette4.png", bits=4)
    save(rgb_image(), "png_rgb.png")
    rgba = rgb_image()
    rgba.putalpha(128)
    save(rgba, "png_rgba.png")
    save(grey_image().convert("LA"), "png_greyalpha.png")
    png(os.path.join(out, "png_grey2.png"), W, H, 0, 2, lambda x, y: ((x + y) % 4,))
    png(os.path.join(out, "png_rgb16.png"), W, H, 2, 16, lambda x, y: tuple(c * 256 + (x * 37) % 256 for c in colour(x, y)))
    png(os.path.join(out, "png_interlaced.png"), W, H, 2, 8, colour, interlace=True)
    png(os.path.join(out, "png_interlaced_palette2.png"), W, H, 3, 2, lambda x, y: ((x * y) % 4,), interlace=True,
        palette=[(255, 0, 0), (0, 255, 0), (0, 0, 255), (250, 250, 250)])
    # Pixel 3 of a two-entry palette: a file that points outside its palette.
    png(os.path.join(out, "bad_index.png"), 4, 2, 3, 2, lambda x, y: (x,), palette=[(0, 0, 0), (255, 255, 255)])
    save(rgb_image(), "jpeg_rgb.jpg", quality=95)
    save(grey_image(), "jpeg_grey.jpg", quality=95)
    save(palette_image(200), "refused.gif")
    save(rgb_image(), "refused.tif")
    for name in sorted(os.listdir(out)):
        stem, ext = os.path.splitext(name)
        if ext in (".bmp", ".png", ".jpg") and not name.startswith("bad_"):
            decode(os.path.join(out, name), os.path.join(out, stem + ".ppm"))


def decode(path, out):
    with Image.open(path) as im:
        im.convert("RGB").save(out, format="PPM")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "decode":
        decode(sys.argv[2], sys.argv[3])
    else:
        sys.exit("usage: make_images.py make OUTDIR | decode FILE OUT")
