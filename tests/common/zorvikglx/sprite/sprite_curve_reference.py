#!/usr/bin/env python3
"""An independent reference for the sprite actions' Bezier curves, by de
Casteljau's construction (repeated linear interpolation), not by the
cubic's weights.

Prints one line per case, values as hexadecimal floats:

  V dims count p0 p1 ... t : value...
      a curve of `count` points of `dims` components at global time t
  A group duration type count p0 p1 ... elapsed... : value...
      a ZGLSpriteAction driving one group ("move", "center", "zoom",
      "angle", "transparency", "filter") by set flags from a zero block,
      advanced frame by frame: the parameter's value(s) after each frame

A path of n = (count - 1) / 3 segments gives segment i the points 3i to
3i + 3 and the time range [i / n, (i + 1) / n]; a time on a boundary
belongs to the lower segment, times outside 0..1 extrapolate the first or
last segment.
"""
import struct


def f32(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def lerp(a, b, u):
    return [x + (y - x) * u for x, y in zip(a, b)]


def de_casteljau(points, u):
    level = points
    while len(level) > 1:
        level = [lerp(level[k], level[k + 1], u) for k in range(len(level) - 1)]
    return level[0]


def curve_value(points, dims, t):
    if len(points) < 4:
        return [0.0] * dims
    n = (len(points) - 1) // 3
    i = n - 1
    for k in range(n):
        if t <= (k + 1) / n:
            i = k
            break
    u = (t - i / n) * n
    return de_casteljau(points[3 * i:3 * i + 4], u)


def action_times(kind, duration, steps):
    """The normalised times an action applies after each step."""
    time = 0
    out = []
    for elapsed in steps:
        time += elapsed
        if kind == 0:
            if time >= duration:
                out.append(1.0)
                break
            out.append(time / duration)
        elif kind == 1:
            time %= duration
            out.append(time / duration)
        else:
            time %= 2 * duration
            out.append((time if time <= duration else 2 * duration - time) / duration)
    return out


GROUPS = {'move': 3, 'center': 2, 'zoom': 2, 'angle': 1, 'transparency': 1, 'filter': 1}


def apply_group(group, value):
    if group in ('move', 'center', 'zoom'):
        return [f32(v) for v in value]
    if group in ('transparency', 'filter'):
        return [float(round(value[0]))]
    return value


def hexes(values):
    return ' '.join(float(v).hex() for v in values)


CURVES = [
    (1, [[0], [0], [1], [1]]),
    (1, [[0], [0], [1], [1], [3], [-2], [5]]),
    (1, [[10], [-4], [7.5], [2], [0.25], [9], [-3], [1], [1], [2]]),
    (2, [[0, 0], [10, 20], [30, 5], [40, 40]]),
    (2, [[1, -1], [2, 5], [-3, 4], [6, 6], [8, 0], [9, 1], [12, 12]]),
    (3, [[0, 0, 0], [1, 2, 3], [4, 5, 6], [7, 8, 9]]),
    (3, [[5, 0, -5], [4, 1, -3], [0.5, 2, 2], [1, 1, 1], [3, -4, 0], [6, 6, 6], [2, 2, 2]]),
    (1, [[1], [2], [3]]),
]
TIMES = [-0.25, 0.0, 0.1, 1 / 3, 0.5, 2 / 3, 0.75, 0.9999, 1.0, 1.3]

ACTIONS = [
    ('move', 1000, 0, [[100, 50, 7], [140, 20, 7], [160, 80, 7], [200, 100, 7]], [0, 400, 400, 400]),
    ('center', 300, 1, [[0, 0], [8, 4], [16, 12], [32, 32]], [100, 100, 150, 250, 300]),
    ('zoom', 500, 2, [[1, 1], [1.5, 1.2], [2.5, 0.7], [3, 0.5]], [250, 500, 250, 750]),
    ('angle', 800, 0, [[0], [90], [180], [360], [300], [200], [100]], [200, 200, 200, 200, 200]),
    ('transparency', 1000, 0, [[0], [85.3], [170.6], [256]], [0, 250, 250, 250, 250]),
    ('filter', 100, 1, [[0], [256], [-10], [64]], [33, 33, 33, 1]),
]


def main():
    for dims, points in CURVES:
        flat = [c for p in points for c in p]
        for t in TIMES:
            print('V', dims, len(points), hexes(flat), t.hex(), ':', hexes(curve_value(points, dims, t)))
    for group, duration, kind, points, steps in ACTIONS:
        dims = GROUPS[group]
        flat = [c for p in points for c in p]
        values = []
        for t in action_times(kind, duration, steps):
            values += apply_group(group, curve_value(points, dims, t))
        print('A', group, duration, kind, len(points), hexes(flat), ' '.join(str(s) for s in steps), ':',
              hexes(values))


if __name__ == '__main__':
    main()
