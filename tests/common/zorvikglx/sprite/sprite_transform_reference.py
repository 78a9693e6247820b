#!/usr/bin/env python3
"""An independent reference for the sprite transformation.

Prints one line per case, each value as a hexadecimal float so the test
reads exactly what was computed here:

  A  x y z cx cy ox oy zx zy angle cross : a11 a21 a12 a22 a13 a23
      the affine of a sprite placed without projection
  R  x y z cx cy ox oy zx zy angle cross left top right bottom : left top right bottom
      a rectangle of the sprite's own coordinates as a rectangle of its parent
  L  l11 l21 l12 l22 l13 l23 lt x y z cx cy ox oy zx zy angle cross t : a11 a21 a12 a22 a13 a23 t
      the affine and transparency a draw-image list holds for the sprite's
      children: the list's (l, lt) with the sprite's applied first

The affine: the centre point (cx + ox, cy + oy) lands on (x, y); the x axis
is turned by `angle` degrees and zoomed by zx, the y axis stands `cross`
degrees from it and is zoomed by zy. Coefficients are rounded to single
precision as they are computed; the list's product is single-precision
arithmetic throughout.
"""
import math
import struct

DEG = 0.017453292519943295


def f32(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def affine(x, y, z, cx, cy, ox, oy, zx, zy, angle, cross):
    theta = angle * DEG
    phi = (angle + cross) * DEG
    a11 = f32(zx * math.cos(theta))
    a21 = f32(zx * math.sin(theta))
    a12 = f32(zy * math.cos(phi))
    a22 = f32(zy * math.sin(phi))
    px, py = cx + ox, cy + oy
    a13 = f32(x - a11 * px - a12 * py)
    a23 = f32(y - a21 * px - a22 * py)
    return [a11, a21, a12, a22, a13, a23]


def rect_to_parent(a, left, top, right, bottom):
    a11, a21, a12, a22, a13, a23 = a
    near = 1e-5
    if abs(a22 - 1) > near or abs(a11 - 1) > near or abs(a12) > near or abs(a21) > near:
        xs, ys = [], []
        for cx in (left, right + 1):
            for cy in (top, bottom + 1):
                xs.append(a11 * cx + a12 * cy + a13)
                ys.append(a21 * cx + a22 * cy + a23)
        return [math.floor(min(xs)), math.floor(min(ys)), math.trunc(max(xs) + 1), math.trunc(max(ys) + 1)]
    return [math.floor(a13) + left, math.floor(a23) + top, math.trunc(a13) + right, math.trunc(a23) + bottom]


def list_product(l, s):
    """l × s in single precision: s applied first."""
    l11, l21, l12, l22, l13, l23 = l
    s11, s21, s12, s22, s13, s23 = s
    m = lambda p, q: f32(p * q)
    add = lambda p, q: f32(p + q)
    return [add(m(l11, s11), m(l12, s21)), add(m(l21, s11), m(l22, s21)),
            add(m(l11, s12), m(l12, s22)), add(m(l21, s12), m(l22, s22)),
            add(add(m(l11, s13), m(l12, s23)), l13), add(add(m(l21, s13), m(l22, s23)), l23)]


def list_transparency(outer, own):
    own_u = own & 0xFFFFFFFF
    if own_u >= 256:
        return 256
    return 256 - ((256 - outer) * (256 - own_u)) // 256


PLACEMENTS = [
    # x, y, z, cx, cy, ox, oy, zx, zy, angle, cross
    (0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 90),
    (100.25, -40, 0, 8, 4, 0, 0, 1, 1, 0, 90),
    (-3.5, 7.75, 0, 0, 0, 2, 3, 1, 1, 0, 90),
    (50, 60, 0, 16, 16, 0, 0, 2, 0.5, 0, 90),
    (50, 60, 0, 16, 16, 0, 0, 1, 1, 30, 90),
    (50, 60, 0, 16, 16, 0, 0, 1, 1, -90, 90),
    (50, 60, 0, 16, 16, 0, 0, 1, 1, 0, 60),
    (320, 240, 0, 31.5, 17, 1, -2, 1.5, -0.75, 123.4, 75),
    (10, 10, 0, 0, 0, 0, 0, 0, 0, 45, 90),
    (1e6, -1e6, 0, 0.125, 0.375, 0, 0, 3, 3, 180, 90),
]

RECTS = [(0, 0, 63, 63), (-5, 3, 10, 7), (0, 0, 0, 0), (4, 4, 3, 3)]

LISTS = [
    # the list's affine and transparency, the sprite's placement index, its transparency
    ((1, 0, 0, 1, 0, 0), 0, 1, 0),
    ((1, 0, 0, 1, 10.5, -3.25), 64, 4, 128),
    ((0.5, 0.25, -0.25, 0.5, 7, 9), 200, 7, 100),
    ((2, 0, 0, 2, 0, 0), 0, 3, 256),
    ((2, 0, 0, 2, 0, 0), 16, 3, -1),
    ((1, 0, 0, 1, 0, 0), 256, 0, 0),
]


def hexes(values):
    return ' '.join(float(v).hex() for v in values)


def main():
    for p in PLACEMENTS:
        print('A', hexes(p), ':', hexes(affine(*p)))
    for p in PLACEMENTS:
        a = affine(*p)
        for r in RECTS:
            print('R', hexes(p + r), ':', ' '.join(str(v) for v in rect_to_parent(a, *r)))
    for l, lt, index, t in LISTS:
        p = PLACEMENTS[index]
        l32 = [f32(v) for v in l]
        print('L', hexes(list(l32) + [lt] + list(p) + [t]), ':',
              hexes(list_product(l32, affine(*p))), list_transparency(lt, t))


if __name__ == '__main__':
    main()
