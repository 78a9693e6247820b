"""Reference results of the script structures Vector3D, Vector3D4, Color3D,
Quaternion and Matrix3D.

Every single-precision step is rounded with a struct round trip (the same
rounding numpy's float32 gives); double steps stay Python floats. Prints one
line per case: its name and the bit patterns of the results, floats as one
unsigned 32-bit number, doubles as two (low word first).
"""
import math
import struct


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def fbits(*values):
    return [str(struct.unpack("<I", struct.pack("<f", v))[0]) for v in values]


def dbits(value):
    low, high = struct.unpack("<II", struct.pack("<d", value))
    return [str(low), str(high)]


def vec(*values):
    return [f32(v) for v in values]


def add(a, b):
    return [f32(x + y) for x, y in zip(a, b)]


def sub(a, b):
    return [f32(x - y) for x, y in zip(a, b)]


def mul(a, s):
    s = f32(s)
    return [f32(x * s) for x in a]


def div(a, s):
    s = f32(s)
    return [f32(x / s) for x in a]


def sq_sum(a):
    total = f32(a[0] * a[0])
    for x in a[1:]:
        total = f32(total + f32(x * x))
    return total


def dot(a, b):
    total = f32(a[0] * b[0])
    for x, y in zip(a[1:], b[1:]):
        total = f32(total + f32(x * y))
    return total


def absolute(a):
    return math.sqrt(sq_sum(a[:3]))


def normalize(a):
    length = absolute(a)
    if length <= 0:
        return list(a)
    k = f32(1.0 / length)
    return [f32(x * k) for x in a[:3]] + list(a[3:])


def cross(a, b):
    return [f32(f32(a[1] * b[2]) - f32(a[2] * b[1])),
            f32(f32(a[2] * b[0]) - f32(a[0] * b[2])),
            f32(f32(a[0] * b[1]) - f32(a[1] * b[0]))]


def channel_bytes(word):
    return [(word >> (8 * i)) & 0xFF for i in range(4)]


def apply(mul_word, add_word, pixel):
    m, a, s = channel_bytes(mul_word), channel_bytes(add_word), channel_bytes(pixel)
    out = [min(255, a[i] + (((m[i] + 1) * s[i]) >> 8)) for i in range(3)]
    out.append(((m[3] + 1) * s[3]) >> 8)
    return sum(b << (8 * i) for i, b in enumerate(out))


def combine(this, other):
    m, o = channel_bytes(this[0]), channel_bytes(other[0])
    mul_word = sum((((m[i] + 1) * o[i]) >> 8) << (8 * i) for i in range(4))
    return [mul_word, apply(this[0], this[1], other[1])]


# --- quaternions (q0 scalar) and 3 x 3 matrices in row order


def qdot(a, b):
    return f32(f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2])) + f32(a[3] * b[3]))


def qnorm(q):
    return f32(math.sqrt(qdot(q, q)))


def qnormalize(q):
    length = qnorm(q)
    if not length >= 1e-10:
        return list(q)
    k = f32(1.0 / length)
    return [f32(x * k) for x in q]


def fsum(*terms):
    total = terms[0]
    for t in terms[1:]:
        total = f32(total + t)
    return total


def fm(a, b):
    return f32(a * b)


def qmul(p, b):
    return [fsum(fm(p[0], b[0]), -fm(p[1], b[1]), -fm(p[2], b[2]), -fm(p[3], b[3])),
            fsum(fm(p[0], b[1]), fm(p[1], b[0]), fm(p[2], b[3]), -fm(p[3], b[2])),
            fsum(fm(p[0], b[2]), -fm(p[1], b[3]), fm(p[2], b[0]), fm(p[3], b[1])),
            fsum(fm(p[0], b[3]), fm(p[1], b[2]), -fm(p[2], b[1]), fm(p[3], b[0]))]


def qinverse(q):
    k = f32(1.0 / qnorm(q))
    return [f32(q[0] * k), f32(-q[1] * k), f32(-q[2] * k), f32(-q[3] * k)]


def to_matrix(q):
    q0, q1, q2, q3 = q
    two = lambda v: f32(2 * v)
    return [fsum(fm(q0, q0), fm(q1, q1), -fm(q2, q2), -fm(q3, q3)), two(fsum(fm(q1, q2), -fm(q0, q3))),
            two(fsum(fm(q0, q2), fm(q1, q3))),
            two(fsum(fm(q0, q3), fm(q1, q2))), fsum(fm(q0, q0), -fm(q1, q1), fm(q2, q2), -fm(q3, q3)),
            two(fsum(fm(q2, q3), -fm(q0, q1))),
            two(fsum(fm(q1, q3), -fm(q0, q2))), two(fsum(fm(q0, q1), fm(q2, q3))),
            fsum(fm(q0, q0), -fm(q1, q1), -fm(q2, q2), fm(q3, q3))]


def get_rodrigues(q):
    s = f32(math.sqrt(f32(1.0 - fm(q[0], q[0])))) if q[0] < 1 else 0.0
    if s < f32(1e-8):
        return [1.0, 0.0, 0.0], 0.0
    k = f32(1.0 / s)
    return [fm(k, q[1]), fm(k, q[2]), fm(k, q[3])], 2.0 * math.atan2(s, q[0])


def set_rodrigues(v, rad):
    h = f32(f32(rad) * 0.5)
    n = normalize(v)
    s = f32(math.sin(h))
    return [f32(math.cos(h)), fm(s, n[0]), fm(s, n[1]), fm(s, n[2])]


def lerp(a, b, t):
    t = f32(t)
    w0 = f32(1.0 - t)
    if qdot(a, b) < 0:
        w0 = -w0
    return qnormalize([f32(fm(w0, x) + fm(t, y)) for x, y in zip(a, b)])


def slerp(a, b, t):
    t = f32(t)
    d = qdot(a, b)
    if d * d >= 0.9999999999:
        return list(a)
    sign = 1.0
    if d < 0:
        sign, d = -1.0, -d
    theta = math.acos(d)
    w0 = sign * math.sin((1.0 - t) * theta) / math.sin(theta)
    w1 = math.sin(t * theta) / math.sin(theta)
    return qnormalize([f32(x * w0 + y * w1) for x, y in zip(a, b)])


def mmul(a, b):
    return [fsum(fm(a[i * 3], b[j]), fm(a[i * 3 + 1], b[3 + j]), fm(a[i * 3 + 2], b[6 + j]))
            for i in range(3) for j in range(3)]


def mvec(m, v):
    return [fsum(fm(m[i * 3], v[0]), fm(m[i * 3 + 1], v[1]), fm(m[i * 3 + 2], v[2])) for i in range(3)]


def cofactors(m):
    m11, m12, m13, m21, m22, m23, m31, m32, m33 = m
    d = lambda a, b, c, e: f32(fm(a, b) - fm(c, e))
    return [d(m22, m33, m32, m23), d(m23, m31, m21, m33), d(m32, m21, m22, m31),
            d(m13, m32, m12, m33), d(m11, m33, m13, m31), d(m12, m31, m11, m32),
            d(m12, m23, m13, m22), d(m13, m21, m11, m23), d(m11, m22, m12, m21)]


def determinant(m):
    c = cofactors(m)
    return fsum(fm(m[0], c[0]), fm(m[1], c[1]), fm(m[2], c[2]))


def inverse(m):
    c = cofactors(m)
    det = fsum(fm(m[0], c[0]), fm(m[1], c[1]), fm(m[2], c[2]))
    e = f32(1.0 / det) if det != 0 else 0.0
    if math.isinf(e):
        e = 0.0
    return [fm(c[j * 3 + i], e) for i in range(3) for j in range(3)]


def mix(m, p, q, pp, qp, pq, qq):
    out = list(m)
    for i in range(3):
        a, b = m[i * 3 + p], m[i * 3 + q]
        out[i * 3 + p] = f32(a * pp + b * qp)
        out[i * 3 + q] = f32(a * pq + b * qq)
    return out


def rot_x(m, s, c):
    return mix(m, 1, 2, c, -s, s, c)


def rot_y(m, s, c):
    return mix(m, 0, 2, c, -s, s, c)


def rot_z(m, s, c):
    return mix(m, 0, 1, c, s, -s, c)


def lengths(v):
    return f32(math.sqrt(f32(fm(v[0], v[0]) + fm(v[2], v[2])))), f32(absolute(v))


def onto_z(m, v):
    l, h = lengths(v)
    if h > 1e-10:
        m = rot_x(m, -v[1] / h, l / h)
    if l > 1e-10:
        m = rot_y(m, -v[0] / l, v[2] / l)
    return m


def from_z(m, v):
    l, h = lengths(v)
    if l > 1e-10:
        m = rot_y(m, v[0] / l, v[2] / l)
    if h > 1e-10:
        m = rot_x(m, v[1] / h, l / h)
    return m


IDENTITY = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]


def scale_columns(m, x, y, z):
    return [f32(m[i] * (x, y, z)[i % 3]) for i in range(9)]


def magnify_on(m, v, s):
    if absolute(v) <= 1e-8:
        return list(m)
    r = onto_z(IDENTITY, v)
    return mmul(scale_columns(inverse(r), 1.0, 1.0, f32(s)), r)


def rotate_on_vector(v, s, c):
    r = onto_z(IDENTITY, v)
    return mmul(rot_z(inverse(r), s, c), r)


def rotation_between(v0, v1):
    a = cross(v0, v1)
    n = absolute(a)
    if n > 1e-8:
        nf = f32(n)
        a = [f32(x / nf) for x in a]
        r = onto_z(IDENTITY, a)
        p = mvec(r, normalize(v0))
        q = mvec(r, normalize(v1))
        s = f32(fm(p[0], q[1]) - fm(p[1], q[0]))
        c = f32(fm(p[0], q[0]) + fm(p[1], q[1]))
        return mmul(rot_z(inverse(r), s, c), r)
    if dot(v0, v1) >= 0:
        return list(IDENTITY)
    r = onto_z(IDENTITY, v0)
    return mmul(scale_columns(inverse(r), -1.0, 1.0, -1.0), r)


def camera(target, view, top):
    m = onto_z(IDENTITY, sub(target, view))
    up = mvec(m, top)
    a, b = up[0], up[1]
    t = f32(math.sqrt(f32(fm(a, a) + fm(b, b))))
    if t > 1e-8:
        q = [f32(-b / t), f32(a / t), 0.0, f32(-a / t), f32(-b / t), 0.0, 0.0, 0.0, 1.0]
        m = mmul(q, m)
    return m, mvec(m, view)


def rotation_cases():
    q = vec(0.8, 0.1, -0.3, 0.5)
    p = vec(0.2, -0.7, 0.4, 0.55)
    m = vec(0.9, -0.2, 0.35, 0.1, 1.3, -0.4, 0.25, 0.6, 0.7)
    k = vec(0.3, 1.1, -0.5, 2.0, 0.2, 0.9, -1.2, 0.4, 0.8)
    v = vec(0.3, -1.2, 2.5)
    w = vec(-0.6, 0.9, 0.45)
    axis, angle = get_rodrigues(qnormalize(q))
    cam, eye = camera(vec(1, 2, 3), vec(4.5, -1, 0.25), vec(0.1, 0.2, 1))
    return {
        "qmul": fbits(*qmul(q, p)),
        "qnorm": dbits(qnorm(q)),
        "qnormalize": fbits(*qnormalize(q)),
        "qinverse": fbits(*qinverse(q)),
        "qinner": dbits(qdot(q, p)),
        "qdiv": fbits(*[f32(x * f32(1.0 / f32(0.7))) for x in q]),
        "tomatrix": fbits(*to_matrix(q)),
        "getrodrigues": fbits(*axis) + dbits(angle),
        "setrodrigues": fbits(*set_rodrigues(v, 0.9)),
        "lerp": fbits(*lerp(q, p, 0.3)),
        "slerp": fbits(*slerp(qnormalize(q), qnormalize(p), 0.3)),
        "mmul": fbits(*mmul(m, k)),
        "mvec": fbits(*mvec(m, v)),
        "minverse": fbits(*inverse(m)),
        "mdeterminant": dbits(determinant(m)),
        "rotatex": fbits(*rot_x(m, math.sin(0.4), math.cos(0.4))),
        "rotatey": fbits(*rot_y(m, math.sin(0.4), math.cos(0.4))),
        "rotatez": fbits(*rot_z(m, math.sin(0.4), math.cos(0.4))),
        "ontoz": fbits(*onto_z(m, v)),
        "fromz": fbits(*from_z(m, v)),
        "magnify": fbits(*magnify_on(m, v, 1.7)),
        "rotateon": fbits(*rotate_on_vector(v, math.sin(0.4), math.cos(0.4))),
        "between": fbits(*rotation_between(v, w)),
        "opposite": fbits(*rotation_between(v, [-x for x in v])),
        "camera": fbits(*cam) + fbits(*eye),
        "transform": fbits(*[fsum(x, y) for x, y in zip(mvec(m, v), w)]),
    }


def main():
    a = vec(0.1, 0.7, -2.3)
    b = vec(0.3, 1.9, 1e-7)
    a4 = vec(0.1, 0.7, -2.3, 5.5)
    b4 = vec(0.3, 1.9, 1e-7, -0.2)
    cases = {
        "construct": fbits(*a),
        "add": fbits(*add(a, b)),
        "sub": fbits(*sub(a, b)),
        "mul": fbits(*mul(a, 0.3)),
        "div": fbits(*div(a, 0.7)),
        "absolute": dbits(absolute(a)),
        "normalize": fbits(*normalize(a)),
        "inner": dbits(dot(a, b)),
        "exterior": fbits(*cross(a, b)),
        "add4": fbits(*add(a4, b4)),
        "sub4": fbits(*sub(a4, b4)),
        "mul4": fbits(*mul(a4, 0.3)),
        "div4": fbits(*div(a4, 0.7)),
        "normalize4": fbits(*normalize(a4)),
        "absolute4": dbits(absolute(a4)),
        "blendpixel": [str(apply(0x8040FF, 0x102030, 0xFF804020))],
        "blendcolor": [str(x) for x in combine((0x8040FF, 0x102030), (0x20FF7F, 0xF0F0F0))],
    }
    cases.update(rotation_cases())
    for name, values in cases.items():
        print(name, " ".join(values))


main()
