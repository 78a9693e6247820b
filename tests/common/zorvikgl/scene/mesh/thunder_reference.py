#!/usr/bin/env python3
"""Lightning bolts and their zigzag ribbons, from the generator's formulas.

For each bolt shape a fresh generator (word 1) runs the same frames: updates
that age and spawn bolts, and builds that cut each bolt into its zigzag and
give every zigzag vertex a width and an alpha. The zigzag follows the single
precision steps of the mesh shaper (products and sums of floats rounded to
float, square roots in double). Printed, one item a line:

  rotation m11 ... m33          the generation rotation the test sets
  path x y z ...                the curve records (point, incoming, outgoing)
  shape NAME
  update MS WORD COUNT          after an update: the word and the live bolts
  bolt AGE REMAINING FRESH N x y z ...
  build WORD COUNT              after a build: the word and the ribbons
  ribbon N
  v x y z width alpha           one zigzag vertex

Standard library only.
"""
import math
import struct

PI = math.pi


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


class Word:
    def __init__(self):
        self.word = 1

    def step(self):
        self.word = (self.word * 251 + 9685387) & 0xFFFFFFFF
        return self.word - (1 << 32) if self.word & 0x80000000 else self.word

    def signed(self, amplitude=1.0):
        return self.step() * amplitude * (1.0 / 2147483648.0)

    def unsigned(self):
        self.step()
        return f32((self.word >> 8) * (1.0 / 16777216.0))

    def angle(self):
        return self.signed() * PI

    def signed_word(self):
        return self.word - (1 << 32) if self.word & 0x80000000 else self.word


def matmul(a, b):
    return [[(a[i][0] * b[0][j] + a[i][1] * b[1][j]) + a[i][2] * b[2][j] for j in range(3)] for i in range(3)]


def apply(m, v):
    return [(m[i][0] * v[0] + m[i][1] * v[1]) + m[i][2] * v[2] for i in range(3)]


def turn(axis, a):
    c, s = math.cos(a), math.sin(a)
    m = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    i, j = (axis + 1) % 3, (axis + 2) % 3
    m[i][i], m[i][j], m[j][i], m[j][j] = c, -s, s, c
    return m


def bezier(p0, p1, p2, p3, u):
    a, b, c, d = (1 - u) ** 3, 3 * u * (1 - u) ** 2, 3 * u * u * (1 - u), u ** 3
    return [p0[k] * a + p1[k] * b + p2[k] * c + p3[k] * d for k in range(3)]


P = {
    "gen_count": 10.0, "gen_min_count": 0, "gen_max_count": 30, "gen_radius": 2.0, "gen_tip_shrink": 0.6,
    "thunder_life": 0.5, "thunder_fadeout": 0.2, "thunder_length": 0.7, "joint_amp": 0.1,
    "joint_length": 0.25, "wave_amp": 0.3, "wave_length": 1.2, "thunder_thickness": 0.2,
    "thickness_random": 0.3, "tip_length": 0.5, "tip_thickness": 0.1, "tip_alpha": 0.25,
}
ROTATION = matmul(turn(2, 0.3), turn(0, 0.5))
# Curve records: point, incoming and outgoing control points.
PATH = [
    ([0.0, 0.0, 0.0], [-1.0, 0.0, 0.0], [1.0, 0.5, 0.0]),
    ([3.0, 1.0, 0.0], [2.0, 1.0, -0.5], [4.0, 1.0, 0.5]),
    ([5.0, 0.0, 2.0], [4.5, 0.0, 1.5], [5.5, -0.5, 2.5]),
    ([6.0, -2.0, 3.0], [6.0, -1.0, 3.0], [6.0, -3.0, 3.0]),
]
PATH = [tuple([f32(c) for c in v] for v in record) for record in PATH]
FRAMES = [("update", 100), ("update", 100), ("build", 0), ("update", 350), ("build", 0), ("update", 100),
          ("build", 0)]


def arc(shape, word):
    R, L, s = P["gen_radius"], P["thunder_length"], P["gen_tip_shrink"]
    tilt = start = 0.0
    if shape == "sphere":
        a1, a2, a3 = word.angle(), word.angle(), word.angle()
        m = matmul(matmul(matmul(ROTATION, turn(1, a1)), turn(0, -a2)), turn(2, a3))
    elif shape == "sphere_v":
        a1 = word.angle()
        a2 = -word.unsigned() * (1.0 - L) * PI
        m = matmul(matmul(ROTATION, turn(1, a1)), turn(2, a2))
    elif shape == "sphere_h":
        tilt = 0.1 + f32(word.unsigned() * f32(2.9415927))
        start = word.angle()
        m = ROTATION
    else:
        m = matmul(ROTATION, turn(1, word.angle()))
    points = []
    for i in range(16):
        f = i / 15
        b = 1.0 - (1.0 - s) * (2.0 * (f - 0.5)) * (2.0 * (f - 0.5))
        phi = f * L * 2.0 * PI + start
        r = R * b
        if shape == "sphere_h":
            p = [math.cos(phi) * r * math.cos(tilt), r * math.sin(tilt), math.sin(phi) * r * math.cos(tilt)]
        elif shape == "ring":
            p = [math.sin(phi) * r, 0.0, math.cos(phi) * r]
        else:
            p = [math.sin(phi) * r, -math.cos(phi) * r, 0.0]
        points.append(apply(m, p))
    return points


def shape_points(shape, word):
    R, L = P["gen_radius"], P["thunder_length"]
    if shape == "radial":
        d = [word.signed(), word.signed(), word.signed()]
        n = math.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])
        if n > 0:
            d = [c / n for c in d]
        lam = (1.0 + word.signed() * (1.0 - L)) * R
        return [[0.0, 0.0, 0.0], [c * lam / 2 for c in d], [c * lam for c in d]]
    if shape == "curve":
        n = len(PATH)
        m = max(8, round(((n - 1) * L + 1.0) * 8.0))
        h = max(word.unsigned() * (1.0 - L), 0.0)
        points = []
        for k in range(m):
            d = (n - 1) * max(k * L / (m - 1) + h, 0.0)
            j = math.floor(d)
            t = d - j
            if j > n - 2:
                j, t = n - 2, 1.0
            s, r = PATH[j], PATH[j + 1]
            points.append(bezier(s[0], s[2], r[1], r[0], t))
        return points
    return arc(shape, word)


class Zigzag:
    """The mesh shaper's lightning path in single precision."""

    def __init__(self, word, start):
        self.word = word
        self.wave = [word.signed(P["wave_amp"]), word.signed(P["wave_amp"])]
        self.previous = [word.signed(P["wave_amp"]), word.signed(P["wave_amp"])]
        self.distance = 0.0
        self.last = [f32(c) for c in start]
        self.points = [list(self.last)]
        self.parameters = [0.0]
        self.sources = 1

    def add(self, point):
        p = [f32(c) for c in point]
        d = [f32(p[k] - self.last[k]) for k in range(3)]
        sq = [f32(c * c) for c in d]
        e = f32(math.sqrt(f32(f32(sq[0] + sq[1]) + sq[2])))
        if not e >= f32(1e-7):
            return
        h = f32(math.sqrt(f32(sq[0] + sq[2])))
        length = e
        tiny = f32(1e-10)
        U = [1.0, 0.0, 0.0] if h <= tiny else [f32(d[2] / h), 0.0, f32(-d[0] / h)]
        if length <= tiny:
            W = [0.0, 1.0, 0.0]
        elif h <= tiny:
            W = [0.0, f32(h / length), f32(-d[1] / length)]
        else:
            hl = f32(h * length)
            W = [f32(f32(-d[0] * d[1]) / hl), f32(h / length), f32(f32(-d[2] * d[1]) / hl)]
        q = round(e / P["joint_length"])
        n = 1 if q == 0 else 16 if q > 16 or q < 0 else int(q)
        previous_h = 0.0
        for i in range(1, n + 1):
            H = i / n
            self.distance += (H - previous_h) * e
            previous_h = H
            if self.distance > P["wave_length"]:
                self.previous = list(self.wave)
                self.wave = [self.word.signed(P["wave_amp"]), self.word.signed(P["wave_amp"])]
                self.distance -= math.floor(self.distance / P["wave_length"]) * P["wave_length"]
            j1 = self.word.signed(P["joint_amp"])
            j2 = self.word.signed(P["joint_amp"])
            f = self.distance / P["wave_length"]
            ou = (self.wave[0] - self.previous[0]) * f + self.previous[0] + j1
            ov = (self.wave[1] - self.previous[1]) * f + self.previous[1] + j2
            self.points.append([f32(self.last[k] + d[k] * H + U[k] * ou + W[k] * ov) for k in range(3)])
            self.parameters.append(self.sources + H)
        self.sources += 1
        self.last = p


def ribbon(bolt, word):
    points = bolt["points"]
    z = Zigzag(word, points[0])
    for p in points[1:]:
        z.add(p)
    count = len(points)
    from_start = [0.0] * count
    for i in range(1, count):
        from_start[i] = from_start[i - 1] + math.dist(points[i - 1], points[i])
    to_end = [from_start[-1] - a for a in from_start]
    widths = [(word.signed() * P["thickness_random"] + 1.0) * P["thunder_thickness"] for _ in points]
    age = bolt["age"]
    lasting = (P["thunder_life"] - P["thunder_fadeout"]) * 1000.0
    fade = 1.0 if age <= lasting else max(0.0, 1.0 - (age - lasting) / (P["thunder_fadeout"] * 1000.0))
    last = count - 1
    out = []
    for k, point in enumerate(z.points):
        e = min(max(z.parameters[k], 0.0), float(last))
        j = int(e)
        f = e - j
        if j >= last:
            j, f = last - 1, 1.0
        g = 0.0
        if P["tip_length"] > 1e-5:
            s = (1 - f) * from_start[j] + f * from_start[j + 1]
            t = (1 - f) * to_end[j] + f * to_end[j + 1]
            g = min(min(s, t) / P["tip_length"], 1.0)
        width = f32(((1 - f) * widths[j] + f * widths[j + 1]) * ((1 - g) * P["tip_thickness"] + g))
        alpha = (g * P["tip_alpha"] + (1 - g)) * fade * 256.0
        out.append((point, width, round(min(alpha, 256.0)) if alpha >= 0 else 0))
    return out


def run(shape):
    word = Word()
    bolts = []
    life = round(P["thunder_life"] * 1000)
    print("shape", shape)
    for kind, ms in FRAMES:
        if kind == "update":
            kept = []
            for b in bolts:
                if ms < b["remaining"]:
                    b["remaining"] -= ms
                else:
                    b["remaining"] = 0
                    if not b["fresh"]:
                        continue
                b["age"] += ms
                b["fresh"] = False
                kept.append(b)
            bolts = kept
            x = ms * P["gen_count"] / 1000.0
            n = math.floor(x)
            if x - n > word.unsigned():
                n += 1
            c = len(bolts)
            spawn = 0 if c > P["gen_max_count"] else P["gen_min_count"] - c if n + c < P["gen_min_count"] else n
            for _ in range(spawn):
                bolts.append({"points": shape_points(shape, word), "fresh": True, "remaining": life, "age": 0})
            print("update", ms, word.signed_word(), len(bolts))
            for b in bolts:
                flat = " ".join(repr(c) for p in b["points"] for c in p)
                print("bolt", b["age"], b["remaining"], int(b["fresh"]), len(b["points"]), flat)
        else:
            ribbons = [ribbon(b, word) for b in bolts if len(b["points"]) > 1]
            print("build", word.signed_word(), len(ribbons))
            for r in ribbons:
                print("ribbon", len(r))
                for point, width, alpha in r:
                    print("v", repr(point[0]), repr(point[1]), repr(point[2]), repr(width), alpha)


def main():
    print("rotation", " ".join(repr(c) for row in ROTATION for c in row))
    print("path", " ".join(repr(c) for record in PATH for v in record for c in v))
    for shape in ["sphere", "sphere_v", "sphere_h", "ring", "radial", "curve"]:
        run(shape)


if __name__ == "__main__":
    main()
