"""Reference points of the curved interpolation between two mesh vertices.

Written from the rule, in double precision: with d the edge from a to b and g
its length, each end leaves along its normal's tangent plane, T = n x (d x n)
made unit length (left as it is when zero); the control points are a + Ta g/3
and b - Tb g/3, and the point at t is the cubic Bezier curve of a, the two
control points and b. Ends closer than 1e-7 interpolate straight.

Prints one line per case: the name, t, a's position and normal, b's position
and normal, and the expected position, separated by spaces.
"""
import math


def sub(u, v):
    return [u[i] - v[i] for i in range(3)]


def cross(u, v):
    return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]


def length(v):
    return math.sqrt(sum(x * x for x in v))


def unit(v):
    n = length(v)
    return [x / n for x in v] if n > 0 else v


def curve(a, na, b, nb, t):
    d = sub(b, a)
    g = length(d)
    if g < 1e-7:
        return [a[i] + (b[i] - a[i]) * t for i in range(3)]
    d = unit(d)
    ta = unit(cross(na, cross(d, na)))
    tb = unit(cross(nb, cross(d, nb)))
    p1 = [a[i] + ta[i] * g / 3 for i in range(3)]
    p2 = [b[i] - tb[i] * g / 3 for i in range(3)]
    u = 1 - t
    return [a[i] * u ** 3 + p1[i] * 3 * t * u * u + p2[i] * 3 * t * t * u + b[i] * t ** 3 for i in range(3)]


TILT = math.radians(30)
CASES = [
    # Normals square to a straight edge: the curve is the edge.
    ("flat", 0.5, [0, 0, 0], [0, 1, 0], [2, 0, 0], [0, 1, 0]),
    ("flat_quarter", 0.25, [0, 0, 0], [0, 1, 0], [2, 0, 0], [0, 1, 0]),
    # A bowl: each normal leans towards the other end.
    ("bowl", 0.5, [-1, 0, 0], [math.sin(TILT), math.cos(TILT), 0], [1, 0, 0], [-math.sin(TILT), math.cos(TILT), 0]),
    # A dome: each normal leans away from the other end.
    ("dome", 0.5, [-1, 0, 0], [-math.sin(TILT), math.cos(TILT), 0], [1, 0, 0], [math.sin(TILT), math.cos(TILT), 0]),
    ("skew_low", 0.3, [0.3, -0.2, 1.1], unit([0.2, 0.9, -0.1]), [1.7, 0.4, 0.6], unit([-0.3, 0.8, 0.5])),
    ("skew_mid", 0.5, [0.3, -0.2, 1.1], unit([0.2, 0.9, -0.1]), [1.7, 0.4, 0.6], unit([-0.3, 0.8, 0.5])),
    ("skew_high", 0.9, [0.3, -0.2, 1.1], unit([0.2, 0.9, -0.1]), [1.7, 0.4, 0.6], unit([-0.3, 0.8, 0.5])),
    # A normal along the edge leaves no tangent: that control point stays put.
    ("along", 0.5, [0, 0, 0], [1, 0, 0], [1, 0, 0], [0, 0, 1]),
    ("coincident", 0.5, [4, 5, 6], [0, 1, 0], [4, 5, 6], [1, 0, 0]),
]

for name, t, a, na, b, nb in CASES:
    p = curve(a, na, b, nb, t)
    print(" ".join([name, repr(float(t))] + [repr(float(x)) for x in a + na + b + nb + p]))
