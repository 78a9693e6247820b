#!/usr/bin/env python3
"""Reference of the polyhedron generator for its flat polygons and the five
regular solids, written from its formulas alone: face corners and normals,
the per-face texture projections, bevel strips and swollen rings. Prints
cases in the generator tests' format (generator_test_support.h), one
triangle list per face and strip, in the order they are added."""
import math

from reference_cases import print_cases

MAX_SWELL = 256
WHITE = 0xFFFFFFFF

SHAPES = ["triangle", "squeare", "pentagon", "hexagon", "star", "tetrahedron", "hexahedron",
          "octahedron", "dodecahedron", "icosahedron"]
NO, FLAT, CURVED, CUT_OFF = range(4)


def add(a, b): return tuple(x + y for x, y in zip(a, b))
def sub(a, b): return tuple(x - y for x, y in zip(a, b))
def mul(a, s): return tuple(x * s for x in a)
def dot(a, b): return sum(x * y for x, y in zip(a, b))
def cross(a, b): return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(a):
    n = math.sqrt(dot(a, a))
    return mul(a, 1 / n) if n > 0 else a


def polygon(n, radius):
    return [(radius(i) * math.sin(2 * math.pi * i / n), 0.0, radius(i) * math.cos(2 * math.pi * i / n))
            for i in range(n)]


def solid(vertices, faces):
    out = []
    for f in faces:
        c = [vertices[i] for i in f]
        out.append((c, [unit(p) for p in c], unit(cross(sub(c[2], c[0]), sub(c[1], c[0])))))
    return out


def faces_of(shape):
    down = (0.0, -1.0, 0.0)
    flat = {
        0: (polygon(3, lambda i: 0.5), math.cos(math.pi / 6)),
        1: ([(1, 0, 1), (1, 0, -1), (-1, 0, -1), (-1, 0, 1)], math.cos(math.pi / 4)),
        2: (polygon(5, lambda i: 0.5), math.cos(0.3 * math.pi)),
        3: (polygon(6, lambda i: 0.5), math.cos(math.pi / 3)),
        4: (polygon(10, lambda i: 0.25 if i % 2 else 0.5), 0.0),
    }
    if shape in flat:
        corners, e = flat[shape]
        corners = [tuple(float(x) for x in p) for p in corners]
        return [(corners, [down] * len(corners), down)], e
    if shape == 5:
        v = [(1, 1, 1), (1, -1, -1), (-1, 1, -1), (-1, -1, 1)]
        return solid(v, [(0, 2, 1), (0, 1, 3), (1, 2, 3), (2, 0, 3)]), math.cos(math.pi / 6)
    if shape == 6:
        v = [(1, -1, 1), (1, -1, -1), (-1, -1, -1), (-1, -1, 1), (1, 1, 1), (1, 1, -1), (-1, 1, -1), (-1, 1, 1)]
        f = [(0, 1, 2, 3), (0, 3, 7, 4), (1, 0, 4, 5), (2, 1, 5, 6), (3, 2, 6, 7), (7, 6, 5, 4)]
        return solid(v, f), math.cos(math.pi / 4)
    if shape == 7:
        v = [(0, -1, 0), (1, 0, 0), (0, 0, -1), (-1, 0, 0), (0, 0, 1), (0, 1, 0)]
        f = [(0, 1, 2), (0, 2, 3), (0, 3, 4), (0, 4, 1), (2, 1, 5), (3, 2, 5), (4, 3, 5), (1, 4, 5)]
        return solid(v, f), math.cos(math.pi / 4)
    if shape == 8:
        b = (1 + math.sqrt(5)) / 2
        a = 1 / b
        v = [(1, -1, 1), (1, -1, -1), (-1, -1, -1), (-1, -1, 1), (1, 1, 1), (1, 1, -1), (-1, 1, -1), (-1, 1, 1),
             (a, -b, 0), (-a, -b, 0), (b, 0, a), (b, 0, -a), (-b, 0, a), (-b, 0, -a), (0, -a, -b), (0, a, -b),
             (0, -a, b), (0, a, b), (a, b, 0), (-a, b, 0)]
        v = [mul(p, a) for p in v]
        f = [(1, 14, 2, 9, 8), (0, 8, 9, 3, 16), (0, 10, 11, 1, 8), (9, 2, 13, 12, 3), (1, 11, 5, 15, 14),
             (14, 15, 6, 13, 2), (3, 12, 7, 17, 16), (16, 17, 4, 10, 0), (10, 4, 18, 5, 11), (13, 6, 19, 7, 12),
             (15, 5, 18, 19, 6), (17, 7, 19, 18, 4)]
        return solid(v, f), math.cos(math.pi / 3)
    r = math.sin(math.pi / 3)
    U = [(r * math.cos(2 * math.pi * k / 5), -0.5, r * math.sin(2 * math.pi * k / 5)) for k in range(5)]
    L = [(r * math.cos((k + 0.5) * 2 * math.pi / 5), 0.5, r * math.sin((k + 0.5) * 2 * math.pi / 5))
         for k in range(5)]
    bottom, top = (0.0, -1.0, 0.0), (0.0, 1.0, 0.0)
    tris = []
    for k in range(5):
        k1 = (k + 1) % 5
        tris += [(bottom, U[k1], U[k]), (U[k], U[k1], L[k]), (U[k1], L[k1], L[k]), (L[k], L[k1], top)]
    return [(list(t), [unit(p) for p in t], unit(cross(sub(t[2], t[0]), sub(t[1], t[0])))) for t in tris], \
        math.cos(math.pi / 3)


class Builder:
    def __init__(self, p):
        self.p = p
        R, z = p["rotation"], p["zoom"]
        self.M = [[R[3 * i + j] * z[j] for j in range(3)] for i in range(3)]
        self.lists = []

    def emit(self, point, normal):
        if self.p["back_face"]:
            normal = mul(normal, -1)
        pos = tuple(dot(self.M[i], point) + self.p["position"][i] for i in range(3))
        return pos + tuple(dot(self.M[i], normal) for i in range(3))

    def projection(self, corners, N):
        ax, ay, aw, ah = self.p["atlas"]
        sx, sy = aw * self.p["uv_scale"][0], ah * self.p["uv_scale"][1]
        if self.p["uv_projection"] == 1:
            t = 0.70710677
            if N[1] < -t:
                f = lambda q: (0.125 * q[0] + 0.375, -q[2] / 6 + 1 / 6)
            elif N[1] > t:
                f = lambda q: (0.125 * q[0] + 0.375, -q[2] / 6 + 5 / 6)
            elif N[2] < -t:
                f = lambda q: (0.125 * q[0] + 0.375, q[1] / 6 + 0.5)
            elif N[2] > t:
                f = lambda q: (-0.125 * q[0] + 0.875, q[1] / 6 + 0.5)
            elif N[0] >= -t:
                f = lambda q: (0.125 * q[2] + 0.625, q[1] / 6 + 0.5)
            else:
                f = lambda q: (-0.125 * q[2] + 0.125, q[1] / 6 + 0.5)
        else:
            D = mul(N, -1)
            cols = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]  # cols[j] = column j
            l, h = math.hypot(D[0], D[2]), math.sqrt(dot(D, D))
            if h > 1e-10:
                c, d = l / h, -D[1] / h
                c1, c2 = cols[1], cols[2]
                cols[1] = [c * x - d * y for x, y in zip(c1, c2)]
                cols[2] = [d * x + c * y for x, y in zip(c1, c2)]
            if l > 1e-10:
                c, d = D[2] / l, -D[0] / l
                c0, c2 = cols[0], cols[2]
                cols[0] = [c * x - d * y for x, y in zip(c0, c2)]
                cols[2] = [d * x + c * y for x, y in zip(c0, c2)]
            row0 = [cols[j][0] for j in range(3)]
            row1 = [cols[j][1] for j in range(3)]
            us = [dot(row0, q) for q in corners]
            vs = [dot(row1, q) for q in corners]
            umin, umax = min([-0.5] + us), max([0.5] + us)
            vmin, vmax = min([-0.5] + vs), max([0.5] + vs)
            s = 1 / max(umax - umin, vmax - vmin)
            ou, ov = 0.5 - (umax + umin) * s, 0.5 - (vmax + vmin) * s
            f = lambda q: (dot(row0, q) * s + ou, dot(row1, q) * s + ov)
        return lambda q: (ax + sx * f(q)[0], ay + sy * f(q)[1])

    def face(self, corners, normals, N, e):
        n = len(corners)
        C = mul(tuple(map(sum, zip(*corners))), 1 / n)
        proj = self.projection(corners, N)
        corners = list(corners)
        p = self.p
        back = p["back_face"]
        if p["bevel_type"] != NO:
            size = p["bevel_size"]
            depth = size * (0.66667 if p["bevel_type"] == CURVED else 1) * p["bevel_depth"] * e
            outer = [sub(corners[i], mul(normals[i], depth)) for i in range(n)]
            corners = [sub(corners[i], mul(unit(sub(corners[i], C)), size)) for i in range(n)]
            if p["bevel_type"] != CUT_OFF:
                verts = [self.emit(outer[i], normals[i]) + proj(outer[i]) for i in range(n)]
                verts += [self.emit(corners[i], N if p["bevel_type"] == CURVED else normals[i]) + proj(corners[i])
                          for i in range(n)]
                idx = []
                for i in range(n):
                    j = (i + 1) % n
                    idx += [i, n + j, n + i, i, j, n + j] if back else [i, n + i, n + j, i, n + j, j]
                self.lists.append((verts, idx))
        d = min(max(1, p["swell_div"]), MAX_SWELL)
        sw = p["swelling"]
        verts = [None] * (d * n + 1)
        for i in range(n):
            r = sub(corners[i], C)
            u = unit(r)
            for k in range(d):
                t = k / d
                Q = add(C, mul(r, 1 - t))
                pos = add(Q, mul(N, sw * (0.5 - 0.5 * math.cos(math.pi * t))))
                nrm = unit(add(N, mul(u, 0.5 * sw * math.sin(math.pi * t))))
                verts[k * n + i] = self.emit(pos, nrm) + proj(Q)
        verts[d * n] = self.emit(add(C, mul(N, sw)), N) + proj(C)
        idx = []
        for k in range(d - 1):
            for i in range(n):
                j = (i + 1) % n
                a, b = k * n, (k + 1) * n
                idx += ([a + i, b + j, b + i, a + i, a + j, b + j] if back
                        else [a + i, b + i, b + j, a + i, b + j, a + j])
        base = (d - 1) * n
        for i in range(1, n + 1):
            idx += ([base + i - 1, base + i % n, d * n] if back else [base + i - 1, d * n, base + i % n])
        self.lists.append((verts, idx))


def turn(axis, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    if axis == "x":
        return (1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c)
    return (c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0)


CASES = [("default_cube", {})]
for shape in range(10):
    CASES.append(("plain_" + SHAPES[shape], {"shape_type": shape}))
CASES += [
    ("cube_projection_cube", {"uv_projection": 1}),
    ("cube_projection_octahedron", {"shape_type": 7, "uv_projection": 1, "atlas": (2, 3, 4, 5)}),
    ("cube_projection_icosahedron", {"shape_type": 9, "uv_projection": 1}),
    ("flat_bevel_cube", {"bevel_type": FLAT, "bevel_size": 0.2}),
    ("curved_bevel_dodecahedron", {"shape_type": 8, "bevel_type": CURVED, "bevel_size": 0.05,
                                   "bevel_depth": 1.5}),
    ("cut_off_tetrahedron", {"shape_type": 5, "bevel_type": CUT_OFF, "bevel_size": 0.3}),
    ("cut_off_past_centroid", {"shape_type": 0, "bevel_type": CUT_OFF, "bevel_size": 0.8}),
    ("star_bevel_no_depth", {"shape_type": 4, "bevel_type": FLAT, "bevel_size": 0.05}),
    ("back_face_bevelled_swollen", {"shape_type": 3, "back_face": 1, "bevel_type": CURVED, "swelling": 0.4,
                                    "swell_div": 3}),
    ("swollen_octahedron", {"shape_type": 7, "swelling": -0.3, "swell_div": 4}),
    ("flat_rings_square", {"shape_type": 1, "swelling": 0.0, "swell_div": 3}),
    ("swell_div_negative", {"shape_type": 2, "swelling": 0.5, "swell_div": -2}),
    ("turned_zoomed_moved", {"shape_type": 6, "rotation": turn("x", 35.0), "zoom": (2.0, 0.5, 1.5),
                             "position": (1.0, -3.0, 0.25), "atlas": (0, 0, 2, 2), "uv_scale": (0.5, 0.25)}),
    ("turned_back_icosahedron", {"shape_type": 9, "rotation": turn("z", -70.0), "back_face": 1,
                                 "bevel_type": FLAT, "swell_div": 2, "swelling": 0.2}),
]


DEFAULTS = dict(shape_type=6, uv_projection=0, back_face=0, position=(0.0, 0.0, 0.0),
                rotation=(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0), zoom=(1.0, 1.0, 1.0),
                atlas=(0, 0, 1, 1), uv_scale=(1.0, 1.0), bevel_type=NO, bevel_size=0.1, bevel_depth=1.0,
                swelling=0.0, swell_div=1)


def lists(p):
    builder = Builder(p)
    faces, e = faces_of(p["shape_type"])
    for corners, normals, N in faces:
        builder.face([tuple(float(x) for x in c) for c in corners], normals, N, e)
    return [([tuple(float(x) for x in v) + (WHITE, 0) for v in verts], idx) for verts, idx in builder.lists]


print_cases(CASES, DEFAULTS, lists)
