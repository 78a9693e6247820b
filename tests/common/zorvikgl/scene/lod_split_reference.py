#!/usr/bin/env python3
"""An independent model of the LOD instance renderer's split and billboard
rewrite, for the tests. The scenario (the same numbers are in the test):
the item turned 30 degrees about y and placed at (5, 0, -3), the eye at
(0, 2, 10), a switching distance of 20, billboard cards about the axis
(0, -1, 0) facing (0, 0, -1) in their own space, rotation codes on, an LOD
scale of (2, 1.5, 1), and four instances, the first near. Prints one line
per far instance in order: its rotation code, then the 16 elements of its
rewritten matrix (rows). Plain Python, no libraries.

usage: lod_split_reference.py
"""
import math


def mat_vec(m, v):
    return [sum(m[r][c] * v[c] for c in range(3)) for r in range(3)]


def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)] for r in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def norm(v):
    length = math.sqrt(dot(v, v))
    return [x / length for x in v] if length > 0 else list(v)


def turn_y(degrees):
    a = math.radians(degrees)
    return [[math.cos(a), 0, math.sin(a)], [0, 1, 0], [-math.sin(a), 0, math.cos(a)]]


def turn_x(degrees):
    a = math.radians(degrees)
    return [[1, 0, 0], [0, math.cos(a), -math.sin(a)], [0, math.sin(a), math.cos(a)]]


def between(f, t):
    """The rotation about f x t that turns direction f onto t (Rodrigues)."""
    f, t = norm(f), norm(t)
    n = cross(f, t)
    s = math.sqrt(dot(n, n))
    c = dot(f, t)
    if s < 1e-12:
        return [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    k = [x / s for x in n]
    kx = [[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]]
    kk = mat_mul(kx, kx)
    return [[(1 if r == c2 else 0) + s * kx[r][c2] + (1 - c) * kk[r][c2] for c2 in range(3)] for r in range(3)]


ITEM = turn_y(30)
PLACE = [5, 0, -3]
EYE = [0, 2, 10]
DISTANCE = 20
TOP = [0, -1, 0]
FRONT = [0, 0, -1]
SCALE = [2, 1.5, 1]

# (rotation, per-axis scale, translation) of each instance.
INSTANCES = [
    (turn_y(10), [1, 1, 1], [2, 0, 1]),
    (turn_y(40), [1, 1, 1], [30, 1, 0]),
    (turn_y(-100), [2, 2, 2], [-10, 0, 40]),
    (mat_mul(turn_y(70), turn_x(20)), [1, 0.5, 1], [0, 3, -50]),
]


def main():
    axis = norm(mat_vec(ITEM, TOP))
    front = norm(FRONT)
    for rotation, scale, t in INSTANCES:
        m = [[rotation[r][c] * scale[c] for c in range(3)] for r in range(3)]
        g = [a + b for a, b in zip(mat_vec(ITEM, t), PLACE)]
        v = [a - b for a, b in zip(g, EYE)]
        if dot(v, v) <= DISTANCE * DISTANCE:
            continue
        assert abs(dot(axis, v)) / math.sqrt(dot(v, v)) < math.cos(math.radians(45))
        down = [-m[0][1], -m[1][1], -m[2][1]]
        u = mat_mul(between(down, [0, -1, 0]), m)
        w = mat_vec(u, front)
        theta = math.atan2(w[0], w[2])
        raw = (0.5 - theta / (2 * math.pi)) * 255
        assert abs(raw - math.floor(raw) - 0.5) > 0.01, raw
        code = min(255, max(0, int(math.floor(raw + 0.5))))
        s = [math.sqrt(sum(m[r][c] ** 2 for r in range(3))) for c in range(3)]
        to_eye = [-x for x in v]
        facing = [f - a * dot(front, axis) for f, a in zip(front, axis)]
        seen = [x - a * dot(to_eye, axis) for x, a in zip(to_eye, axis)]
        r = between(facing, seen)
        out = []
        for row in range(3):
            out += [r[row][c] * s[c] * SCALE[c] for c in range(3)] + [t[row]]
        out += [0, 0, 0, 1]
        print(code, " ".join("%.7f" % x for x in out))


main()
