"""An independent reference of the shadow-map pass's view, written from its
formulas, for the table of the shadow-map view test.

  shadow_map_view_reference.py    prints one line per case:
      NAME INPUT... OUTPUT...
  INPUT: light type, direction (3), position (3), target (3), width,
  height, screen z, distance, scale divisor, near limit, far distance,
  fixed and variable gap exponents, pitch, yaw.
  OUTPUT: result; the record's light, ray, target, x axis and y axis (3
  each), the two error gaps, the screen z, scale, near and far; the
  projection screen (3) and its z scale; the z clip range (2); the camera's
  matrix (9, row by row) and position (3). A case that returns 1 prints
  only its result. Numbers as Python's float.hex() (exact).
"""
import math


def normalized(v):
    length = math.sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2])
    return [c / length for c in v] if length > 0 else list(v)


def matmul(a, b):
    return [[(a[i][0] * b[0][j] + a[i][1] * b[1][j]) + a[i][2] * b[2][j] for j in range(3)] for i in range(3)]


def apply(m, v):
    return [(m[i][0] * v[0] + m[i][1] * v[1]) + m[i][2] * v[2] for i in range(3)]


def turn_columns(m, a, b, c, s):
    for row in m:
        ma, mb = row[a], row[b]
        row[a] = ma * c - mb * s
        row[b] = mb * c + ma * s


def rotate_to_direction(m, d):
    """m × R, R the rotation that turns d onto +z: first about x (the
    direction's height), then about y (its heading)."""
    h = math.sqrt(d[0] * d[0] + d[2] * d[2])
    length = math.sqrt(d[1] * d[1] + h * h)
    if not length > 1e-10:
        return
    turn_columns(m, 1, 2, h / length, -d[1] / length)
    if h > 1e-10:
        turn_columns(m, 0, 2, d[2] / h, -d[0] / h)


def inverse(s):
    c = [[s[1][1] * s[2][2] - s[2][1] * s[1][2], s[2][1] * s[0][2] - s[2][2] * s[0][1],
          s[0][1] * s[1][2] - s[1][1] * s[0][2]],
         [s[1][2] * s[2][0] - s[2][2] * s[1][0], s[2][2] * s[0][0] - s[0][2] * s[2][0],
          s[0][2] * s[1][0] - s[1][2] * s[0][0]],
         [s[2][1] * s[1][0] - s[1][1] * s[2][0], s[0][1] * s[2][0] - s[2][1] * s[0][0],
          s[1][1] * s[0][0] - s[0][1] * s[1][0]]]
    det = c[0][0] * s[0][0] + c[1][0] * s[0][1] + c[2][0] * s[0][2]
    r = 1.0 / det
    return [[r * c[i][j] for j in range(3)] for i in range(3)]


def f32(x):
    import struct
    return struct.unpack("<f", struct.pack("<f", x))[0]


def setup(light_type, direction, position, target, size, screen_z, distance, divisor, near_limit, far, fix_exp,
          var_exp, pitch, yaw):
    if light_type not in (2, 4, 6):
        return [1]
    sx, sy = size[0] * 0.5, size[1] * 0.5
    if light_type == 2:
        d = normalized(direction)
        origin = [target[i] - d[i] * distance for i in range(3)]
        z = 0.0
        pers_screen, pers_scale = 0.0, f32(1.0 / divisor)
    else:
        origin = list(position)
        d = normalized([target[i] - origin[i] for i in range(3)] if light_type == 4 else direction)
        z = screen_z
        pers_screen, pers_scale = screen_z, 1.0
    r = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    if pitch != 0 or yaw != 0:
        p, y = math.radians(pitch), math.radians(yaw)
        ry = [[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]]
        rx = [[1, 0, 0], [0, math.cos(p), math.sin(p)], [0, -math.sin(p), math.cos(p)]]
        r = matmul(ry, rx)
    rotate_to_direction(r, d)
    ri = inverse(r)
    ray, axis_x, axis_y = apply(ri, [0, 0, 1]), apply(ri, [1, 0, 0]), apply(ri, [0, 1, 0])
    corner = [origin[i] - sx * axis_x[i] - sy * axis_y[i] for i in range(3)]
    near = min(near_limit, z * 0.25)
    reach = math.sqrt(sum((target[i] - origin[i]) ** 2 for i in range(3)))
    if near_limit > reach * 0.25:
        near = max(reach * 0.25, far * 1e-6)
    record = origin + ray + corner + axis_x + axis_y + [2.0 ** fix_exp, 2.0 ** var_exp, pers_screen, pers_scale,
                                                        f32(near), far]
    camera = [r[i][j] for i in range(3) for j in range(3)] + apply(r, origin)
    return [0] + record + [sx, sy, z, pers_scale, f32(near), far] + camera


CASES = [
    # name, type, direction, position, target, size, screen z, distance, divisor, near limit, far, gaps, pitch, yaw
    ("ambient", 1, [0, 0, 1], [0, 0, 0], [0, 0, 0], [256, 256], 512, 100, 1, 30, 1000, -10, -12, 0, 0),
    ("vector_back_100", 2, [0, 0, 2], [0, 0, 0], [0, 0, 0], [256, 128], 512, 100, 4, 30, 1000, -10, -12, 0, 0),
    ("vector_near_below", 2, [1, -2, 2], [0, 0, 0], [5, 1, -3], [64, 64], 512, 100, 2, 10, 1000, 0, 1, 0, 0),
    ("vector_far_rule", 2, [0, -1, 0], [0, 0, 0], [0, 0, 0], [64, 64], 512, 100, 1, 30, 1e8, 0, 0, 0, 0),
    ("point_towards_target", 4, [0, 0, 0], [10, 20, -30], [0, 0, 0], [512, 512], 256, 0, 1, 1, 500, -8, -8, 0, 0),
    ("point_near_limit", 4, [0, 0, 0], [0, 50, 0], [0, 0, 0], [512, 512], 256, 0, 1, 100, 500, -8, -8, 0, 0),
    ("spot_own_direction", 6, [0, -1, 1], [0, 100, -100], [0, 0, 0], [128, 256], 300, 0, 1, 5, 800, -6, -9, 0, 0),
    ("spot_pitch_yaw", 6, [0, -1, 1], [0, 100, -100], [0, 0, 0], [128, 256], 300, 0, 1, 5, 800, -6, -9, 30, -45),
    ("zero_direction", 6, [0, 0, 0], [1, 2, 3], [0, 0, 0], [32, 32], 100, 0, 1, 5, 800, 0, 0, 0, 0),
    ("shadow_bit_vector", 0x80000002, [1, 0, 0], [0, 0, 0], [0, 0, 0], [16, 16], 64, 50, 1, 5, 800, 0, 0, 10, 0),
]


def main():
    for case in CASES:
        name, light_type = case[0], case[1]
        inputs = [light_type & 255] + case[2] + case[3] + case[4] + case[5] + list(case[6:])
        outputs = setup(light_type & 255, *case[2:])
        words = [name, str(case[1])] + [float(v).hex() for v in inputs[1:]] + [float(v).hex() for v in outputs]
        print(" ".join(words))


if __name__ == "__main__":
    main()
