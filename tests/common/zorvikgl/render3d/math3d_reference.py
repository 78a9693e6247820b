"""An independent reference of the engine's 3D vector, matrix, quaternion,
colour and Bezier routines, written from their formulas, for the golden
tables of the math tests.

  math3d_reference.py [COUNT]    prints one line per case:
      ROUTINE INPUT... OUTPUT...
  numbers as Python's float.hex() (exact), integers in decimal. Every
  routine gets its edge cases and then COUNT (default 1000) random inputs
  from a fixed seed.

The double routines compute in double precision; their single-precision
twins round every sum and product to single precision (f32 below) and take
square roots, reciprocals and thresholds in double, as the engine states.
"""
import math
import random
import struct
import sys


def f32(x):
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def same(x):
    return x


class Precision:
    def __init__(self, rnd):
        self.r = rnd

    def add(self, a, b):
        return self.r(a + b)

    def sub(self, a, b):
        return self.r(a - b)

    def mul(self, a, b):
        return self.r(a * b)

    def div(self, a, b):
        if b == 0:
            if a == 0 or math.isnan(a):
                return math.nan
            return math.copysign(math.inf, a) * math.copysign(1.0, b)
        return self.r(a / b)

    def sqrt(self, a):
        # the square root in double, rounded to the element type
        return self.r(math.sqrt(a)) if a >= 0 else math.nan

    def recip(self, a):
        # 1/a in double, rounded to the element type
        if a == 0:
            return self.r(math.copysign(math.inf, a))
        return self.r(1.0 / a)


D = Precision(same)
F = Precision(f32)


# ---- vectors ------------------------------------------------------------

def cross(P, a, b):
    return [P.sub(P.mul(a[1], b[2]), P.mul(a[2], b[1])),
            P.sub(P.mul(a[2], b[0]), P.mul(a[0], b[2])),
            P.sub(P.mul(a[0], b[1]), P.mul(a[1], b[0]))]


def dot(P, a, b):
    return P.add(P.add(P.mul(a[0], b[0]), P.mul(a[1], b[1])), P.mul(a[2], b[2]))


def length(P, v):
    # the square root of the element-type sum, in double
    s = dot(P, v, v)
    return math.sqrt(s) if s >= 0 else math.nan


def normalize(P, v):
    n = length(P, v)
    if not n > 0:
        return list(v)
    f = P.r(1.0 / n)
    return [P.mul(c, f) for c in v]


# ---- 3 x 3 matrices, row after row, column vectors -----------------------

IDENTITY = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]


def transform(P, m, v):
    return [P.add(P.add(P.mul(m[3 * i], v[0]), P.mul(m[3 * i + 1], v[1])), P.mul(m[3 * i + 2], v[2]))
            for i in range(3)]


def multiply(P, m, n):
    out = []
    for i in range(3):
        a, b, c = m[3 * i:3 * i + 3]
        for j in range(3):
            out.append(P.add(P.add(P.mul(a, n[j]), P.mul(b, n[3 + j])), P.mul(c, n[6 + j])))
    return out


def inverse(P, s):
    m11, m12, m13, m21, m22, m23, m31, m32, m33 = s
    c11 = P.sub(P.mul(m22, m33), P.mul(m32, m23))
    det = P.add(P.add(P.mul(P.sub(P.mul(m23, m31), P.mul(m21, m33)), m12), P.mul(c11, m11)),
                P.mul(P.sub(P.mul(m32, m21), P.mul(m22, m31)), m13))
    r = P.recip(det)
    if math.isinf(r):
        r = 0.0
    e = [c11,
         P.sub(P.mul(m32, m13), P.mul(m33, m12)),
         P.sub(P.mul(m12, m23), P.mul(m22, m13)),
         P.sub(P.mul(m23, m31), P.mul(m33, m21)),
         P.sub(P.mul(m33, m11), P.mul(m13, m31)),
         P.sub(P.mul(m13, m21), P.mul(m23, m11)),
         P.sub(P.mul(m32, m21), P.mul(m22, m31)),
         P.sub(P.mul(m12, m31), P.mul(m32, m11)),
         P.sub(P.mul(m22, m11), P.mul(m12, m21))]
    return [P.mul(r, x) for x in e]


def turn(inner, store, m, a, b, c, s):
    """Turns the column pair (a, b) of m by (c, s); inner rounds the
    products and sums, store the stored elements."""
    m = list(m)
    for i in range(3):
        ma, mb = m[3 * i + a], m[3 * i + b]
        m[3 * i + a] = store(inner.sub(inner.mul(ma, c), inner.mul(mb, s)))
        m[3 * i + b] = store(inner.add(inner.mul(mb, c), inner.mul(ma, s)))
    return m


def direction_lengths(P, d):
    h = P.sqrt(P.add(P.mul(d[0], d[0]), P.mul(d[2], d[2])))
    l = P.sqrt(P.add(P.mul(d[1], d[1]), P.mul(h, h)))
    return h, l


def rotate_to_direction(P, m, d):
    h, l = direction_lengths(P, d)
    if not l > 1e-10:
        return list(m)
    m = turn(P, P.r, m, 1, 2, P.div(h, l), P.div(-d[1], l))
    if h > 1e-10:
        m = turn(P, P.r, m, 0, 2, P.div(d[2], h), P.div(-d[0], h))
    return m


def rotate_from_direction(P, m, d):
    h, l = direction_lengths(P, d)
    m = list(m)
    if h > 1e-10:
        m = turn(P, P.r, m, 0, 2, P.div(d[2], h), P.div(d[0], h))
    if l > 1e-10:
        m = turn(P, P.r, m, 1, 2, P.div(h, l), P.div(d[1], l))
    return m


def direction_frame(P, d):
    r = rotate_to_direction(P, IDENTITY, d)
    return inverse(P, r), r


def rotation_between(P, frm, to):
    n = cross(P, frm, to)
    if length(P, n) > 1e-8:
        n = normalize(P, n)
        f = normalize(P, frm)
        t = normalize(P, to)
        m, r = direction_frame(P, n)
        fp = transform(P, r, f)
        tp = transform(P, r, t)
        c = P.add(P.mul(tp[1], fp[1]), P.mul(tp[0], fp[0]))
        s = P.sub(P.mul(tp[1], fp[0]), P.mul(fp[1], tp[0]))
        z = [c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0]
        return multiply(P, multiply(P, m, z), r)
    if dot(P, frm, to) < 0:
        m, r = direction_frame(P, frm)
        return multiply(P, multiply(P, m, [-1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, -1.0]), r)
    return list(IDENTITY)


def axis_rotation(P, sin, cos, axis):
    m, r = direction_frame(P, axis)
    m = turn(D, P.r, m, 0, 1, cos, -sin)
    return multiply(P, m, r)


def look_at(target, eye, up):
    d = [target[i] - eye[i] for i in range(3)]
    m = rotate_to_direction(D, IDENTITY, d)
    u = transform(D, m, up)
    across = math.sqrt(u[0] * u[0] + u[1] * u[1])
    if across > 1e-8:
        a, b = u[0] / across, u[1] / across
        m = multiply(D, [-b, a, 0.0, -a, -b, 0.0, 0.0, 0.0, 1.0], m)
    return m, transform(D, m, eye)


# ---- quaternions (q0 scalar) ----------------------------------------------

def normalize_quaternion(P, q):
    s = P.add(P.add(P.add(P.mul(q[0], q[0]), P.mul(q[1], q[1])), P.mul(q[2], q[2])), P.mul(q[3], q[3]))
    n = P.sqrt(s)
    if not n >= 1e-10:
        return list(q)
    f = P.recip(n)
    return [P.mul(c, f) for c in q]


def quaternion_from_matrix(P, m):
    m11, m12, m13, m21, m22, m23, m31, m32, m33 = m
    q = [P.mul(P.add(P.add(P.add(m11, m22), m33), 1.0), 0.25),
         P.mul(P.add(P.sub(P.sub(m11, m22), m33), 1.0), 0.25),
         P.mul(P.add(P.sub(P.sub(m22, m11), m33), 1.0), 0.25),
         P.mul(P.add(P.add(P.sub(-m11, m22), m33), 1.0), 0.25)]
    v = [0.0 if x < 0 else x for x in q]
    q = [P.sqrt(x) for x in v]

    def rounding_only(x, pairs):
        # A part within the precision's rounding of 0 (a value below 1e-12 in
        # doubles, 1e-6 in singles) whose off-diagonal pairs square-sum to
        # less than 4x (a rotation's: 16x less x squared) is a half turn's
        # rounding, and the next part gives the signs.
        gate = 1e-12 if P is D else 1e-6
        return x < gate and sum(p * p for p in pairs) < 4.0 * x

    if q[0] >= 1e-10 and not rounding_only(v[0], [P.sub(m32, m23), P.sub(m13, m31), P.sub(m21, m12)]):
        if P.sub(m32, m23) < 0: q[1] = -q[1]
        if P.sub(m13, m31) < 0: q[2] = -q[2]
        if P.sub(m21, m12) < 0: q[3] = -q[3]
    elif q[1] >= 1e-10 and not rounding_only(v[1], [P.add(m12, m21), P.add(m13, m31)]):
        q[0] = 0.0
        if P.add(m12, m21) < 0: q[2] = -q[2]
        if P.add(m13, m31) < 0: q[3] = -q[3]
    else:
        q[0] = q[1] = 0.0
        if P.add(m32, m23) < 0: q[3] = -q[3]
    return normalize_quaternion(P, q)


def quaternion_matrix(q):
    q0, q1, q2, q3 = q
    return [1 - 2 * (q2 * q2 + q3 * q3), 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2),
            2 * (q1 * q2 + q0 * q3), 1 - 2 * (q1 * q1 + q3 * q3), 2 * (q2 * q3 - q0 * q1),
            2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), 1 - 2 * (q1 * q1 + q2 * q2)]


# ---- colours ------------------------------------------------------------

def byte(word, k):
    return (word >> (8 * k)) & 0xFF


def effect_apply(mul, add, src):
    out = 0
    for k in range(3):
        out |= min(255, byte(add, k) + (((byte(mul, k) + 1) * byte(src, k)) >> 8)) << (8 * k)
    return out | ((((byte(mul, 3) + 1) * byte(src, 3)) >> 8) << 24)


def effect_combine(mul, add, inner_mul, inner_add):
    out_mul = 0
    for k in range(4):
        out_mul |= (((byte(mul, k) + 1) * byte(inner_mul, k)) >> 8) << (8 * k)
    return out_mul, effect_apply(mul, add, inner_add)


def pack_channel(value):
    v = f32(value)
    if math.isnan(v) or math.isinf(v):
        return 0
    r = round(v)  # ties to even
    if r < 0 or r >= 2 ** 31:
        return 0
    return min(255, r)


def color_from_vector(v):
    return pack_channel(v[0]) << 16 | pack_channel(v[1]) << 8 | pack_channel(v[2])


# ---- Bezier paths ---------------------------------------------------------

def bezier_segment(count, t):
    n = (count - 1) // 3 if count > 0 else 0
    if n == 0:
        return 0, t
    i = n - 1
    for k in range(n - 1):  # the linear scan the definition states
        if (k + 1) / n >= t:
            i = k
            break
    return i, (t - i / n) * n


def bezier_cubic(p, t):
    u = 1.0 - t
    w = [u * u * u, 3.0 * t * u * u, 3.0 * t * t * u, t * t * t]
    return [f32(f32(f32(f32(p[0][c] * w[0]) + f32(p[1][c] * w[1])) + f32(p[2][c] * w[2])) + f32(p[3][c] * w[3]))
            for c in range(3)]


def bezier_point(points, t):
    if len(points) <= 3:
        return [0.0, 0.0, 0.0]
    i, t = bezier_segment(len(points), t)
    return bezier_cubic(points[3 * i:3 * i + 4], t)


def bezier_tangent(points, t):
    u = 1.0 - t

    def lerp(a, b):
        return a * u + b * t

    out = []
    for c in range(3):
        p0, p1, p2, p3 = (points[k][c] for k in range(4))
        a, b, d = lerp(p0, p1), lerp(p1, p2), lerp(p2, p3)
        out.append(f32(lerp(b, d) - lerp(a, b)))
    return out


# ---- the table ------------------------------------------------------------

def text(values):
    return " ".join(str(v) if isinstance(v, int) else float(v).hex() for v in values)


def emit(name, inputs, outputs):
    print(name, text(inputs), text(outputs))


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    rng = random.Random(0x3D3D)

    def vec(scale=10.0, P=D):
        return [P.r(rng.uniform(-scale, scale)) for _ in range(3)]

    def mat(P=D):
        return [P.r(rng.uniform(-2.0, 2.0)) for _ in range(9)]

    def unit_quaternion():
        q = [rng.gauss(0, 1) for _ in range(4)]
        n = math.sqrt(sum(c * c for c in q))
        return [c / n for c in q]

    def rotation(P=D):
        return [P.r(x) for x in quaternion_matrix(unit_quaternion())]

    def some_matrix(P=D):
        return rotation(P) if rng.random() < 0.5 else mat(P)

    s6 = math.sqrt(6.0)
    half_turn = [-2.0 / 3, 1.0 / 3, -2.0 / 3, 1.0 / 3, -2.0 / 3, -2.0 / 3, -2.0 / 3, -2.0 / 3, 1.0 / 3]
    singular = [1.0, 2.0, 3.0, 1.0, 2.0, 3.0, 0.0, 1.0, 1.0]
    quarter_z = [0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0]

    for P, prefix in ((D, ""), (F, "f")):
        edges = [[0.0, 0.0, 0.0], [0.0, 3.0, 4.0], [1e-300, 0.0, 0.0], [math.nan, 1.0, 1.0]]
        for v in edges + [vec(P=P) for _ in range(count)]:
            v = [P.r(c) for c in v]
            emit(prefix + "normalize", v, normalize(P, v))
        for m in [singular, quarter_z, IDENTITY] + [some_matrix(P) for _ in range(count)]:
            emit(prefix + "inverse", m, inverse(P, m))
        for _ in range(count):
            a, b = some_matrix(P), some_matrix(P)
            emit(prefix + "multiply", a + b, multiply(P, a, b))
        for m, d in [(IDENTITY, [0.0, 5.0, 0.0]), (IDENTITY, [0.0, 0.0, 0.0]), (quarter_z, [1.0, 2.0, 3.0])] + \
                [(some_matrix(P), vec(P=P)) for _ in range(count)]:
            emit(prefix + "to_direction", m + d, rotate_to_direction(P, m, d))
        pairs = [([1.0, 0.0, 0.0], [0.0, 1.0, 0.0]), ([1.0, 2.0, 3.0], [2.0, 4.0, 6.0]),
                 ([0.0, 0.0, 1.0], [0.0, 0.0, -1.0]), ([0.0, 0.0, 0.0], [1.0, 0.0, 0.0]),
                 ([1.0, 2.0, 3.0], [-1.0, -2.0, -3.0])]
        for _ in range(count):
            f = vec(P=P)
            kind = rng.random()
            if kind < 0.1:
                t = [P.r(-2.5 * c) for c in f]
            elif kind < 0.2:
                t = [P.r(c * 1e-9 + 3.0 * c) for c in f]
            else:
                t = vec(P=P)
            pairs.append((f, t))
        for f, t in pairs:
            emit(prefix + "between", f + t, rotation_between(P, f, t))
        axes = [(1.0, 0.0, [0.0, 0.0, 1.0]), (0.0, -1.0, [1.0, 1.0, 0.0])]
        for _ in range(count):
            a = rng.uniform(-math.pi, math.pi)
            axes.append((math.sin(a), math.cos(a), vec(P=P)))
        for s, c, axis in axes:
            emit(prefix + "axis", [s, c] + axis, axis_rotation(P, s, c, axis))
        matrices = [IDENTITY, [-1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 1.0],
                    [1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, -1.0], half_turn]
        # Turns near a half turn, where the signs come from the other branches.
        near_half_turns = []
        for small in (0.0, 1e-12, 1e-9, 1e-6):
            q = [small] + [rng.gauss(0, 1) for _ in range(3)]
            n = math.sqrt(sum(c * c for c in q))
            near_half_turns.append(quaternion_matrix([c / n for c in q]))
        matrices = [[P.r(x) for x in m] for m in matrices + near_half_turns] + \
            [some_matrix(P) for _ in range(count)]
        for m in matrices:
            emit(prefix + "quaternion", m, quaternion_from_matrix(P, m))

    for _ in range(count):
        m, v = some_matrix(), vec()
        emit("transform", m + v, transform(D, m, v))
    for _ in range(count):
        a, b = vec(), vec()
        emit("cross", a + b, cross(D, a, b))
    for target, eye, up in [([0.0, 0.0, 1.0], [0.0, 0.0, 0.0], [0.0, -1.0, 0.0]),
                            ([0.0, 5.0, 0.0], [0.0, 0.0, 0.0], [0.0, 1.0, 0.0])] + \
            [(vec(), vec(), vec()) for _ in range(count)]:
        m, p = look_at(target, eye, up)
        emit("look_at", target + eye + up, m + p)
    for m, d in [(IDENTITY, [0.0, 5.0, 0.0]), (IDENTITY, [0.0, 0.0, 0.0])] + \
            [(some_matrix(F), vec(P=F)) for _ in range(count)]:
        emit("ffrom_direction", m + d, rotate_from_direction(F, m, d))
    for q in [[0.0, 0.0, 0.0, 0.0], [1e-11, 0.0, 0.0, 0.0], [3.0, 4.0, 0.0, 0.0]] + \
            [[f32(rng.uniform(-3, 3)) for _ in range(4)] for _ in range(count)]:
        emit("fquaternion_normalize", q, normalize_quaternion(F, q))

    words = lambda: rng.getrandbits(32)
    effects = [(0xFFFFFFFF, 0, 0x80123456), (0, 0x000000C8, 0xFFFFFFFF), (0xFFFFFF63, 0x000000C8, 0x000000FF)]
    for mul, add, src in effects + [(words(), words(), words()) for _ in range(count)]:
        emit("effect_apply", [mul, add, src], [effect_apply(mul, add, src)])
    for _ in range(count):
        mul, add, imul, iadd = words(), words(), words(), words()
        emit("effect_combine", [mul, add, imul, iadd], list(effect_combine(mul, add, imul, iadd)))
    colours = [[255.6, -3.0, 12.5], [0.5, 1.5, 2.5], [1e10, math.nan, -0.4], [254.5, 255.0, 300.0]]
    for v in colours + [[rng.uniform(-50, 300) for _ in range(3)] for _ in range(count)]:
        emit("color_from_vector", v, [color_from_vector(v)])
    for c in [0x80FF4010] + [words() for _ in range(count)]:
        emit("color_to_vector", [c], [float(byte(c, 2)), float(byte(c, 1)), float(byte(c, 0))])

    def path(n):
        return [[f32(rng.uniform(-100, 100)) for _ in range(3)] for _ in range(n)]

    def flat(points):
        return [c for p in points for c in p]

    two = [[0.0, 0.0, 0.0], [1.0, 2.0, 0.0], [2.0, 2.0, 0.0], [3.0, 0.0, 0.0],
           [4.0, -2.0, 0.0], [5.0, -2.0, 0.0], [6.0, 0.0, 1.0]]
    curves = [(two, 0.5), (two, 0.0), (two, 1.0), (path(3), 0.5)]
    for _ in range(count):
        curves.append((path(rng.randint(0, 16)), rng.choice([rng.uniform(-0.2, 1.2), rng.randint(0, 6) / 6.0])))
    for points, t in curves:
        emit("bezier_point", [len(points)] + flat(points) + [t], bezier_point(points, t))
        i, local = bezier_segment(len(points), t)
        emit("bezier_segment", [len(points), t], [i, local])
    for _ in range(count):
        points, t, i = path(rng.randint(0, 13)), rng.uniform(-0.2, 1.2), rng.randint(-1, 4)
        fits = i >= 0 and len(points) >= 3 * i + 4
        out = bezier_cubic(points[3 * i:3 * i + 4], t) if fits else [7.0, 7.0, 7.0]
        emit("bezier_segment_point", [len(points)] + flat(points) + [t, i], out)
    for _ in range(count):
        points, t = path(rng.randint(0, 6)), rng.uniform(-0.2, 1.2)
        out = bezier_tangent(points, t) if len(points) >= 4 else [7.0, 7.0, 7.0]
        emit("bezier_tangent", [len(points)] + flat(points) + [t], out)


if __name__ == "__main__":
    main()
