#!/usr/bin/env python3
"""Turns the program's pictures, kept as pixel art in text files, into the
.bmp and .ico files the resource compiler takes.

A picture file holds:
    depth N          bits per pixel of the stored bitmap: 1 (black and white), 4, 8 or 24
    colour C RRGGBB  the colour of character C (one line per character)
    colour C none    transparent (icons only: the mask bit is set)
    pixels           then one line per pixel row, one character per pixel
Lines starting with '#' are comments.

    pixelart.py bmp PICTURE.txt OUT.bmp
    pixelart.py ico OUT.ico PICTURE.txt [PICTURE.txt ...]   (one image per size)
    pixelart.py cur OUT.cur PICTURE.txt HOTX HOTY             (a cursor and its hot spot)
"""
import struct
import sys

STANDARD = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


class Picture:
    def __init__(self, path):
        self.path = path
        self.depth = 4
        self.colours = {}
        self.rows = []
        in_pixels = False
        with open(path, encoding="ascii") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if in_pixels:
                    if line:
                        self.rows.append(line)
                    continue
                if not line.strip() or line.startswith("#"):
                    continue
                words = line.split()
                if words[0] == "depth":
                    self.depth = int(words[1])
                elif words[0] == "colour":
                    self.colours[words[1]] = None if words[2] == "none" else tuple(
                        int(words[2][i:i + 2], 16) for i in (0, 2, 4))
                elif words[0] == "pixels":
                    in_pixels = True
                else:
                    self.fail(number, "unknown line")
        self.height = len(self.rows)
        self.width = len(self.rows[0]) if self.rows else 0
        for number, row in enumerate(self.rows, 1):
            if len(row) != self.width:
                self.fail(number, f"row of {len(row)} pixels in a picture {self.width} wide")
            for c in row:
                if c not in self.colours:
                    self.fail(number, f"character {c!r} has no colour")

    def fail(self, number, why):
        sys.exit(f"{self.path}: line {number}: {why}")

    def rgb(self, x, y):
        return self.colours[self.rows[y][x]]

    def palette(self):
        """The palette of a 4- or 8-bit picture: the 16 standard colours, then
        any other colour used; black and white for one bit."""
        if self.depth == 1:
            return [(0, 0, 0), (255, 255, 255)]
        colours = list(STANDARD)
        for colour in self.colours.values():
            if colour is not None and colour not in colours:
                colours.append(colour)
        limit = 1 << self.depth
        if len(colours) > limit:
            sys.exit(f"{self.path}: {len(colours)} colours do not fit {self.depth} bits")
        return colours + [(0, 0, 0)] * (limit - len(colours))

    def xor_rows(self):
        """Pixel rows bottom-up, padded to four bytes, as DIB data."""
        palette = self.palette() if self.depth <= 8 else None
        out = []
        for y in reversed(range(self.height)):
            row = bytearray()
            if self.depth == 24:
                for x in range(self.width):
                    r, g, b = self.rgb(x, y) or (0, 0, 0)
                    row += bytes((b, g, r))
            else:
                indices = [palette.index(self.rgb(x, y) or (0, 0, 0)) for x in range(self.width)]
                if self.depth == 1:
                    for x in range(0, self.width, 8):
                        byte = 0
                        for i in range(8):
                            byte = byte << 1 | (indices[x + i] if x + i < self.width else 0)
                        row.append(byte)
                elif self.depth == 8:
                    row += bytes(indices)
                else:
                    for x in range(0, self.width, 2):
                        high = indices[x]
                        low = indices[x + 1] if x + 1 < self.width else 0
                        row.append(high << 4 | low)
            while len(row) % 4:
                row.append(0)
            out.append(bytes(row))
        return b"".join(out)

    def and_rows(self):
        out = []
        for y in reversed(range(self.height)):
            bits = 0
            row = bytearray()
            for x in range(self.width):
                bits = bits << 1 | (1 if self.rgb(x, y) is None else 0)
                if x % 8 == 7:
                    row.append(bits)
                    bits = 0
            if self.width % 8:
                row.append(bits << (8 - self.width % 8))
            while len(row) % 4:
                row.append(0)
            out.append(bytes(row))
        return b"".join(out)

    def dib(self, icon=False):
        pixels = self.xor_rows()
        mask = self.and_rows() if icon else b""
        colours = 0 if self.depth == 24 else 1 << self.depth
        header = struct.pack("<IiiHHIIiiII", 40, self.width, self.height * (2 if icon else 1), 1, self.depth, 0,
                             len(pixels) + len(mask), 2835, 2835, 0, 0)
        palette = b"" if self.depth == 24 else b"".join(bytes((b, g, r, 0)) for r, g, b in self.palette())
        assert len(palette) == 4 * colours
        return header + palette + pixels + mask


def write_bmp(source, target):
    picture = Picture(source)
    dib = picture.dib()
    offset = 14 + 40 + (0 if picture.depth == 24 else 4 << picture.depth)
    with open(target, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + len(dib), 0, 0, offset) + dib)


def write_ico(target, sources):
    pictures = [Picture(s) for s in sources]
    images = [p.dib(icon=True) for p in pictures]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for p, image in zip(pictures, images):
        out += struct.pack("<BBBBHHII", p.width % 256, p.height % 256, 0 if p.depth > 4 else 16, 0, 1, p.depth,
                           len(image), offset)
        offset += len(image)
    with open(target, "wb") as f:
        f.write(out + b"".join(images))


def write_cur(target, source, hot_x, hot_y):
    picture = Picture(source)
    image = picture.dib(icon=True)
    out = struct.pack("<HHH", 0, 2, 1)
    out += struct.pack("<BBBBHHII", picture.width % 256, picture.height % 256, 0, 0, hot_x, hot_y, len(image), 22)
    with open(target, "wb") as f:
        f.write(out + image)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "bmp":
        write_bmp(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == "ico":
        write_ico(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 6 and sys.argv[1] == "cur":
        write_cur(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    else:
        sys.exit(__doc__)
