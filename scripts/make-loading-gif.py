#!/usr/bin/env python3
"""Writes the loading animation (a ring of dots with a running highlight) as an
animated GIF. Standard library only: the dots are sampled 4x4 per pixel, blended onto
white for the edge pixels, and the frames are LZW-encoded by hand.

Usage: make-loading-gif.py OUT.gif
"""
import math
import struct
import sys

SIZE = 38            # pixels, the label that shows the animation is 38 x 38
DOTS = 12            # dots on the ring, one frame per dot
RING = 13.0          # ring radius
DOT = 2.7            # dot radius
COLOUR = (0x42, 0xA3, 0xFF)
LEVELS = 63          # alpha levels; palette index 0 is the transparent background
DELAY_CS = 8         # frame delay in 1/100 s
SUPER = 4


def dot_centres():
    c = (SIZE - 1) / 2.0
    return [(c + RING * math.sin(2 * math.pi * i / DOTS),
             c - RING * math.cos(2 * math.pi * i / DOTS)) for i in range(DOTS)]


def coverage_map():
    """For every pixel: (dot index, covered fraction) of the dot it touches, or None."""
    centres = dot_centres()
    cells = []
    for y in range(SIZE):
        for x in range(SIZE):
            hits = {}
            for sy in range(SUPER):
                for sx in range(SUPER):
                    px = x + (sx + 0.5) / SUPER - 0.5
                    py = y + (sy + 0.5) / SUPER - 0.5
                    for i, (cx, cy) in enumerate(centres):
                        if (px - cx) ** 2 + (py - cy) ** 2 <= DOT * DOT:
                            hits[i] = hits.get(i, 0) + 1
            if hits:
                i = max(hits, key=hits.get)
                cells.append((i, hits[i] / float(SUPER * SUPER)))
            else:
                cells.append(None)
    return cells


def frame_indices(cells, frame):
    out = []
    for cell in cells:
        if cell is None:
            out.append(0)
            continue
        dot, cover = cell
        age = (frame - dot) % DOTS           # 0 = the highlighted dot
        strength = max(0.18, 1.0 - age / (DOTS * 0.75))
        out.append(max(1, int(round(cover * strength * LEVELS))))
    return out


def palette():
    entries = [(0xFF, 0xFF, 0xFF)]
    for level in range(1, LEVELS + 1):
        a = level / float(LEVELS)
        entries.append(tuple(int(round(255 * (1 - a) + c * a)) for c in COLOUR))
    return entries


class BitWriter:
    def __init__(self):
        self.data = bytearray()
        self.acc = 0
        self.bits = 0

    def write(self, code, size):
        self.acc |= code << self.bits
        self.bits += size
        while self.bits >= 8:
            self.data.append(self.acc & 0xFF)
            self.acc >>= 8
            self.bits -= 8

    def flush(self):
        if self.bits:
            self.data.append(self.acc & 0xFF)
        return bytes(self.data)


def lzw(indices, min_size):
    clear = 1 << min_size
    eoi = clear + 1
    out = BitWriter()
    size = min_size + 1
    table = {}
    next_code = eoi + 1
    out.write(clear, size)
    prefix = indices[0]
    for k in indices[1:]:
        key = (prefix, k)
        if key in table:
            prefix = table[key]
            continue
        out.write(prefix, size)
        if next_code >= (1 << size) and size < 12:
            size += 1
        if next_code < 4095:
            table[key] = next_code
            next_code += 1
        else:
            out.write(clear, size)
            table = {}
            next_code = eoi + 1
            size = min_size + 1
        prefix = k
    out.write(prefix, size)
    if next_code >= (1 << size) and size < 12:
        size += 1
    out.write(eoi, size)
    return out.flush()


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def encode(frames, colours):
    bits = max(2, (len(colours) - 1).bit_length())
    colours = colours + [(0, 0, 0)] * ((1 << bits) - len(colours))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", SIZE, SIZE, 0x80 | 0x70 | (bits - 1), 0, 0)
    for c in colours:
        out += bytes(c)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"   # loop for ever
    for indices in frames:
        # disposal 2 (restore to background), transparent index 0
        out += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x09, DELAY_CS, 0, 0)
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        out.append(bits)
        out += sub_blocks(lzw(indices, bits))
    out += b"\x3B"
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    cells = coverage_map()
    frames = [frame_indices(cells, f) for f in range(DOTS)]
    with open(sys.argv[1], "wb") as fh:
        fh.write(encode(frames, palette()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
