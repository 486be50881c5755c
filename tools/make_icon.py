#!/usr/bin/env python3
"""Writes the program's icon: one 32 x 32, 256-colour image of tiles drifting
apart over black. Run it to make src/platform/win32/tilebounce.ico again."""
import struct
import sys

SIZE = 32
# Palette index 0 is black; 1..4 are the tiles' colours; 5 the border.
PALETTE = [(0, 0, 0), (52, 110, 200), (250, 196, 40), (60, 170, 110), (200, 60, 140), (20, 20, 20)]
TILES = [  # left, top, colour: a 3 x 3 grid pushed apart on a checkerboard
    (1, 1, 1), (12, 0, 2), (22, 2, 3),
    (0, 12, 2), (11, 11, 3), (22, 10, 4),
    (2, 22, 3), (11, 21, 4), (21, 22, 1),
]


def pixel(x, y):
    for left, top, colour in reversed(TILES):
        if left <= x < left + 9 and top <= y < top + 9:
            edge = x in (left, left + 8) or y in (top, top + 8)
            return 5 if edge else colour
    return 0


def icon():
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    palette += b"\0" * (4 * (256 - len(PALETTE)))
    rows = [bytes(pixel(x, y) for x in range(SIZE)) for y in range(SIZE)]
    xor = b"".join(reversed(rows))  # bottom-up
    mask = b"\0" * (4 * SIZE)  # every pixel opaque
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    image = header + palette + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 22)
    return directory + image


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "tilebounce.ico", "wb") as f:
        f.write(icon())
