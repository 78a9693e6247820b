"""An independent reference of the scene sound item's channel volumes,
written with numpy from the formulas: the source relative to the listener
(r = V p - e), the cone with its soft edge, the power-law attenuation, the
two ears with their threshold, and the distance cut-off with its fade.

  sound_reference.py [COUNT]   named cases, then COUNT random ones:
      case NAME
      item FLAGS VOLUME CUTOFF FADE ATTENUATION REFERENCE D(3) CONECOS FADEWIDTH OUTSIDE
      listener V(9) E(3) L(3) R(3) T
      place M(9) P(3)
      volumes LEFT RIGHT
      end
Reals are printed as float.hex() (exact), flags in decimal. Random cases
come from a fixed seed.
"""
import math
import random
import sys

import numpy as np

from scene_reference import hexes, random_rotation


def unit(v):
    length = np.linalg.norm(v)
    return v / length if length > 0 else v


def volumes(item, listener, place):
    flags, volume, cutoff, fade, attenuation, reference, cone_dir, cone_cos, fade_width, outside = item
    view, eye, left_ear, right_ear, threshold = listener
    matrix, position = place
    r = view @ position - eye
    f = np.linalg.norm(r)
    if f > 0:
        r = r / f
    x = volume
    if flags & 0x2:
        out = [np.float32(min(x, 1.0))] * 2
    else:
        if flags & 0x1:
            d = unit((view @ matrix) @ cone_dir)
            c = -float(r @ d)
            if c < cone_cos:
                if c < cone_cos + fade_width:
                    x = outside
                else:
                    x = x - (c - cone_cos) / fade_width * (1 - outside) * x
        if attenuation > 0 and f > 1e-8:
            x = x * (reference / f) ** attenuation
        scale = x / (1 - threshold) if threshold < 1 else 0.0
        out = [np.float32(min((max(float(r @ unit(ear)), threshold) - threshold) * scale, 1.0))
               for ear in (left_ear, right_ear)]
    if flags & 0x4 and f > cutoff:
        beyond = f - cutoff
        factor = 1 - beyond / fade if fade > beyond else 0.0
        out = [np.float32(float(v) * factor) for v in out]
    return [float(v) if v > 0 else 0.0 for v in out]


def default_item(flags=0, volume=1.0):
    return [flags, volume, 30.0, 10.0, 1.0, 1.0, np.array([0.0, 0.0, 1.0]), 0.0, -1.0, 0.1]


def default_listener():
    return [np.eye(3), np.zeros(3), np.array([-1.0, 0.0, 1.0]), np.array([1.0, 0.0, 1.0]), -1.0]


def at(position):
    return [np.eye(3), np.array(position, dtype=float)]


def random_vector(rng, scale):
    return np.array([rng.uniform(-scale, scale) for _ in range(3)])


def named_cases():
    left = np.array([-1.0, 0.0, 1.0]) / math.sqrt(2.0)
    ahead = np.array([0.0, 0.0, 1.0])
    yield "at the listener", default_item(volume=0.8), default_listener(), at([0, 0, 0])
    yield "left ear at distance 1", default_item(volume=0.7), default_listener(), at(left)
    yield "left ear loud", default_item(volume=1.6), default_listener(), at(left)
    yield "cut-off plus fade", default_item(flags=0x4, volume=0.9), default_listener(), at(ahead * 40)
    yield "beyond cut-off plus fade", default_item(flags=0x4, volume=0.9), default_listener(), at(ahead * 55)
    yield "cut-off plus half fade", default_item(flags=0x4, volume=0.9), default_listener(), at(ahead * 35)
    yield "half fade without cut-off", default_item(flags=0x0, volume=0.9), default_listener(), at(ahead * 35)
    yield "plain with cut-off", default_item(flags=0x7, volume=0.9), default_listener(), at(ahead * 35)
    yield "plain near", default_item(flags=0x3, volume=1.4), default_listener(), at(ahead * 2)
    cone = default_item(flags=0x1, volume=1.0)
    cone[6] = np.array([0.0, 0.0, -1.0])
    cone[7], cone[8], cone[9] = math.cos(math.radians(30)), math.cos(math.radians(50)) - math.cos(math.radians(30)), 0.2
    yield "inside the cone", cone, default_listener(), at(ahead * 2)
    yield "in the cone's edge", cone, default_listener(), at(np.array([math.sin(math.radians(40)), 0, math.cos(math.radians(40))]) * 2)
    yield "outside the cone", cone, default_listener(), at(np.array([1.0, 0, 0.2]) * 2)
    narrow = default_listener()
    narrow[4] = 0.5
    yield "threshold 0.5", default_item(volume=1.0), narrow, at(left * 3)
    closed = default_listener()
    closed[4] = 1.0
    yield "threshold 1", default_item(volume=1.0), closed, at(left * 3)


def random_case(rng):
    item = default_item(flags=rng.choice([0, 1, 4, 5]), volume=rng.uniform(0.0, 2.0))
    item[2], item[3] = rng.uniform(5, 30), rng.uniform(1, 20)
    item[4], item[5] = rng.choice([0.0, 0.5, 1.0, 2.0]), rng.uniform(0.5, 3.0)
    item[6] = random_vector(rng, 1.0)
    cone = rng.uniform(10, 80)
    blur = rng.uniform(5, 60)
    item[7] = math.cos(math.radians(cone))
    item[8] = math.cos(math.radians(cone + blur)) - item[7]
    item[9] = rng.uniform(0, 0.5)
    listener = [random_rotation(rng), random_vector(rng, 10), random_vector(rng, 1), random_vector(rng, 1),
                rng.uniform(-1.0, 0.5)]
    return "random", item, listener, [random_rotation(rng), random_vector(rng, 40)]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    rng = random.Random(110)
    cases = list(named_cases()) + [random_case(rng) for _ in range(count)]
    for name, item, listener, place in cases:
        print("case", name)
        print("item", item[0], hexes(item[1:6]), hexes(item[6]), hexes(item[7:10]))
        print("listener", hexes(listener[0].flatten()), hexes(listener[1]), hexes(listener[2]), hexes(listener[3]),
              hexes([listener[4]]))
        print("place", hexes(place[0].flatten()), hexes(place[1]))
        print("volumes", hexes(volumes(item, listener, place)))
        print("end")


if __name__ == "__main__":
    main()
