#!/usr/bin/env python3
"""An independent model of the procedural tree generator, for the tests:
the generator x <- x*251 + 9685387 (mod 2^32) and its three draws, the
seeding, the branch step with its bend, root joints and side branches
pulled upwards, the leaf step with zenith and side clusters, and the three
leaf shapes, single precision where the generator works in it (each
single-precision result rounded to a float here). Plain Python, no
libraries.

Prints cases in the generator tests' format (generator_test_support.h),
two per tree: NAME_rings (the first vertex buffer) and NAME_leaves (the
second), each with the settings applied and, as "set final_state", the
generator state the build ends with.

usage: tree_reference.py [golden]
"""
import math
import struct
import sys

M32 = 0xFFFFFFFF


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def f32v(v):
    return [f32(x) for x in v]


DEFAULTS = {
    "random_seed": 1, "no_branch_mesh": 0, "root_thickness": 0.2, "leaf_thickness": 0.02, "seg_length": 1.5,
    "leaf_width": 1.0, "leaf_height": 1.0, "leaf_size_random": 0.2, "leaf_base_color": 0x808080,
    "trunk_v_scale": 3.0, "trunk_shrink": 0.7, "branch_shrink": 0.4, "root_trunk_length": 2,
    "trunk_div_count": 12, "branch_count": 3, "branch_random": 2, "trunk_angle": 10.0, "branch_angle": 60.0,
    "branch_angle_random": 20.0, "leaf_shape": 0, "top_leaf_shape": 0, "leaf_swell": 1.0, "top_leaf_angle": 20.0,
    "tip_leaf_count": 4, "top_leaf_count": 2, "leaf_hang_angle": 0.0, "leaf_angle_random": 30.0,
    "leaf_face_angle": 30.0,
}
SHAPES = ["plane", "pyramid", "both_pyramid"]
RAD = math.pi / 180.0


class Random:
    def __init__(self, seed):
        seed &= M32
        x = seed
        for _ in range(3):
            x = (x * 251 + 9685387) & M32
        self.x = x ^ seed

    def advance(self):
        self.x = (self.x * 251 + 9685387) & M32
        return self.x

    def signed(self, r):
        x = self.advance()
        if x >= 0x80000000:
            x -= 1 << 32
        return x * r * (1.0 / 2147483648.0)

    def unsigned(self):
        return (self.advance() >> 8) * (1.0 / 16777216.0)

    def count(self, k):
        x = self.advance()
        if k == 0:
            return 0
        return ((x >> 8) if k < (1 << 24) else x) % k


# Frames: 3x3 lists of floats, column j = local axis j.
def col(f, j):
    return [f[0][j], f[1][j], f[2][j]]


def rotate_columns(f, a, b, c, s):
    g = [row[:] for row in f]
    for r in range(3):
        x, y = f[r][a], f[r][b]
        g[r][a] = f32(x * c - y * s)
        g[r][b] = f32(y * c + x * s)
    return g


def turn_z(f, t):
    return rotate_columns(f, 0, 1, math.cos(t), -math.sin(t))


def tilt_x(f, a):
    return rotate_columns(f, 1, 2, math.cos(a), math.sin(a))


def tilt_y(f, a):
    return rotate_columns(f, 0, 2, math.cos(a), math.sin(a))


def align(f, x, y, z):
    r1 = math.sqrt(x * x + z * z)
    if r1 > 1e-10:
        f = rotate_columns(f, 0, 2, z / r1, x / r1)
    r2 = math.sqrt(y * y + r1 * r1)
    if r2 > 1e-10:
        f = rotate_columns(f, 1, 2, r1 / r2, y / r2)
    return f


def apply(f, d):
    return [f32(f32(f32(f32(f[r][0] * d[0]) + f32(f[r][1] * d[1])) + f32(f[r][2] * d[2]))) for r in range(3)]


def mat_mul(a, b):
    return [[f32(f32(f32(a[i][0] * b[0][j]) + f32(a[i][1] * b[1][j])) + f32(a[i][2] * b[2][j]))
             for j in range(3)] for i in range(3)]


def rotation_between(a, b):
    """The rotation about a x b turning direction a into direction b
    (Rodrigues), as floats; the identity for agreeing directions."""
    n = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
    ln = math.sqrt(sum(x * x for x in n))
    if ln <= 1e-8:
        if sum(a[i] * b[i] for i in range(3)) < 0:
            raise ValueError("half turn not modelled")
        return [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    k = [x / ln for x in n]
    la = math.sqrt(sum(x * x for x in a))
    lb = math.sqrt(sum(x * x for x in b))
    c = sum(a[i] * b[i] for i in range(3)) / (la * lb)
    s = ln / (la * lb)
    kx, ky, kz = k
    t = 1 - c
    return [[f32(c + kx * kx * t), f32(kx * ky * t - kz * s), f32(kx * kz * t + ky * s)],
            [f32(ky * kx * t + kz * s), f32(c + ky * ky * t), f32(ky * kz * t - kx * s)],
            [f32(kz * kx * t - ky * s), f32(kz * ky * t + kx * s), f32(c + kz * kz * t)]]


class Tree:
    def __init__(self, p):
        self.p = p
        self.rings = []
        self.leaves = []

    def build(self):
        p = self.p
        if (p["trunk_div_count"] <= 1 or not p["leaf_thickness"] > 0 or not p["seg_length"] > 0
                or not abs(p["trunk_shrink"]) < 1 or not abs(p["branch_shrink"]) < 1 or p["branch_count"] < 0
                or p["branch_random"] < 0):
            return False
        self.segments = 0
        self.rnd = Random(p["random_seed"])
        start = [[1.0, 0.0, 0.0], [0.0, 0.0, -1.0], [0.0, 1.0, 0.0]]
        self.branch(start, start, [0.0, 0.0, 0.0], 0.0, f32(p["root_thickness"]), f32(p["seg_length"]), 0, 1)
        return True

    def branch(self, a, b, pt, v, r, ln, depth, joint):
        p, rnd = self.p, self.rnd
        if p["leaf_thickness"] >= r:
            self.leaf_step(b, pt, max(p["tip_leaf_count"] - 1, 0))
            return
        self.segments += 1
        if self.segments >= 100000:
            self.leaf_step(b, pt, max(p["tip_leaf_count"] - 1, 0))
            return
        n = p["trunk_div_count"]
        rt = f32(r * min(max(f32(p["trunk_shrink"]), 0.0), f32(0.9)))
        axis = col(b, 2)
        q = [f32(pt[i] + f32(ln * axis[i])) for i in range(3)]
        vt = f32(f32(f32(p["trunk_v_scale"]) * ln) + v)
        if not p["no_branch_mesh"]:
            step = f32(1.0 / n)
            verts = []
            for i in range(n + 1):
                t = f32(i * step)
                angle = 0.0 if i == n else t * 2.0 * math.pi
                around = [f32(math.cos(angle)), f32(math.sin(angle)), 0.0]
                da, db = apply(a, around), apply(b, around)
                verts.append(([f32(pt[k] + f32(r * da[k])) for k in range(3)], da, (t, v), 0xFFFFFFFF))
                verts.append(([f32(q[k] + f32(rt * db[k])) for k in range(3)], db, (t, vt), 0xFFFFFFFF))
            idx = []
            for k in range(n):
                idx += [2 * k, 2 * k + 3, 2 * k + 1, 2 * k, 2 * k + 2, 2 * k + 3]
            self.rings.append((verts, idx))
        phi = rnd.signed(math.pi)
        beta = f32(f32(rnd.unsigned()) * f32(p["trunk_angle"] * RAD))
        c = align(b, -math.sin(phi) * math.sin(beta), math.cos(phi) * math.sin(beta), math.cos(beta))
        self.branch(b, c, q, vt, rt, f32(f32(p["trunk_shrink"]) * ln), depth, joint + 1)
        if depth == 0 and joint < p["root_trunk_length"]:
            return
        m = (p["branch_count"] + rnd.count(p["branch_random"])) & M32
        if m >= 10:
            m = 0 if m >= 0x80000000 else 10
        if m == 0:
            return
        rb = f32(r * min(max(f32(p["branch_shrink"]), 0.0), f32(0.9)))
        start = p["trunk_angle"] * math.pi / 360.0 + phi
        s = (360.0 - p["trunk_angle"]) * math.pi / ((m + 1) * 180.0)
        j = s / 4.0
        for i in range(m):
            theta = i * s + start + rnd.signed(j)
            u = rnd.unsigned()
            tilt = (p["branch_angle"] + f32(f32(u) * f32(p["branch_angle_random"]))) * RAD
            d = tilt_x(turn_z(b, theta), tilt)
            z = col(d, 2)
            zp = [z[0], f32(f32(0.5 * z[1]) - 0.5), z[2]]
            d = mat_mul(rotation_between(z, zp), d)
            rr = f32(f32(1.0 - f32(0.5 * f32(rnd.unsigned()))) * rb)
            if p["leaf_thickness"] >= rr:
                self.leaf_step(d, q, 0)
            else:
                self.branch(d, d, q, vt, rr, f32(f32(p["trunk_shrink"]) * ln), depth + 1, joint + 1)

    def leaf_step(self, f, pt, count):
        p, rnd = self.p, self.rnd
        z = col(f, 2)
        lz = math.sqrt(f32(f32(f32(z[0] * z[0]) + f32(z[1] * z[1])) + f32(z[2] * z[2])))
        if lz > 0:
            z = [f32(x / lz) for x in z]
        cz = math.cos(p["top_leaf_angle"] * RAD)
        zenith = -z[1] > cz
        if zenith:
            psi = rnd.signed(math.pi)
            y = [[f32(math.cos(psi)), 0.0, f32(math.sin(psi))], [0.0, 1.0, 0.0],
                 [f32(-math.sin(psi)), 0.0, f32(math.cos(psi))]]
            g = mat_mul(y, f)
            count = max(p["top_leaf_count"] - 1, 0)
            shape = p["top_leaf_shape"]
        else:
            g = align([[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]], z[0], z[1], z[2])
            hang = p["leaf_hang_angle"] * RAD
            if z[1] < 0:
                hang *= 1.0 + z[1] / cz
            g = tilt_x(g, hang)
            shape = p["leaf_shape"]
        self.emit(g, pt, count, zenith, shape)

    def emit(self, g, pt, count, zenith, shape):
        p, rnd = self.p, self.rnd
        w, h = f32(p["leaf_width"]), f32(p["leaf_height"])
        sw = f32(p["leaf_width"] * p["leaf_swell"] * 0.25)
        hw = f32(w / 2)
        plane = [[-hw, 0.0, 0.0], [hw, 0.0, 0.0], [-hw, 0.0, h], [hw, 0.0, h]]
        local = plane + [[0.0, -sw, f32(h / 2)]] + plane + [[0.0, sw, f32(h / 2)]]
        tris = [(0, 1, 4), (1, 3, 4), (3, 2, 4), (2, 0, 4), (6, 5, 9), (8, 6, 9), (7, 8, 9), (5, 7, 9)]
        nverts, ntris = [(4, 2), (5, 4), (10, 8)][shape]
        normals = [[0.0, 0.0, 0.0] for _ in range(10)]
        if shape != 0:
            for t in tris[:ntris]:
                pa, pb, pc = local[t[0]], local[t[1]], local[t[2]]
                u = [f32(pb[i] - pa[i]) for i in range(3)]
                v = [f32(pc[i] - pa[i]) for i in range(3)]
                n = [f32(f32(u[1] * v[2]) - f32(u[2] * v[1])), f32(f32(u[2] * v[0]) - f32(u[0] * v[2])),
                     f32(f32(u[0] * v[1]) - f32(u[1] * v[0]))]
                ln = math.sqrt(f32(f32(f32(n[0] * n[0]) + f32(n[1] * n[1])) + f32(n[2] * n[2])))
                if ln > 0:
                    n = [f32(x / ln) for x in n]
                for k in t:
                    normals[k] = [f32(normals[k][i] + n[i]) for i in range(3)]
            for k in range(10):
                n = normals[k]
                ln = math.sqrt(f32(f32(f32(n[0] * n[0]) + f32(n[1] * n[1])) + f32(n[2] * n[2])))
                if ln > 0:
                    normals[k] = [f32(x / ln) for x in n]
        c = p["leaf_base_color"] & 0xFFFFFF
        base = 0xFF000000 | c
        apex = 0xFF000000 | ((((c >> 16) & 0xFF) // 2 + 128) << 16) | ((((c >> 8) & 0xFF) // 2 + 128) << 8) | (
            (c & 0xFF) // 2 + 128)
        colours = [base, base, 0xFFFFFFFF, 0xFFFFFFFF, apex]
        uvs = [(0.0, 1.0), (1.0, 1.0), (0.0, 0.0), (1.0, 0.0), (0.5, 0.5)]
        alpha = p["leaf_angle_random"] * RAD
        for i in range(count + 1):
            hm = g
            if zenith:
                hm = turn_z(hm, 2.0 * math.pi * i / (count + 1) + rnd.signed(alpha))
            else:
                a1 = rnd.signed(alpha)
                a2 = rnd.signed(alpha)
                a3 = rnd.signed(p["leaf_face_angle"] * RAD)
                hm = turn_z(tilt_y(tilt_x(hm, a1), a2), a3)
            k = max(0.0, 1.0 + rnd.signed(p["leaf_size_random"]))
            flat = col(hm, 1)
            verts = []
            for j in range(nverts):
                hp = apply(hm, local[j])
                pos = [f32(pt[i] + f32(k * hp[i])) for i in range(3)]
                n = [-flat[0], -flat[1], -flat[2]] if shape == 0 else apply(hm, normals[j])
                verts.append((pos, n, uvs[j % 5], colours[j % 5]))
            idx = [0, 1, 3, 0, 3, 2] if shape == 0 else [x for t in tris[:ntris] for x in t]
            self.leaves.append((verts, idx))


def print_meshes(name, settings, meshes, state):
    print("case", name)
    for key, value in settings.items():
        print("set", key, value)
    print("set final_state", state)
    for verts, idx in meshes:
        print("mesh", len(verts), len(idx))
        for pos, n, uv, colour in verts:
            print("v", *[repr(x) for x in pos], *[repr(x) for x in n], repr(uv[0]), repr(uv[1]), colour, 0)
        print("i", *idx)
    print("end")


CASES = [
    ("default", {}),
    ("seed7_pyramids", {"random_seed": 7, "leaf_shape": 1, "top_leaf_shape": 2, "leaf_hang_angle": 25.0,
                         "leaf_base_color": 0x4080C0}),
    ("bushy", {"random_seed": 12345, "branch_count": 4, "branch_random": 5, "trunk_div_count": 5,
               "root_trunk_length": 1, "leaf_shape": 2, "top_leaf_angle": 45.0, "leaf_swell": 2.0}),
]


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "golden":
        for seed in (1, 0):
            r = Random(seed)
            print("seed", seed, "state", hex(r.x), "draws", hex(r.advance()), hex(r.advance()))
        return
    for name, changes in CASES:
        p = dict(DEFAULTS, **changes)
        tree = Tree(p)
        tree.build()
        settings = {k: (SHAPES[v] if k in ("leaf_shape", "top_leaf_shape") else v) for k, v in changes.items()}
        print_meshes(name + "_rings", settings, tree.rings, tree.rnd.x)
        print_meshes(name + "_leaves", settings, tree.leaves, tree.rnd.x)


main()
