"""Reference results of the script classes Vector2D and Affine.

Every single-precision step is rounded with a struct round trip; double
steps stay Python floats. Prints one line per case: its name and the bit
patterns of the float results as unsigned decimal numbers.
"""
import math
import struct


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def bits(*values):
    return " ".join(str(struct.unpack("<I", struct.pack("<f", v))[0]) for v in values)


def vec(x, y):
    return (f32(x), f32(y))


def length(v):
    total = f32(f32(v[0] * v[0]) + f32(v[1] * v[1]))
    return f32(math.sqrt(total))


def inverse_factor(det):
    return f32(1.0 / det) if det > 1e-8 or det < -1e-8 else det


def inverse(m):
    a11, a21, a12, a22, a13, a23 = m
    r = inverse_factor(f32(f32(a11 * a22) - f32(a12 * a21)))
    b11, b21, b12, b22 = f32(a22 * r), f32(-a21 * r), f32(-a12 * r), f32(a11 * r)
    b13 = -f32(f32(b11 * a13) + f32(b12 * a23))
    b23 = -f32(f32(b21 * a13) + f32(b22 * a23))
    return (b11, b21, b12, b22, b13, b23)


def mapping(src, dst):
    s0, s1, s2 = src
    d0, d1, d2 = dst
    p = (f32(s1[0] - s0[0]), f32(s1[1] - s0[1]))
    q = (f32(s2[0] - s0[0]), f32(s2[1] - s0[1]))
    m = (f32(d1[0] - d0[0]), f32(d1[1] - d0[1]))
    n = (f32(d2[0] - d0[0]), f32(d2[1] - d0[1]))
    r = inverse_factor(f32(f32(p[0] * q[1]) - f32(q[0] * p[1])))

    def cross(a, b, c, e):
        return f32(f32(f32(a * b) - f32(c * e)) * r)

    a11 = cross(q[1], m[0], p[1], n[0])
    a21 = cross(q[1], m[1], p[1], n[1])
    a12 = cross(p[0], n[0], q[0], m[0])
    a22 = cross(p[0], n[1], q[0], m[1])
    a13 = f32(d0[0] - f32(f32(a11 * s0[0]) + f32(a12 * s0[1])))
    a23 = f32(d0[1] - f32(f32(a21 * s0[0]) + f32(a22 * s0[1])))
    return (a11, a21, a12, a22, a13, a23)


def rotation(rad, translation=(0.0, 0.0)):
    c, s = f32(math.cos(rad)), f32(math.sin(rad))
    return (c, s, -s, c, translation[0], translation[1])


def transform_double(m, v):
    a11, a21, a12, a22, a13, a23 = m
    return (f32((a12 * v[1] + a11 * v[0]) + a13), f32((a21 * v[0] + a22 * v[1]) + a23))


def transform_single(m, v):
    a11, a21, a12, a22, a13, a23 = m
    x = f32(f32(f32(a12 * v[1]) + f32(a11 * v[0])) + a13)
    y = f32(f32(f32(a22 * v[1]) + f32(a21 * v[0])) + a23)
    return (x, y)


def main():
    a = vec(0.1, 0.2)
    b = vec(0.3, 1e-8)
    out = []
    out.append(("construct", bits(*vec(0.1, 0))))
    out.append(("add", bits(f32(a[0] + b[0]), f32(a[1] + b[1]))))
    c = vec(1.1, 2.2)
    d = vec(0.7, 1e-7)
    out.append(("sub", bits(f32(c[0] - d[0]), f32(c[1] - d[1]))))
    e = vec(0.1, 3.3)
    out.append(("mul", bits(f32(e[0] * 0.3), f32(e[1] * 0.3))))
    out.append(("div", bits(f32(e[0] / 0.7), f32(e[1] / 0.7))))
    out.append(("divzero", bits(math.inf, -math.inf)))
    g, h = vec(0.1, 0.7), vec(0.3, 1.9)
    out.append(("inner", bits(f32(f32(g[1] * h[1]) + f32(g[0] * h[0])))))
    out.append(("absolute", bits(length(g))))
    out.append(("absolute345", bits(length(vec(3, 4)))))
    for name, v in (("normalize", g), ("normalize345", vec(3, 4))):
        inv = f32(1.0 / length(v))
        out.append((name, bits(f32(v[0] * inv), f32(v[1] * inv))))
    out.append(("rotation", bits(*rotation(math.pi / 2))))
    turned = rotation(0.5, (f32(0.1), f32(0.2)))
    out.append(("transform", bits(*transform_double(turned, vec(1.3, -2.7)))))
    points = [vec(1.3, -2.7), vec(-0.25, 7.1)]
    out.append(("transforms", bits(*(x for p in points for x in transform_single(turned, p)))))
    skew = (f32(1.5), f32(0.3), f32(-0.7), f32(2.1), f32(10.1), f32(-3.3))
    out.append(("inverse", bits(*inverse(skew))))
    out.append(("inversesimple", bits(*inverse((2.0, 0.0, 0.0, 4.0, 2.0, 4.0)))))
    src = (vec(0.5, 0.25), vec(3.1, 0.4), vec(0.2, 2.9))
    dst = (vec(10, 20), vec(12.3, 20.7), vec(9.6, 23.1))
    out.append(("mapping", bits(*mapping(src, dst))))
    for name, text in out:
        print(name + " " + text)


main()
