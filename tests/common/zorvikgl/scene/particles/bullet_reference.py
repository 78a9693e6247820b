#!/usr/bin/env python3
"""Reference traces of the bullet pool and the battery, written from the
description of their steps: positions, velocities and trail points in
doubles, ages, state times, thicknesses and beam lengths in 32-bit reals
(numpy float32, rounded where the pool stores them), the frame time as a
32-bit quotient of milliseconds by 1000, the manager's generator in 32-bit
integers.

Argument: the case, "plain", "laser", "beam" or "battery"; the settings of
each case are fixed here and in the test that runs this script. Prints one
line "update N" per update, then one line per live bullet (see the cases),
and for "battery" one line per spawned bullet "vx vy vz".
"""
import math
import sys

import numpy as np

F = np.float32


def f32(x):
    return float(F(x))


def seconds_of(ms):
    return float(F(ms) / F(1000))


class Bullet:
    def __init__(self, pool, bid, position, velocity, thickness):
        self.id = bid
        self.position = list(position)
        self.velocity = list(velocity)
        self.trail = [list(position)] + [[0.0, 0.0, 0.0] for _ in range(pool.capacity)]
        self.trail_count = 0
        self.age = 0.0
        self.life = f32(pool.life)
        self.state_time = 0.0
        self.base = f32(thickness)
        self.thickness = self.base
        self.beam = 0.0
        self.opacity = 255
        self.fading = False
        self.guide = False
        self.stepped = False


class Pool:
    """A pool without hit tests or listeners: the motion kinds and timers."""

    def __init__(self, kind, capacity=2, life=2.0, fade=0.5, guide=0.0, guide_thickness=0.2, guide_alpha=0.5,
                 flash=0.3, flash_thickness=2.0, length=100.0):
        self.kind = kind
        self.capacity = capacity
        self.life = life
        self.fade = fade
        self.guide = guide
        self.guide_thickness = guide_thickness
        self.guide_alpha = guide_alpha
        self.flash = flash
        self.flash_thickness = flash_thickness
        self.length = length
        self.bullets = []
        self.next_id = 1

    def spawn(self, position, velocity, thickness):
        b = Bullet(self, self.next_id, position, velocity, thickness)
        self.next_id += 1
        if self.kind == "laser" and self.guide > 0:
            b.guide = True
            b.thickness = f32(thickness * self.guide_thickness)
            b.opacity = int(self.guide_alpha * 255.0)
        self.bullets.append(b)

    def step(self, b, dt):
        if self.kind == "laser":
            speed = math.sqrt((b.velocity[0] * b.velocity[0] + b.velocity[1] * b.velocity[1]) +
                              b.velocity[2] * b.velocity[2])
            u = [c / speed for c in b.velocity] if speed > 0 else list(b.velocity)
            b.trail_count = 1
            if not b.fading:
                b.beam = f32(self.length)
            b.trail[1] = list(b.position)
            b.trail[0] = [b.position[k] + u[k] * b.beam for k in range(3)]
            age = b.age
            if self.guide <= age < self.guide + self.flash:
                decay = 1.0 - (age - self.guide) / self.flash
                b.thickness = f32((decay * (self.flash_thickness - 1.0) + 1.0) * b.base)
                b.opacity = 255
            elif age >= self.guide + self.flash:
                b.thickness = b.base
                b.opacity = 255
            else:
                b.guide = True
                b.thickness = f32(self.guide_thickness * b.base)
                b.opacity = int(self.guide_alpha * 255.0)
        elif self.kind == "beam":
            s = f32(math.sqrt((b.velocity[0] * b.velocity[0] + b.velocity[1] * b.velocity[1]) +
                              b.velocity[2] * b.velocity[2]))
            if s > 0:
                b.trail_count = 1
                b.beam = f32(b.beam + s)
                b.trail[1] = list(b.position)
                b.trail[0] = [b.position[k] + (b.velocity[k] / s) * b.beam for k in range(3)]
        else:
            nxt = [b.position[k] + b.velocity[k] * dt for k in range(3)]
            if b.trail_count + 1 <= self.capacity:
                b.trail_count += 1
            for k in range(b.trail_count, 0, -1):
                b.trail[k] = list(b.trail[k - 1])
            b.trail[0] = nxt
            b.position = list(nxt)

    def timers(self, b, dt):
        b.age = f32(b.age + dt)
        b.state_time = f32(b.state_time + dt)
        if b.guide and b.age >= self.guide:
            b.guide = False
            b.thickness = f32(self.flash_thickness * b.base)
            b.opacity = 255
        if not b.fading and b.age >= b.life:
            b.fading = True
            b.state_time = 0.0
        if b.fading:
            if b.state_time >= self.fade:
                return False
            b.opacity = int((1.0 - b.state_time / self.fade) * 255.0)
        return True

    def update(self, ms):
        dt = seconds_of(ms)
        kept = []
        for b in self.bullets:
            self.step(b, dt)
            if self.timers(b, dt):
                kept.append(b)
        self.bullets = kept


def vector(v):
    return " ".join(repr(float(c)) for c in v)


def trace_pool(pool, steps, line):
    for n, ms in enumerate(steps, 1):
        pool.update(ms)
        print("update %d" % n)
        for b in pool.bullets:
            print(line(b))


def plain():
    pool = Pool("plain", capacity=3, life=0.3, fade=0.2)
    pool.spawn((1.0, 2.0, 3.0), (10.0, 0.0, -5.0), 1.0)
    pool.spawn((0.0, 0.0, 0.0), (0.0, 3.0, 4.0), 0.5)
    trace_pool(pool, [16, 17, 50, 100, 120, 40, 33, 60, 100],
               lambda b: "%d %s %d %s %r %d %d" % (b.id, vector(b.position), b.trail_count,
                                                   " ".join(vector(b.trail[k]) for k in range(1, b.trail_count + 1)),
                                                   b.age, b.opacity, int(b.fading)))


def laser():
    pool = Pool("laser", life=1.0, fade=0.1, guide=0.1, guide_thickness=0.2, guide_alpha=0.5, flash=0.25,
                flash_thickness=2.0, length=50.0)
    pool.spawn((1.0, 1.0, 1.0), (0.0, 0.0, 2.0), 1.5)
    trace_pool(pool, [40, 40, 40, 40, 60, 100, 100, 300, 400],
               lambda b: "%r %d %r %s %s %d" % (b.thickness, b.opacity, b.beam, vector(b.trail[0]),
                                               vector(b.trail[1]), int(b.guide)))


def beam():
    pool = Pool("beam", life=10.0)
    pool.spawn((0.5, 0.0, 0.0), (3.0, 4.0, 0.0), 1.0)
    trace_pool(pool, [16, 16, 33], lambda b: "%r %s %s" % (b.beam, vector(b.trail[0]), vector(b.trail[1])))


# ---- the battery

class Generator:
    def __init__(self, seed):
        self.seed = seed

    def signed(self):
        self.seed = (self.seed * 251 + 9685387) & 0xFFFFFFFF
        k = self.seed - (1 << 32) if self.seed & 0x80000000 else self.seed
        return k * (1.0 / 2147483648.0)


def apply(m, v):
    return [(m[r][0] * v[0] + m[r][1] * v[1]) + m[r][2] * v[2] for r in range(3)]


def unit(v):
    length = math.sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2])
    return [c / length for c in v] if length > 0 else list(v)


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def turn_columns(m, a, b, c, s):
    for i in range(3):
        ma, mb = m[i][a], m[i][b]
        m[i][a] = ma * c - mb * s
        m[i][b] = mb * c + ma * s


def rotate_to_direction(d):
    """The turn that takes d onto +z: about x, then about y."""
    m = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    h = math.sqrt(d[0] * d[0] + d[2] * d[2])
    length = math.sqrt(d[1] * d[1] + h * h)
    if length > 1e-10:
        turn_columns(m, 1, 2, h / length, -d[1] / length)
        if h > 1e-10:
            turn_columns(m, 0, 2, d[2] / h, -d[0] / h)
    return m


BATTERY_TURN = [[0.8, 0.0, 0.6], [0.0, 1.0, 0.0], [-0.6, 0.0, 0.8]]
DIRECTION = [0.0, 0.0, 1.0]
SUB_DIRECTION = [1.0, 0.0, 0.0]
SPEED = 7.0
SCATTER = 10.0
CONE = 20.0
COUNT = 4
SEED = 12345
RADIANS = math.pi / 180.0


def shot(kind, gen):
    m = BATTERY_TURN
    out = []
    if kind == "2d_random":
        e = unit(cross(cross(DIRECTION, SUB_DIRECTION), DIRECTION))
        across = apply(m, e)
        ahead = apply(m, unit(DIRECTION))
        for _ in range(COUNT):
            theta = gen.signed() * SCATTER * RADIANS
            v = [math.sin(theta) * across[k] + math.cos(theta) * ahead[k] for k in range(3)]
            out.append([c * SPEED for c in v])
        return out
    aim = [c * SPEED for c in unit(apply(m, DIRECTION))]
    f = rotate_to_direction(aim)
    base = CONE * RADIANS if kind == "cone_3d_random" else 0.0
    for _ in range(COUNT):
        theta = base + gen.signed() * SCATTER * RADIANS
        phi = gen.signed() * 2.0 * math.pi
        local = [math.cos(phi) * math.sin(theta) * SPEED, math.sin(phi) * math.sin(theta) * SPEED,
                 math.cos(theta) * SPEED]
        out.append([f[0][k] * local[0] + f[1][k] * local[1] + f[2][k] * local[2] for k in range(3)])
    return out


def battery():
    gen = Generator(SEED)
    for kind in ("2d_random", "3d_random", "cone_3d_random"):
        print(kind)
        for v in shot(kind, gen):
            print(vector(v))


CASES = {"plain": plain, "laser": laser, "beam": beam, "battery": battery}

if __name__ == "__main__":
    CASES[sys.argv[1]]()
