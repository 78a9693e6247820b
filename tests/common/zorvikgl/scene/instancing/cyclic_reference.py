#!/usr/bin/env python3
"""Reference motion of the cyclic instance controller, written from the
description of its update: the angle and the loop clock advanced frame by
frame in doubles, the loop phase folded back for back-and-forth loops, the
segment chosen from the phase and its cubic Bezier point with double weights
whose products with the single-precision control points are rounded to
single precision and added in order.

Arguments: "loop,back_and_forth,speed,start_clock" then "frames=ms,ms,..."
then one argument per path record "x,y,z,ix,iy,iz,ox,oy,oz" (point,
incoming handle, outgoing handle). Prints "text BASE64" (the path's binary
block, scale 1, twist 0, colour 0xFFFFFFFF, slot 0), then per frame
"angle clock x y z".
"""
import base64
import math
import struct
import sys


def F(x):
    """x rounded to single precision."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def block(records):
    out = struct.pack("<8I", 768, 0, len(records) * 60 + 16, 0, len(records), 0, 0, 0)
    for r in records:
        out += struct.pack("<13fIi", *r[0:9], 1.0, 1.0, 1.0, 0.0, 0xFFFFFFFF, 0)
    return out


def bezier(p, u):
    v = 1.0 - u
    weights = [v * v * v, 3.0 * u * v * v, 3.0 * u * u * v, u * u * u]
    point = []
    for axis in range(3):
        total = F(0)
        for w, q in zip(weights, p):
            total = F(total + F(w * float(q[axis])))
        point.append(float(total))
    return point


def path_point(records, v):
    last = len(records) - 2
    m = (last + 1) * v
    k = max(math.floor(m), 0)
    t = m - k
    if k > last:
        k, t = last, 1.0
    a, b = records[k], records[k + 1]
    p = [[F(c) for c in a[0:3]], [F(c) for c in a[6:9]], [F(c) for c in b[3:6]], [F(c) for c in b[0:3]]]
    return bezier(p, t)


def main():
    loop, back, speed, start = (float(x) for x in sys.argv[1].split(","))
    frames = [int(x) for x in sys.argv[2].split("=")[1].split(",")]
    records = [[float(x) for x in a.split(",")] for a in sys.argv[3:]]
    print("text", base64.b64encode(block(records)).decode())
    angle, clock = 0.0, start
    period = 2.0 * loop if back else loop
    for ms in frames:
        dt = ms / 1000.0
        w = dt * speed / 360.0 + angle / (2.0 * math.pi)
        angle = (w - math.floor(w)) * 2.0 * math.pi
        clock += dt
        if period < clock:
            clock = clock - math.floor(clock / period) * period if period > 1e-5 else 0.0
        v = clock / loop if loop > 1e-5 else 0.0
        if back and v >= 1.0:
            v = 2.0 - v
        x, y, z = path_point(records, v) if len(records) >= 2 else (0.0, 0.0, 0.0)
        print(f"{angle!r} {clock!r} {x!r} {y!r} {z!r}")


main()
