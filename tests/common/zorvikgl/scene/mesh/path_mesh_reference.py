"""Reference of the path mesh generator's formulas, in double precision.

Samples a bent two-segment path into frames (64 steps a segment, frames
carried along by the smallest turn between tangents, a twist per record,
blended scales and colours), lays units of a two-column strip (z 0 to 3)
end to end along the arc and prints each placed vertex:
  unit U
  v PX PY PZ NX NY NZ MUL
"""
import math

STEPS = 64
RECORDS = [
    # point, incoming, outgoing, scale, twist, colour
    ((0, 0, 0), (0, 0, -1), (0, 0, 2), (1, 1, 1), 0, 0xFF204080),
    ((4, 0, 4), (2, 0, 4), (6, 0, 4), (2, 1, 1.5), 30, 0x80FFFFFF),
    ((8, 2, 4), (7, 1, 4), (9, 3, 4), (1, 0.5, 1), 0, 0xFF000000),
]
UNIT = 1.5
VERTICES = []
for z in (0.0, 1.5, 3.0):
    VERTICES.append((-0.5, 0.0, z))
    VERTICES.append((0.5, 0.0, z))
NORMAL = (0.0, 1.0, 0.0)


def add(a, b): return tuple(x + y for x, y in zip(a, b))
def sub(a, b): return tuple(x - y for x, y in zip(a, b))
def mul(a, k): return tuple(x * k for x in a)
def dot(a, b): return sum(x * y for x, y in zip(a, b))
def cross(a, b): return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
def length(a): return math.sqrt(dot(a, a))
def unit(a):
    n = length(a)
    return mul(a, 1 / n) if n > 0 else a


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def apply(m, v):
    return tuple(sum(m[i][k] * v[k] for k in range(3)) for i in range(3))


def identity():
    return [[1.0 if i == j else 0.0 for j in range(3)] for i in range(3)]


def from_direction(d):
    """The rotation that turns +z onto d: a turn about y, then one about the turned x."""
    h = math.hypot(d[0], d[2])
    l = math.hypot(d[1], h)
    yaw = [[d[2] / h, 0, d[0] / h], [0, 1, 0], [-d[0] / h, 0, d[2] / h]] if h > 1e-10 else identity()
    pitch = [[1, 0, 0], [0, h / l, d[1] / l], [0, -d[1] / l, h / l]]
    return matmul(yaw, pitch)


def between(a, b):
    """The smallest rotation that turns the direction a onto b (Rodrigues)."""
    n = cross(a, b)
    if length(n) <= 1e-8:
        return identity()
    k = unit(n)
    c = dot(unit(a), unit(b))
    s = math.sqrt(max(0.0, 1 - c * c))
    kx = [[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]]
    kk = matmul(kx, kx)
    return [[(1.0 if i == j else 0.0) + s * kx[i][j] + (1 - c) * kk[i][j] for j in range(3)] for i in range(3)]


def quaternion(m):
    w = math.sqrt(max(0.0, 1 + m[0][0] + m[1][1] + m[2][2])) / 2
    x = math.copysign(math.sqrt(max(0.0, 1 + m[0][0] - m[1][1] - m[2][2])) / 2, m[2][1] - m[1][2])
    y = math.copysign(math.sqrt(max(0.0, 1 - m[0][0] + m[1][1] - m[2][2])) / 2, m[0][2] - m[2][0])
    z = math.copysign(math.sqrt(max(0.0, 1 - m[0][0] - m[1][1] + m[2][2])) / 2, m[1][0] - m[0][1])
    return (w, x, y, z)


def rotation(q):
    w, x, y, z = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
            [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
            [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]


def blend_colour(s, r, t):
    ws, wr = math.floor((1 - t) * 256), math.floor(t * 256)
    out = 0
    for shift in (0, 8, 16, 24):
        c = (((s >> shift) & 255) * ws >> 8) + (((r >> shift) & 255) * wr >> 8)
        out |= min(c, 255) << shift
    return out


def frames():
    chain = []
    f = identity()
    previous = (0.0, 0.0, 1.0)
    arc = 0.0
    for k in range(len(RECORDS) - 1):
        s, r = RECORDS[k], RECORDS[k + 1]
        p0, p1, p2, p3 = s[0], s[2], r[1], r[0]
        for i in range(0 if k == 0 else 1, STEPS + 1):
            t = i / STEPS
            u = 1 - t
            point = add(add(mul(p0, u ** 3), mul(p1, 3 * t * u * u)), add(mul(p2, 3 * t * t * u), mul(p3, t ** 3)))
            tangent = add(add(mul(sub(p1, p0), u * u), mul(sub(p2, p1), 2 * t * u)), mul(sub(p3, p2), t * t))
            scale = [s[3][j] + (r[3][j] - s[3][j]) * t for j in range(3)]
            scale[2] = max(abs(scale[2]), 1e-5)
            twist = (s[4] + (r[4] - s[4]) * t) * math.pi / 180
            if chain:
                last = chain[-1]
                d = sub(point, last["point"])
                last["piece"] = length(d)
                if last["piece"] > 0:
                    last["direction"] = unit(d)
                arc += last["piece"]
            if length(tangent) < 1e-5:
                tangent = previous
            f = from_direction(tangent) if not chain else matmul(between(previous, tangent), f)
            c, sn = math.cos(twist), math.sin(twist)
            g = [[row[0] * c + row[1] * sn, row[1] * c - row[0] * sn, row[2]] for row in f]
            chain.append({"point": point, "direction": unit(tangent), "piece": 0.0, "arc": arc, "q": quaternion(g),
                          "scale": scale, "colour": blend_colour(s[5], r[5], t)})
            previous = tangent
    return chain


def place(chain, a, b):
    last = len(chain) - 1
    f, z0, a0 = a, 0.0, b
    order = sorted(range(len(VERTICES)), key=lambda v: VERTICES[v][2])
    out = {}
    for v in order:
        x, y, z = VERTICES[v]
        pos = (z - z0) * chain[f]["scale"][2] + a0
        while f < last and pos > chain[f + 1]["arc"]:
            z0 += (chain[f + 1]["arc"] - a0) / chain[f]["scale"][2]
            f += 1
            a0 = chain[f]["arc"]
            pos = (z - z0) * chain[f]["scale"][2] + a0
        here, nxt = chain[f], chain[min(f + 1, last)]
        along = pos - here["arc"]
        t = min(max(along / here["piece"], 0.0), 1.0) if here["piece"] > 0 else 0.0
        q1, q2 = here["q"], nxt["q"]
        w1 = -(1 - t) if dot(q1, q2) < 0 else 1 - t
        q = unit(tuple(t * b2 + w1 * b1 for b1, b2 in zip(q1, q2)))
        m = rotation(q)
        sx = here["scale"][0] + (nxt["scale"][0] - here["scale"][0]) * t
        sy = here["scale"][1] + (nxt["scale"][1] - here["scale"][1]) * t
        p = add(add(apply(m, (sx * x, sy * y, 0.0)), here["point"]), mul(here["direction"], along))
        out[v] = (p, apply(m, NORMAL), here["colour"])
    return [out[v] for v in range(len(VERTICES))]


def main():
    chain = frames()
    total = chain[-1]["arc"]
    last = len(chain) - 1
    a, b, units = 0, 0.0, 0
    while True:
        remaining, position, j = UNIT, b, a
        while j < last and remaining * chain[j]["scale"][2] > chain[j]["arc"] + chain[j]["piece"] - position:
            remaining -= (chain[j]["arc"] + chain[j]["piece"] - position) / chain[j]["scale"][2]
            j += 1
            position = chain[j]["arc"]
        e = position + remaining * chain[j]["scale"][2]
        print("unit %d" % units)
        for p, n, colour in place(chain, a, b):
            print("v %.9g %.9g %.9g %.9g %.9g %.9g %d" % (p + n + (colour,)))
        units += 1
        if not e < total:
            break
        a, b = j, e


main()
