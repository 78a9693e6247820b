#!/usr/bin/env python3
"""Reference trace of the particle emitter, written from the description of
its emission and motion: every value in 32-bit reals (numpy float32, one
operation at a time in the order the description gives), the damping factor
in doubles, the generator in 32-bit integers.

Arguments: shape (0 sphere, 1 disc), seed, count, steps, step milliseconds.
The other settings are fixed here and in the test that runs this script.
Prints one line "emit" or "step N", then per particle
"x y z vx vy vz size rz spinz" and, after the last step, "draw" with per
particle "x y z size".
"""
import sys

import numpy as np

F = np.float32
DEGREE = F(0.017453292)
PI = F(3.14159265)

# Settings shared with the test.
DIRECTION = (F(1), F(2), F(3))
BASE = (F(0.5), F(0), F(0))
MIN_ANGLE = F(10)
ANGLE = F(40)
SPEED = F(10)
SPEED_SPREAD = F(0.5)
AREA = F(2)
ZOOM = F(1.5)
ZOOM_SPREAD = F(0.3)
ROTATION_SPEED = F(20)
ACCELERATION = (F(0), F(-9.8), F(0))
STREAM = (F(0), F(0), F(2))
ATTENUATION = F(0.5)
LIFE = F(2)
SCALE_END = F(2)
ORIGIN = (F(1), F(2), F(3))


class Generator:
    def __init__(self, seed):
        self.seed = seed & 0xFFFFFFFF

    def step(self):
        self.seed = (self.seed * 251 + 9685387) & 0xFFFFFFFF

    def signed(self):
        self.step()
        value = self.seed - (1 << 32) if self.seed >= (1 << 31) else self.seed
        return F(value) * F(4.656612873077393e-10)

    def unsigned(self):
        self.step()
        return F(self.seed >> 8) * F(5.9604644775390625e-8)


def add(a, b):
    return tuple(F(x + y) for x, y in zip(a, b))


def sub(a, b):
    return tuple(F(x - y) for x, y in zip(a, b))


def scale(a, s):
    return tuple(F(x * s) for x in a)


def weight_rows(local, rows):
    return add(add(scale(rows[0], local[0]), scale(rows[1], local[1])), scale(rows[2], local[2]))


def emission_frame(d):
    dx, dy, dz = d
    rows = [(F(1), F(0), F(0)), (F(0), F(1), F(0)), (F(0), F(0), F(1))]
    h = np.sqrt(F(F(dx * dx) + F(dz * dz)))
    l = np.sqrt(F(F(F(dx * dx) + F(dy * dy)) + F(dz * dz)))
    if h > F(1e-10):
        c = F(dx / h)
        s = F(dz / h)
        rows[0] = (s, F(0), F(-c))
        rows[2] = (c, F(0), s)
    if l > F(1e-10):
        cy = F(h / l)
        sy = F(dy / l)
        g = rows[2]
        rows[1] = (F(-g[0] * sy), F(cy - F(g[1] * sy)), F(-g[2] * sy))
        rows[2] = (F(g[0] * cy), F(F(g[1] * cy) + sy), F(g[2] * cy))
    return rows


def emit(gen, shape, count):
    rows = emission_frame(DIRECTION)
    rng = F(ANGLE * DEGREE)
    centre = F(MIN_ANGLE * DEGREE)
    particles = []
    for _ in range(count):
        def direction():
            theta = F(centre + F(rng * gen.signed()))
            phi = F(PI * gen.signed())
            st = np.sin(theta)
            return (F(np.cos(phi) * st), F(np.sin(phi) * st), np.cos(theta))
        if shape == 1:
            rho = gen.signed()
            phi = F(PI * gen.signed())
            offset = (F(rho * np.cos(phi)), F(rho * np.sin(phi)), F(0))
            k = direction()
        else:
            k = direction()
            offset = k
        a = F(F(1) * AREA)
        position = add(ORIGIN, weight_rows(scale(offset, a), rows))
        u = gen.unsigned()
        speed = F(F(F(1) - F(SPEED_SPREAD * u)) * F(F(F(1) * SPEED) + F(0)))
        u2 = gen.unsigned()
        velocity = add(weight_rows(scale(k, speed), rows), scale(BASE, F(F(1) - F(SPEED_SPREAD * u2))))
        u3 = gen.unsigned()
        size = F(F(F(F(1) - F(ZOOM_SPREAD * u3)) * ZOOM) * F(1))
        rz = F(PI * gen.signed())
        spin = F(gen.signed() * F(ROTATION_SPEED * DEGREE))
        particles.append({"p": position, "v": velocity, "size": size, "rz": rz, "spin": spin, "age": F(0)})
    return particles


def step(particles, ms):
    dt = F(F(ms) / F(1000))
    a = scale(ACCELERATION, dt)
    damping = F((1.0 - float(ATTENUATION)) ** float(dt))
    for p in particles:
        p["age"] = F(p["age"] + F(dt * F(1)))
        v = sub(add(p["v"], a), STREAM)
        v = add(scale(v, damping), STREAM)
        p["p"] = add(p["p"], scale(v, dt))
        p["v"] = v
        p["spin"] = F(p["spin"] * damping)
        p["rz"] = F(p["rz"] + p["spin"])


def show(particles):
    for p in particles:
        values = list(p["p"]) + list(p["v"]) + [p["size"], p["rz"], p["spin"]]
        print(" ".join("%.9g" % float(x) for x in values))


def main():
    shape, seed, count, steps, ms = (int(x) for x in sys.argv[1:6])
    gen = Generator(seed)
    particles = emit(gen, shape, count)
    print("emit")
    show(particles)
    for n in range(steps):
        step(particles, ms)
        print("step %d" % (n + 1))
        show(particles)
    print("draw")
    inv_life = F(F(1) / LIFE)
    growth = F(SCALE_END - F(1))
    for p in particles:
        size = F(F(F(F(inv_life * p["age"]) * growth) + F(1)) * p["size"])
        print(" ".join("%.9g" % float(x) for x in list(p["p"]) + [size]))


if __name__ == "__main__":
    main()
