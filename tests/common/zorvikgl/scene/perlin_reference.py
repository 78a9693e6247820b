#!/usr/bin/env python3
"""Reference pictures of the tileable noise image, written with numpy from
the description of the generator: every noise value in 32-bit reals (numpy
float32, one operation at a time, in the order the description gives), the
colour weights in doubles, the bytes mixed in integers.

Arguments: cases "width,height,depth,seed,low,high,alpha0,alpha3" (colours
and positions at their defaults). Prints, per case, a line "case W H D" and
then H·D lines of W hexadecimal 0xAARRGGBB words (slice after slice).
"""
import sys

import numpy as np

F = np.float32
OCTAVES = 6
COLOURS = [0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF]
# One unit in the last place below the rounded 1/3 and 2/3.
POSITION1 = np.frombuffer(np.uint32(0x3EAAAAAA).tobytes(), dtype=np.float32)[0]
POSITION2 = np.frombuffer(np.uint32(0x3F2AAAAA).tobytes(), dtype=np.float32)[0]


def hash_table(seed):
    s = seed & 0xFFFFFFFF
    x = s ^ ((s * 15813251 - 1550539417) & 0xFFFFFFFF)
    entries = []
    for _ in range(256):
        x = (x * 251 + 9685387) & 0xFFFFFFFF
        entries.append((x >> 8) & 255)
    return np.array(entries + entries, dtype=np.int64)


def fade(t):
    t3 = t * t * t
    return ((F(6) * t - F(15)) * t + F(10)) * t3


def grad(h, a, b, c):
    h = h & 15
    cases = [
        (0, a + b), (1, -a + b), (2, a - b), (3, -a - b),
        (4, a + c), (5, -a + c), (6, a - c), (7, -a - c),
        (8, b + c), (9, -b + c), (10, b - c), (11, -b - c),
        (12, a + b), (13, -b + c), (14, -a + b), (15, -b - c),
    ]
    out = np.zeros(np.broadcast(h, a, b, c).shape, dtype=F)
    for value, result in cases:
        out = np.where(h == value, result, out).astype(F)
    return out


def axis(coordinate, period):
    whole = coordinate.astype(np.int64)  # trunc: coordinates are not negative
    cell = whole & 255
    following = ((cell + 1) % period) & 255
    fraction = (coordinate - whole.astype(F)).astype(F)
    return cell, following, fraction, fade(fraction)


def lerp(t, p, q):
    return (q - p) * t + p


def noise(p, ax, ay, az):
    x, x1, fx, u = ax
    y, y1, fy, v = ay
    z, z1, fz, w = az
    a, b = p[x], p[x1]
    aa, ab, ba, bb = p[a + y], p[a + y1], p[b + y], p[b + y1]
    one = F(1)
    x00 = lerp(u, grad(p[aa + z], fx, fy, fz), grad(p[ba + z], fx - one, fy, fz))
    x10 = lerp(u, grad(p[ab + z], fx, fy - one, fz), grad(p[bb + z], fx - one, fy - one, fz))
    x01 = lerp(u, grad(p[aa + z1], fx, fy, fz - one), grad(p[ba + z1], fx - one, fy, fz - one))
    x11 = lerp(u, grad(p[ab + z1], fx, fy - one, fz - one), grad(p[bb + z1], fx - one, fy - one, fz - one))
    y0 = lerp(v, x00, x10)
    y1_ = lerp(v, x01, x11)
    return lerp(w, y0, y1_) * F(0.5) + F(0.5)


def mix(a, b, t):
    k = (t * 256.0).astype(np.int64)
    out = np.zeros(t.shape, dtype=np.int64)
    for shift in (0, 8, 16, 24):
        value = (((b >> shift) & 255) * k + ((a >> shift) & 255) * (256 - k)) >> 8
        out |= value << shift
    return out


def alpha_byte(value):
    return int(min(255, max(0, round(value))))  # round: halves to even


def picture(width, height, depth, seed, low, high, alpha0, alpha3):
    p = hash_table(seed)
    a0, a3 = alpha0 * 255.0, alpha3 * 255.0
    d = (a3 - a0) / 3.0
    alphas = [alpha_byte(a0), alpha_byte(a0 + d), alpha_byte(a3 - d), alpha_byte(a3)]
    colours = np.array([c | (alpha << 24) for c, alpha in zip(COLOURS, alphas)], dtype=np.int64)
    lo = F(low)
    scale = F(1.0 / (high - low)) if high != low else F(np.inf)
    slices = []
    xs = (np.arange(width, dtype=F) + F(0.5))[np.newaxis, :]
    ys = (np.arange(height, dtype=F) + F(0.5))[:, np.newaxis]
    for zi in range(depth):
        zs = np.full((1, 1), F(zi) + F(0.5), dtype=F)
        total = F(0)
        amount = np.zeros((height, width), dtype=F)
        amplitude, frequency, divisor = F(0.5), F(1) / F(64), 64
        for _ in range(OCTAVES):
            px, py, pz = max(1, width // divisor), max(1, height // divisor), max(1, depth // divisor)
            n = noise(p, axis(xs * frequency, px), axis(ys * frequency, py), axis(zs * frequency, pz))
            total = F(total + amplitude)
            amount = (amount + n * amplitude).astype(F)
            divisor //= 2
            amplitude = F(amplitude / F(2))
            frequency = F(frequency * F(2))
        f = ((fade((amount / total).astype(F)) - lo) * scale).astype(F)
        p1, p2 = POSITION1, POSITION2
        first = f < p1
        second = ~first & (f < p2)
        third = ~first & ~second
        t = np.where(first, f / p1, np.where(second, (f - p1) / (p2 - p1), (f - p2) / (F(1) - p2))).astype(F)
        t = t.astype(np.float64)
        t = np.where(np.isnan(t), 0.0, np.clip(t, 0.0, 1.0))
        segment = np.where(first, 0, np.where(second, 1, 2))
        out = mix(colours[segment], colours[segment + 1], t)
        del third
        slices.append(out)
    return slices


def main():
    np.seterr(all="ignore")
    for argument in sys.argv[1:]:
        fields = argument.split(",")
        width, height, depth, seed = (int(v) for v in fields[:4])
        low, high, alpha0, alpha3 = (float(v) for v in fields[4:8])
        print(f"case {width} {height} {depth}")
        for words in picture(width, height, depth, seed, low, high, alpha0, alpha3):
            for row in words:
                print(" ".join(f"{int(v):08x}" for v in row))


if __name__ == "__main__":
    main()
