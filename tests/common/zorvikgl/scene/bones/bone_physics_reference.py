#!/usr/bin/env python3
"""An independent model of a bone's spring step, for the tests: the tip T
of one bone in its frame (M, P), its velocity V in scene directions, the
stretch and bend springs, damping, the stretch and bend limits and the
push-out from one collision sphere (of collision class 0) in scene
coordinates, centred where the tip stands: M(T + G) + P with G the bone's
local position. Plain Python, no libraries.

Prints, for each case:
  case NAME
  set KEY VALUES...          the bone's inputs (handle, local position G,
                             the ten reals and the class mask, dt, an
                             optional starting tip, an optional obstacle)
  frame M11 ... M33 PX PY PZ  the frame of the next step
  state TX TY TZ VX VY VZ COUNTDOWN   after that step
  end
"""
import math

DEFAULT = {
    "attenuation": 0.995, "shrinkable": 0.9, "elasticity": 0.9, "min_stretch": 0.95, "max_stretch": 1.05,
    "hardness": 0.1, "effect": 0.5, "limited_angle": 120.0, "collision_radius": 0.0,
    "frictional_resistance": 0.001,
}
ORDER = list(DEFAULT.keys())
THIN_CLOTH = dict(DEFAULT, attenuation=0.999, shrinkable=0.7, elasticity=0.7, min_stretch=0.95, max_stretch=1.05,
                  hardness=0.1)


def add(a, b):
    return [a[i] + b[i] for i in range(3)]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def mul(a, s):
    return [a[i] * s for i in range(3)]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def length(a):
    return math.sqrt(dot(a, a))


def apply(m, v):
    return [m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] for r in range(3)]


def inverse(m):
    a, b, c = m[0]
    d, e, f = m[1]
    g, h, i = m[2]
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return [[(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
            [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
            [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]]


def rot_x(a):
    c, s = math.cos(a), math.sin(a)
    return [[1, 0, 0], [0, c, -s], [0, s, c]]


def rot_y(a):
    c, s = math.cos(a), math.sin(a)
    return [[c, 0, s], [0, 1, 0], [-s, 0, c]]


def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)] for r in range(3)]


def unit(v):
    l = length(v)
    return mul(v, 1.0 / l) if l > 0 else v


class Bone:
    def __init__(self, handle, g, p, mask):
        self.h, self.g, self.p = handle, g, p
        self.word = (mask & 0xFFFF) | (0x10000 if mask != 0 else 0)
        self.init = False

    def step(self, m, pos, dt, obstacle):
        p, h = self.p, self.h
        if not self.init:
            self.t, self.v, self.d = list(h), [0.0] * 3, [0.0] * 3
            self.mp, self.pp, self.countdown, self.init = m, pos, 0, True
        mi = inverse(m)
        f = 60.0 * dt
        carrier = mul(sub(add(apply(self.mp, self.t), self.pp), add(apply(m, self.t), pos)), 1.0 / dt)
        self.v = add(self.v, mul(sub(carrier, self.d), p["effect"]))
        self.d, self.mp, self.pp = carrier, m, pos
        rest, l = length(h), length(self.t)
        u = mul(self.t, 1.0 / l) if l > 0 else (mul(h, 1.0 / rest) if rest > 0 else h)
        w = apply(mi, self.v)
        if rest > l:
            limit, k = rest * p["min_stretch"], f * p["shrinkable"]
            beyond = l <= limit
        else:
            limit, k = rest * p["max_stretch"], f * p["elasticity"]
            beyond = l >= limit
        if beyond:
            self.t = mul(u, limit)
            force = mul(u, (rest - limit) * k)
        else:
            force = mul(u, (rest - l) * k)
        w = add(w, force)
        hard = min(max(p["hardness"], 0.0), 0.99)
        damp = (1.0 - p["attenuation"]) ** dt
        w = sub(w, mul(sub(self.t, h), damp * hard * f / dt))
        self.v = mul(apply(m, w), damp)
        self.t = add(self.t, apply(mi, mul(self.v, dt)))
        l2 = length(self.t)
        if l2 < rest * p["min_stretch"] and l2 > 0:
            self.t = mul(self.t, rest * p["min_stretch"] / l2)
        if l2 > rest * p["max_stretch"]:
            self.t = mul(self.t, rest * p["max_stretch"] / l2)
        if self.countdown:
            self.countdown -= 1
        if obstacle is not None:
            self.collide(m, mi, pos, dt, obstacle)
        tl = length(self.t)
        if p["limited_angle"] > 0 and tl > 0:
            hh = unit(h)
            t = mul(self.t, 1.0 / tl)
            theta = (180.0 - p["limited_angle"]) * math.pi / 180.0
            along = dot(hh, t)
            if math.cos(theta) > along:
                w = unit(sub(t, mul(hh, along)))
                self.t = mul(add(mul(w, math.sin(theta)), mul(hh, math.cos(theta))), tl)

    def collide(self, m, mi, pos, dt, obstacle):
        centre, radius = obstacle
        p = self.p
        excluded = ((self.word & 0x3FFFFF) << 22) & (1 << 22)
        if excluded:
            return
        offset = apply(m, self.g)
        q = add(add(apply(m, self.t), offset), pos)
        d = sub(q, centre)
        reach = radius + p["collision_radius"]
        if reach * reach < dot(d, d):
            return
        n = unit(d) if length(d) > 1e-7 else [0.0, 0.0, 1.0]
        contact = add(centre, mul(n, radius))
        outside = add(contact, mul(n, p["collision_radius"]))
        pushed = apply(mi, sub(sub(outside, pos), offset))
        pl, tl = length(pushed), length(self.t)
        if pl > 0:
            pushed = mul(pushed, tl / pl)
        delta = sub(pushed, self.t)
        self.t = pushed
        into = max(0.0, -dot(self.v, n))
        fr = p["frictional_resistance"] ** (60.0 * dt)
        self.v = mul(add(self.v, mul(n, into)), fr)
        self.v = add(self.v, apply(m, mul(delta, p["effect"] / dt * fr)))
        self.countdown = 4


def still(k):
    return [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0.0, 0.0, 0.0]


def swinging(k):
    return rot_x(0.3 * math.sin(0.1 * k)), [0.05 * k, 0.0, 0.0]


def jerked(k):
    return [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0.0, 0.0, -0.5 * k]


def away(k):
    # Turned a quarter about y and far from the origin.
    return rot_y(math.pi / 2), [5.0, 2.0, -1.0]


# A sphere across the path of a tip that relaxes from (0.6, 0, 0.8) to the
# handle (0, 0, 1); for the frame away from the origin the same place seen
# from the scene, the bone's local position G = (0.5, 0, 0) included.
IN_PATH = [0.3, 0.0, 0.954]
AWAY_G = [0.5, 0.0, 0.0]
AWAY_PATH = add(apply(away(0)[0], add(IN_PATH, AWAY_G)), away(0)[1])


def tumbling(k):
    return mat_mul(rot_y(0.2 * k), rot_x(0.5)), [1.0, 2.0, 3.0]


CASES = [
    # name, params, handle, G, mask, dt, start tip, obstacle, frames, steps
    ("default", DEFAULT, [0, 0, 1], [0, 0, 0], 0, 1 / 60, None, None, swinging, 40),
    ("still_relaxes", DEFAULT, [0, 0, 1], [0, 0, 0], 0, 1 / 60, [0.6, 0.0, 0.8], None, still, 40),
    ("stretched", DEFAULT, [0, 0, 1], [0, 0, 0], 0, 1 / 60, None, None, jerked, 12),
    ("compressed", DEFAULT, [0, 0, 2], [0, 0, 0], 0, 1 / 60, [0.0, 0.0, 0.5], None, still, 12),
    ("angle_180", dict(DEFAULT, limited_angle=180.0), [0, 0, 1], [0, 0, 0], 0, 1 / 60, [0.8, 0.0, 0.6], None,
     swinging, 20),
    ("angle_0", dict(DEFAULT, limited_angle=0.0), [0, 0, 1], [0, 0, 0], 0, 1 / 60, [-0.6, 0.0, -0.8], None, still,
     20),
    ("thin_cloth", THIN_CLOTH, [0, 0, 1], [0, 0, 0], 0, 1 / 60, None, None, swinging, 40),
    ("long_frames", DEFAULT, [0, 1, 1], [0, 0, 0], 0, 0.05, None, None, tumbling, 30),
    ("mask_3_passes", dict(DEFAULT, collision_radius=0.05), [0, 0, 1], [0, 0, 0], 3, 1 / 60, [0.6, 0.0, 0.8],
     (IN_PATH, 0.1), still, 40),
    ("mask_0_collides", dict(DEFAULT, collision_radius=0.05), [0, 0, 1], [0, 0, 0], 0, 1 / 60, [0.6, 0.0, 0.8],
     (IN_PATH, 0.1), still, 40),
    ("offset_frame_collides", dict(DEFAULT, collision_radius=0.05), [0, 0, 1], AWAY_G, 0, 1 / 60,
     [0.6, 0.0, 0.8], (AWAY_PATH, 0.1), away, 40),
]


def main():
    for name, params, handle, g, mask, dt, start, obstacle, frames, steps in CASES:
        print("case", name)
        print("set handle", *handle)
        print("set local", *g)
        print("set params", *[params[k] for k in ORDER])
        print("set mask", mask)
        print("set dt", repr(dt))
        if start is not None:
            print("set start", *start)
        if obstacle is not None:
            print("set obstacle", *obstacle[0], obstacle[1])
        bone = Bone(handle, g, params, mask)
        for k in range(steps):
            m, pos = frames(k)
            if k == 0 and start is not None:
                bone.t, bone.v, bone.d = list(start), [0.0] * 3, [0.0] * 3
                bone.mp, bone.pp, bone.countdown, bone.init = m, pos, 0, True
            print("frame", *[repr(x) for row in m for x in row], *[repr(x) for x in pos])
            bone.step(m, pos, dt, obstacle)
            print("state", *[repr(x) for x in bone.t], *[repr(x) for x in bone.v], bone.countdown)
        print("end")


main()
