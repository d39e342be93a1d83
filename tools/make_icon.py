#!/usr/bin/env python3
"""Draws the program's 32 x 32 icon and writes it as a C++ constant in icon-file form.

The picture: a teal rounded square with a white quill laid diagonally across it and a short
line of ink under its tip. Run it again after changing the drawing:
    python3 tools/make_icon.py > src/ui/IconData.cpp

With --ico FILE it writes the Windows program's icon file instead: the same drawing at 16, 20,
24, 32, 40, 48, 64, 128 and 256 pixels (the 32 one exactly the window's and the tray's, the others
drawn at their own size with smoothed edges; 256 as PNG, as Windows keeps its largest icons).
The build makes it for the program's resources.
"""
import math
import struct
import sys
import zlib

SIZE = 32
TEAL = (0x1f, 0x7a, 0x8c)
DARK = (0x14, 0x55, 0x62)
WHITE = (0xff, 0xff, 0xff)
INK = (0xff, 0xd1, 0x66)


def inside_rounded(x, y, r=6):
    cx = min(max(x, r), SIZE - 1 - r)
    cy = min(max(y, r), SIZE - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pixel(x, y):
    return colour_at(x + 0.5, y + 0.5)


def colour_at(px, py):
    """The colour at a point of the 32 x 32 drawing, or None outside it."""
    if not inside_rounded(px, py):
        return None
    colour = TEAL if py < 26 else DARK
    # The quill: a leaf shape along the line from (24, 5) to (9, 23).
    ax, ay, bx, by = 25.0, 4.0, 8.0, 24.0
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    t = ((px - ax) * dx + (py - ay) * dy) / (length * length)
    dist = abs((px - ax) * dy - (py - ay) * dx) / length
    if 0.0 <= t <= 1.0:
        half_width = 4.2 * math.sin(math.pi * min(t * 1.15, 1.0)) ** 0.8
        if dist <= half_width:
            colour = WHITE
        if dist <= 0.6 and t > 0.15:
            colour = DARK  # the shaft
    # Ink under the tip.
    if 25 <= py <= 27 and 6 <= px <= 22:
        colour = INK
    return colour


def build():
    pixels = bytearray()
    mask = bytearray()
    for y in range(SIZE - 1, -1, -1):  # bottom-up rows
        bits = 0
        for x in range(SIZE):
            c = pixel(x, y)
            if c is None:
                pixels += bytes((0, 0, 0, 0))
                bits = bits << 1 | 1
            else:
                pixels += bytes((c[2], c[1], c[0], 0xff))
                bits = bits << 1
        mask += struct.pack('>I', bits)
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    directory = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
    data = struct.pack('<HHH', 0, 1, 1) + directory + image
    assert len(data) == 4286, len(data)
    return data


ICO_SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)
SUBSAMPLES = 4


def rgba_rows(size):
    """The drawing at `size` pixels, rows top-down of (r, g, b, a)."""
    if size == SIZE:
        return [[(c[0], c[1], c[2], 0xff) if c else (0, 0, 0, 0) for c in (pixel(x, y) for x in range(SIZE))]
                for y in range(SIZE)]
    scale = SIZE / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0, 0, 0]
            covered = 0
            for j in range(SUBSAMPLES):
                for i in range(SUBSAMPLES):
                    c = colour_at((x + (i + 0.5) / SUBSAMPLES) * scale, (y + (j + 0.5) / SUBSAMPLES) * scale)
                    if c:
                        covered += 1
                        total = [t + v for t, v in zip(total, c)]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(t / covered) for t in total) + (round(255 * covered / SUBSAMPLES ** 2),))
        rows.append(row)
    return rows


def bmp_entry(size, rows):
    pixels = bytearray()
    mask = bytearray()
    stride = (size + 31) // 32 * 4
    for row in reversed(rows):  # bottom-up rows
        bits = bytearray(stride)
        for x, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def png_entry(size, rows):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    raw = b''.join(b'\0' + bytes(v for p in row for v in p) for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def build_ico():
    images = [(size, png_entry(size, rgba_rows(size)) if size == 256 else bmp_entry(size, rgba_rows(size)))
              for size in ICO_SIZES]
    offset = 6 + 16 * len(images)
    directory = b''
    for size, image in images:
        directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data = struct.pack('<HHH', 0, 1, len(images)) + directory + b''.join(image for _, image in images)
    assert bmp_entry(SIZE, rgba_rows(SIZE)) == build()[22:], 'the 32 pixel icon is the window\'s'
    return data


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--ico':
        with open(sys.argv[2], 'wb') as out:
            out.write(build_ico())
        return
    data = build()
    print('// Generated by tools/make_icon.py: the program\'s 32 x 32 icon in icon-file form.')
    print('#include "ui/IconData.h"')
    print()
    print('namespace quillmarsh {')
    print()
    print('const unsigned char kProgramIcon[kProgramIconSize] = {')
    for i in range(0, len(data), 16):
        print('    ' + ', '.join('0x%02x' % b for b in data[i:i + 16]) + ',')
    print('};')
    print()
    print('} // namespace quillmarsh')


if __name__ == '__main__':
    main()
