#!/usr/bin/env python3
"""An independent reference for two placements of the basic forms.

Prints one line per case, each value as a hexadecimal float so the test
reads exactly what was computed here:

  A  px py cx cy zx zy angle : a11 a21 a12 a22 a13 a23
      the affine of an item: its local point q lands on
      position + R(angle) (zx (qx - cx), zy (qy - cy))
  S  c0 c1 c2 c3 c4 r0 r1 r2 r3 r4 w h : part x y sx sy ...
      the parts of a stretch frame whose columns and rows have those sizes,
      drawn at w x h, in drawing order: each part's offset and scale in the
      frame's own space

The stretch rule: the middle span across is max(w - c0 - c4, c2 when
c1 + c3 > 0 else 0); columns 1 and 3 share what the span leaves beside
column 2 when they have width, else column 2 takes the whole span, else
nothing stretches; factors below 0 become 0. Rows likewise.
"""
import math
import struct


def f32(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def hexes(values):
    return ' '.join(float(v).hex() for v in values)


def affine(px, py, cx, cy, zx, zy, angle):
    c = f32(math.cos(angle * math.pi / 180.0))
    s = f32(math.sin(angle * math.pi / 180.0))
    a11 = f32(c * zx)
    a21 = f32(s * zx)
    a12 = f32(-f32(s * zy))
    a22 = f32(c * zy)
    a13 = f32(f32(px - f32(f32(cx * zx) * c)) + f32(f32(cy * zy) * s))
    a23 = f32(f32(py - f32(f32(cx * zx) * s)) - f32(f32(cy * zy) * c))
    return [a11, a21, a12, a22, a13, a23]


GRID = [[0, 1, 2, 3, 4], [5, None, None, None, 8], [6, None, None, None, 9], [7, None, None, None, 10],
        [11, 12, 13, 14, 15]]


def stretch(sizes, size):
    sides = sizes[1] + sizes[3]
    span = max(size - sizes[0] - sizes[4], sizes[2] if sides > 0 else 0)
    if sides > 0:
        return max(f32((span - sizes[2]) / sides), 0.0), {1, 3}
    if sizes[2] > 0:
        return max(f32(span / sizes[2]), 0.0), {2}
    return 1.0, set()


def frame(cols, rows, w, h):
    tx, across = stretch(cols, w)
    ty, down = stretch(rows, h)
    parts = []
    y = 0.0
    for r in range(5):
        sy = ty if r in down else 1.0
        x = 0.0
        for c in range(5):
            sx = tx if c in across else 1.0
            part = GRID[r][c]
            if part is not None and cols[c] > 0 and rows[r] > 0:
                parts.append((part, x, y, sx, sy))
            x = f32(x + f32(cols[c] * sx))
        y = f32(y + f32(rows[r] * sy))
    return parts


AFFINES = [
    (0, 0, 0, 0, 1, 1, 0),
    (10, 20, 4, 2, 2, 3, 0),
    (5, 7, 3, 1, 1.5, 0.5, 30),
    (-3, 11, 8, 8, 1, 1, 90),
    (100, 50, 2, 6, 0.25, 4, 225),
]

FRAMES = [
    ([4, 6, 8, 6, 4], [3, 5, 7, 5, 3], 60, 40),
    ([4, 0, 8, 0, 4], [3, 0, 7, 0, 3], 60, 40),
    ([4, 6, 8, 6, 4], [3, 5, 7, 5, 3], 5, 4),
    ([4, 0, 0, 0, 4], [3, 0, 0, 0, 3], 60, 40),
    ([2, 3, 5, 7, 1], [6, 2, 9, 2, 6], 33, 71),
]

for case in AFFINES:
    print('A', ' '.join(str(v) for v in case), ':', hexes(affine(*case)))
for cols, rows, w, h in FRAMES:
    out = []
    for part, x, y, sx, sy in frame(cols, rows, w, h):
        out.append('%d %s' % (part, hexes([x, y, sx, sy])))
    print('S', ' '.join(str(v) for v in cols + rows + [w, h]), ':', ' '.join(out))
