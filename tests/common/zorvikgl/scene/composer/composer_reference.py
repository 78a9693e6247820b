"""An independent reference of the composer's parameter texts and keyframe
tracks, written with numpy from their descriptions: the text forms of each
type code, binary transfers by size, pose texts, the easing curve, the
interval search, and the evaluation of matrix, rotation, vector, scalar,
integer, vector-of-n, command and pose tracks, baked and unbaked.

  composer_reference.py texts          text, binary and pose cases
  composer_reference.py ease           the easing curve
  composer_reference.py tracks COUNT   random tracks and their values
  composer_reference.py commands COUNT command tracks played and jumped
  composer_reference.py poses COUNT    pose tracks and their blends

Texts are printed as hexadecimal UTF-8 ("-" for an empty text), reals as
float.hex() (exact), integers in decimal. Random cases come from a fixed
seed.

Lines of "texts":
  set TYPE TEXT OK VALUES...        SetParameterText; VALUES when OK is 1
  get TYPE TEXT VALUES...           GetParameterText of VALUES
  bin TYPE SIZE TEXT|- RESULT       GetBinaryParameter of a parameter
                                    holding TEXT (commands) into SIZE bytes
  binset TYPE SIZE TEXTUNITS RESULT SetBinaryParameter of SIZE bytes whose
                                    units are given (hexadecimal, "z" = 0)
  pose TEXT NAME TIME NEXT NTIME BLEND   ParsePoseText with the poses
                                    "walk", "run" and "idle" known
  posefmt NAME TIME NEXT NTIME BLEND TEXT  FormatPoseText
Lines of "ease":   ease OUT IN X S
Lines of "tracks": track CLASS KIND COUNT, then COUNT lines
  key FRAME FLAGS IN OUT VALUES...,  then eval FRAME VALUES... lines, end.
Lines of "commands": ctrack KIND COUNT DEFAULT, COUNT lines ckey FRAME TEXT,
  then ceval FRAME MODE TEXT|null in the order they run, end.
Lines of "poses": ptrack COUNT, COUNT lines pkey FRAME IN OUT NAME TIME, then
  peval FRAME NAME NEXT TIME NTIME BLEND lines, end.
"""
import math
import random
import struct
import sys

import numpy as np

# ---- text forms


def hx(text):
    return text.encode("utf-8").hex() if text else "-"


def hexes(values):
    return " ".join(float(v).hex() for v in values)


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


SPACE = set(chr(c) for c in range(0x21)) | {"\u00a0", "\ufeff"}


def read_number(text, at):
    """A number at text[at:] after optional space and an optional sign
    (itself followed by optional space); (value, next index) or None."""
    i = at
    while i < len(text) and text[i] in SPACE:
        i += 1
    negative = False
    if i < len(text) and text[i] in "+-":
        negative = text[i] == "-"
        i += 1
        while i < len(text) and text[i] in SPACE:
            i += 1
    start = i
    while i < len(text) and text[i].isdigit():
        i += 1
    if i == start:
        return None
    if i < len(text) and text[i] == ".":
        i += 1
        while i < len(text) and text[i].isdigit():
            i += 1
    if i < len(text) and text[i] in "eE":
        j = i + 1
        if j < len(text) and text[j] in "+-":
            j += 1
        if j < len(text) and text[j].isdigit():
            while j < len(text) and text[j].isdigit():
                j += 1
            i = j
    value = float(text[start:i])
    return (-value if negative else value), i


def read_numbers(text, count):
    values, at = [], 0
    for _ in range(count):
        number = read_number(text, at)
        if number is None:
            return None
        values.append(number[0])
        at = number[1]
    return values


VECTOR_X = {13: 16, 14: 4, 15: 2}


def set_text(kind, text):
    """(accepted, values) of SetParameterText."""
    if kind in (0, 4):
        values = read_numbers(text, 9)
    elif kind in (1, 2, 3, 5):
        values = read_numbers(text, 3)
    elif kind == 6:
        values = read_numbers(text, 1)
    elif kind == 7:
        stripped = "".join(c for c in text if c > " ")
        body = stripped[1:] if stripped[:1] in "+-" else stripped
        if not body or not body.isdigit():
            return False, None
        value = int(stripped)
        values = [value] if -2 ** 31 <= value < 2 ** 31 else None
    elif kind == 8:
        values = [1] if text == "true" else [0] if text == "false" else None
    elif kind in (9, 10, 11, 12):
        return True, []
    elif kind in VECTOR_X:
        values = read_numbers(text, VECTOR_X[kind])
    else:
        values = None
    return values is not None, values


def get_text(kind, values):
    if kind in (0, 4, 1, 2, 3, 5):
        return " ".join("%f" % v for v in values)
    if kind == 7:
        return "%d" % values[0]
    if kind == 8:
        return "true" if values[0] else "false"
    return ""


SIZES = {0: 72, 4: 72, 1: 24, 2: 24, 3: 24, 5: 24, 6: 8, 7: 4, 8: 1, 11: 32}


def binary_get(kind, size, text):
    if kind in (9, 10):
        if size < 2:
            return 0
        return 2 * (min(len(text), size // 2 - 1) + 1)
    return SIZES.get(kind, -1) if SIZES.get(kind) == size else 0


def binary_set(kind, size, units):
    if kind in (9, 10):
        for i, unit in enumerate(units[: size // 2]):
            if unit == 0:
                return 2 * (i + 1)
        return 0
    return size if SIZES.get(kind) == size else 0


POSES = {"walk", "run", "idle"}


def parse_pose(text):
    """[name, time, next name, next time, blend] of ParsePoseText; names
    that no pose has are None."""
    out = [None, 0.0, None, 0.0, 0.0]
    if not text:
        return out
    comma = text.find(",")
    name = text if comma < 0 else text[:comma]
    out[0] = name if name in POSES else None
    if comma < 0:
        return out
    number = read_number(text, comma + 1)
    if number is None:
        return out
    out[1], at = number
    if at >= len(text) or text[at] != ",":
        return out
    comma = text.find(",", at + 1)
    name = text[at + 1:] if comma < 0 else text[at + 1:comma]
    out[2] = name if name in POSES else None
    if comma < 0:
        return out
    number = read_number(text, comma + 1)
    if number is None:
        return out
    out[3], at = number
    if at >= len(text) or text[at] != ",":
        return out
    number = read_number(text, at + 1)
    if number is not None:
        out[4] = number[0]
    return out


def format_pose(name, time, next_name, next_time, blend):
    if name is None:
        return ""
    if next_name is not None:
        return "%s,%.3f,%s,%.3f,%.3f" % (name, time, next_name, next_time, blend)
    return name if time == 0.0 else "%s,%.3f" % (name, time)


def texts(rng):
    cases = [
        (0, "1 2 3 4 5 6 7 8 9"), (0, "1 2 3 4 5 6 7 8"), (0, " -1.5 +2 3e1 4 5 6 7 8 9 tail"),
        (0, "1 2 3 4 x 6 7 8 9"), (4, "0 -1 0 1 0 0 0 0 1"), (0, ""), (0, "- 4 2 1 0 0 0 0 0 0"),
        (1, "1.25 -2.5 3"), (2, "1 2"), (3, "0.5 0.5 0.5 0.5"), (5, "255 128 0"), (5, "255,128,0"),
        (6, "2.5"), (6, "abc"), (6, "3 4"), (6, "-0.125e2"), (6, ""),
        (7, "-42"), (7, "4.2"), (7, ""), (7, "+17"), (7, "99999999999"), (7, "2147483647"), (7, "-2147483648"),
        (7, "12a"), (8, "true"), (8, "false"), (8, "TRUE"), (8, "True"), (8, " true"), (8, ""),
        (9, "axis_y"), (10, "play 3"), (10, ""), (11, "walk,1.5"), (12, "anything"),
        (13, " ".join(str(i) for i in range(16))), (13, " ".join(str(i) for i in range(15))),
        (14, "1 2 3 4"), (14, "1 2 3"), (15, "-1 0.5"), (15, "7"), (-1, "1"), (16, "1"),
    ]
    for _ in range(30):
        kind = rng.choice([0, 1, 3, 4, 5, 6, 14, 15])
        count = {0: 9, 4: 9, 6: 1, 14: 4, 15: 2}.get(kind, 3)
        values = [round(rng.uniform(-1000, 1000), rng.randrange(0, 7)) for _ in range(count)]
        sep = rng.choice([" ", "  ", "\t", " \n "])
        cases.append((kind, sep.join(repr(v) for v in values)))
    for kind, text in cases:
        ok, values = set_text(kind, text)
        print("set", kind, hx(text), int(ok), *([hexes(values)] if ok and values else []))
    for _ in range(40):
        kind = rng.choice([0, 1, 2, 3, 4, 5, 7, 8])
        if kind in (0, 4):
            values = [rng.uniform(-500, 500) for _ in range(9)]
        elif kind == 7:
            values = [rng.randrange(-2 ** 31, 2 ** 31)]
        elif kind == 8:
            values = [rng.randrange(2)]
        else:
            values = [rng.uniform(-1e6, 1e6) for _ in range(3)]
        print("get", kind, hx(get_text(kind, values)), hexes(values) if kind not in (7, 8) else values[0])
    print("get", -1, "-")
    for kind in (0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1):
        for size in (0, 1, 2, 3, 4, 6, 8, 16, 24, 32, 72, 128):
            print("bin", kind, size, hx("abc"), binary_get(kind, size, "abc"))
    for units in ([0x61, 0x62, 0x63, 0], [0x61, 0], [0x61, 0x62, 0x63], [0]):
        for size in (0, 1, 2, 3, 4, 5, 8, 9):
            text = " ".join("z" if u == 0 else "%x" % u for u in units)
            print("binset", 10, size, text.replace(" ", ","), binary_set(10, size, units))
    pose_texts = ["walk", "walk,1.500", "walk,1.5,run,0.25,0.75", "walk,2", "walk,0,run,2.5,0.5", "",
                  "nothing", "walk,", "walk,x", "walk,1.5,", "walk,1.5,run", "walk,1.5,run,", "walk,1.5,run,3",
                  "walk,1.5,run,3,", "walk,1.5 ,run,3,4", "walk,-2.25,idle,1e1,0.5tail", "run,3,nothing,4,0.5",
                  " walk,1"]
    for text in pose_texts:
        name, time, next_name, next_time, blend = parse_pose(text)
        print("pose", hx(text), hx(name or ""), time.hex(), hx(next_name or ""), next_time.hex(), blend.hex())
    formats = [("walk", 0.0, None, 0.0, 0.0), ("walk", 1.5, None, 0.0, 0.0), ("walk", 0.0, "run", 0.0, 0.5),
               ("walk", 1.25, "run", 2.0, 0.125), (None, 1.0, "run", 1.0, 1.0), ("walk", 2.0, None, 3.0, 0.5),
               ("run", 1e-9, None, 0.0, 0.0), ("idle", -2.5, "walk", 0.0, 1.0)]
    for name, time, next_name, next_time, blend in formats:
        print("posefmt", hx(name or ""), float(time).hex(), hx(next_name or ""), float(next_time).hex(),
              float(blend).hex(), hx(format_pose(name, time, next_name, next_time, blend)))


# ---- easing and search


def ease(x, speed_out, speed_in):
    u = 1.0 - x
    return 3.0 * x * u * u * (speed_out / 3.0) + 3.0 * x * x * u * (1.0 - speed_in / 3.0) + x * x * x


def search(keys, frame):
    lo, hi = 0, len(keys) - 1
    while lo <= hi:
        mid = (lo + hi) // 2
        if frame < keys[mid]["frame"]:
            hi = mid - 1
        elif frame > keys[mid]["frame"]:
            lo = mid + 1
        else:
            return mid
    return lo


def factor(keys, frame):
    """(index, s) of the interval of a whole frame."""
    p = search(keys, frame)
    if p >= len(keys):
        return max(len(keys) - 1, 0), 0.0
    if p == 0 or keys[p]["frame"] == frame:
        return p, 0.0
    a, b = keys[p - 1], keys[p]
    if b["frame"] <= a["frame"]:
        return p - 1, 1.0
    return p - 1, ease((frame - a["frame"]) / (b["frame"] - a["frame"]), a["out"], b["in"])


def clamp_frame(keys, x):
    if math.isnan(x):
        return float(keys[0]["frame"]) if keys else 0.0
    return min(max(x, -2.0 ** 31), 2.0 ** 31 - 1)


def nearest(keys, x):
    return int(round(clamp_frame(keys, x)))


def floor_frame(keys, x):
    return int(math.floor(clamp_frame(keys, x)))


# ---- math of the tracks


def blend(a, b, s):
    return [(1.0 - s) * x + s * y for x, y in zip(a, b)]


def bezier(p0, p1, p2, p3, s):
    u = 1.0 - s
    w = (u * u * u, 3.0 * s * u * u, 3.0 * s * s * u, s * s * s)
    return [p0[i] * w[0] + p1[i] * w[1] + p2[i] * w[2] + p3[i] * w[3] for i in range(3)]


def normalized(q):
    length = math.sqrt(sum(c * c for c in q))
    return [c / length for c in q] if length >= 1e-10 else list(q)


def slerp(a, b, t):
    d = sum(x * y for x, y in zip(a, b))
    if d * d >= 0.9999999999:
        return list(a)
    theta = math.acos(abs(d))
    wa = (-1.0 if d < 0 else 1.0) * math.sin((1.0 - t) * theta) / math.sin(theta)
    wb = math.sin(t * theta) / math.sin(theta)
    return normalized([wa * x + wb * y for x, y in zip(a, b)])


def matrix_of(q):
    a, b, c, d = q
    return [a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c),
            2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b),
            2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d]


def natural_spline(xs, ys):
    """Segments (a3, a2, a1, y, x) of the natural cubic spline; one segment
    for one or two knots."""
    n = len(xs)
    if n == 1:
        return [(0.0, 0.0, 0.0, ys[0], xs[0])]
    if n == 2:
        return [(0.0, 0.0, (ys[1] - ys[0]) / (xs[1] - xs[0]), ys[0], xs[0])]
    h = [xs[i + 1] - xs[i] for i in range(n - 1)]
    system = np.zeros((n, n))
    rhs = np.zeros(n)
    system[0, 0] = system[n - 1, n - 1] = 1.0
    for i in range(1, n - 1):
        system[i, i - 1] = h[i - 1]
        system[i, i] = 2.0 * (h[i - 1] + h[i])
        system[i, i + 1] = h[i]
        rhs[i] = 6.0 * ((ys[i + 1] - ys[i]) / h[i] - (ys[i] - ys[i - 1]) / h[i - 1])
    m = np.linalg.solve(system, rhs)
    out = []
    for j in range(n - 1):
        a1 = (ys[j + 1] - ys[j]) / h[j] - h[j] * (2.0 * m[j] + m[j + 1]) / 6.0
        out.append(((m[j + 1] - m[j]) / (6.0 * h[j]), m[j] / 2.0, a1, ys[j], xs[j]))
    out.append((0.0, 0.0, 0.0, ys[-1], xs[-1]))
    return out


def segment_at(spline, position, j):
    a3, a2, a1, y, x = spline[min(j, len(spline) - 1)]
    t = position - x
    return ((a3 * t + a2) * t + a1) * t + y


# ---- baking


def spline_runs(keys, values):
    """{interval: (run splines, first interval)} for sorted keys, as baking
    meets the intervals (runs of up to five knots only)."""
    runs, covered, current = {}, -1, None
    n = len(keys)
    for i in range(1, n):
        if current is None or i > covered:
            start = i
            while start + 1 < n and keys[start - 1]["frame"] == keys[start]["frame"] == keys[start + 1]["frame"]:
                start += 1
            knots = [start - 1]
            for k in range(start, n):
                if keys[k]["frame"] == keys[k - 1]["frame"]:
                    break
                knots.append(k)
                if keys[k]["flags"] & 1:
                    break
            xs = [float(keys[k]["frame"]) for k in knots]
            width = len(values[0])
            current = ([natural_spline(xs, [values[k][c] for k in knots]) for c in range(width)], start)
            covered = start + len(knots) - 2
        runs[i] = current
    return runs


def interval_value(kind, cls, keys, values, runs, i, s):
    if cls == "rotation":
        return slerp(values[i - 1], values[i], s)
    if cls == "vector" and kind == "bezier":
        d = 3 * (i - 1)
        return bezier(values[d], values[d + 1], values[d + 2], values[d + 3], s)
    if kind == "spline":
        splines, start = runs[i]
        a, b = keys[i - 1]["frame"], keys[i]["frame"]
        position = a + s * (b - a)
        return [segment_at(spline, position, max(i - start, 0)) for spline in splines]
    return blend(values[i - 1], values[i], s)


def bake(kind, cls, keys, values):
    first, last = keys[0]["frame"], keys[-1]["frame"]
    table = [None] * (last - first + 1)
    runs = spline_runs(keys, values) if kind == "spline" else {}
    p = 0
    for i in range(1, len(keys)):
        a, b = keys[i - 1], keys[i]
        while first + p <= b["frame"]:
            f = first + p
            s = ease((f - a["frame"]) / (b["frame"] - a["frame"]), a["out"], b["in"]) if a["frame"] < b["frame"] else 1.0
            table[p] = interval_value(kind, cls, keys, values, runs, i, s)
            p += 1
    return first, table


def baked_blend(keys, first, table, x, normalise):
    xc = clamp_frame(keys, x)
    f = math.floor(xc)
    t = xc - f
    i = min(max(int(f) - first, 0), len(table) - 1)
    j = min(max(int(f) + 1 - first, 0), len(table) - 1)
    out = blend(table[i], table[j], t)
    return normalized(out) if normalise else out


def evaluate(cls, kind, keys, values, default, x):
    if cls == "matrix":
        f = nearest(keys, x)
        if len(keys) >= 2:
            first, table = bake(kind, cls, keys, values)
            return table[min(max(f - first, 0), len(table) - 1)]
        k, s = factor(keys, f)
        return values[k] if k < len(values) else default
    if cls == "matrix-unbaked":
        k, s = factor(keys, nearest(keys, x))
        if k + 1 < len(values) and s != 0.0:
            return blend(values[k], values[k + 1], s)
        return values[k] if k < len(values) else default
    if cls == "rotation":
        if len(keys) < 2:
            return matrix_of(values[0] if values else default)
        first, table = bake(kind, cls, keys, values)
        return matrix_of(baked_blend(keys, first, table, x, True))
    if cls == "rotation-unbaked":
        k, s = factor(keys, nearest(keys, x))
        if k + 1 < len(values) and s != 0.0:
            return matrix_of(slerp(values[k], values[k + 1], s))
        return matrix_of(values[k] if k < len(values) else default)
    if cls in ("vector", "scalar"):
        if len(keys) < 2:
            return default
        first, table = bake(kind, cls, keys, values)
        return baked_blend(keys, first, table, x, False)
    if cls == "integer":
        k, _ = factor(keys, floor_frame(keys, x))
        return values[k] if k < len(values) else default
    if cls == "vectorx":
        f = int(round(f32(clamp_frame(keys, x))))
        k, s = factor(keys, f)
        if k + 1 < len(values) and s != 0.0:
            return blend(values[k], values[k + 1], s)
        return values[k] if k < len(values) else default
    raise ValueError(cls)


def random_unit_quaternion(rng, near=None):
    if near is None:
        q = [rng.uniform(-1, 1) for _ in range(4)]
    else:
        q = [c + rng.uniform(-0.6, 0.6) for c in near]
    if q[0] < 0:
        q = [-c for c in q]
    return normalized(q)


def random_speed(rng):
    return f32(rng.choice([0.0, 1.0, 0.5, 2.0, 1.5, 3.0, rng.randrange(0, 32) / 8.0]))


def tracks(rng, count):
    plans = [("matrix", "linear"), ("matrix-unbaked", "linear"), ("rotation", "linear"),
             ("rotation-unbaked", "linear"), ("vector", "linear"), ("vector", "spline"), ("vector", "bezier"),
             ("scalar", "linear"), ("scalar", "spline"), ("integer", "selector"), ("vectorx", "linear")]
    for case in range(count):
        cls, kind = plans[case % len(plans)]
        n = rng.choice([0, 1, 2, 3, 4, 5, 7, 9]) if cls != "vector" or kind != "spline" else rng.choice([1, 2, 3, 5, 8])
        frames = sorted(rng.sample(range(-40, 200), n)) if n else []
        if n > 2 and rng.random() < 0.3:
            frames[1] = frames[0]  # keyframes that share a frame
        keys = [{"frame": f, "flags": 0, "in": random_speed(rng), "out": random_speed(rng)} for f in frames]
        if kind == "spline":
            for i in range(len(keys)):  # runs of at most five knots
                if i % 4 == 3 or (i > 0 and rng.random() < 0.2):
                    keys[i]["flags"] = 1
        width = {"matrix": 9, "matrix-unbaked": 9, "vector": 3, "scalar": 1, "integer": 1, "vectorx": 4}.get(cls, 4)
        if cls.startswith("rotation"):
            values, previous = [], [1.0, 0.0, 0.0, 0.0]
            for _ in keys:
                previous = random_unit_quaternion(rng, previous)
                values.append(previous)
            default = [1.0, 0.0, 0.0, 0.0]
        elif cls == "integer":
            values = [[rng.randrange(-1000, 1000)] for _ in keys]
            default = [rng.randrange(-1000, 1000)]
        else:
            points = 3 * len(keys) if kind == "bezier" else len(keys)
            values = [[rng.uniform(-50, 50) for _ in range(width)] for _ in range(points)]
            default = [rng.uniform(-50, 50) for _ in range(width)]
        if cls.startswith("matrix"):
            default = [1.0, 0, 0, 0, 1.0, 0, 0, 0, 1.0]
        print("track", cls, kind, len(keys), "default", hexes(default) if cls != "integer" else default[0])
        for i, key in enumerate(keys):
            if kind == "bezier":
                own = values[3 * i: 3 * i + 3]
                flat = [c for point in own for c in point]
            else:
                flat = values[i]
            text = hexes(flat) if cls != "integer" else str(flat[0])
            print("key", key["frame"], key["flags"], key["in"].hex(), key["out"].hex(), text)
        lo = frames[0] - 5 if frames else -5
        hi = frames[-1] + 5 if frames else 5
        probes = [rng.uniform(lo, hi) for _ in range(12)] + [float(f) for f in frames] + \
                 [f + 0.5 for f in frames] + [lo - 1e9, hi + 1e12]
        for x in probes:
            out = evaluate(cls, kind, keys, values, default, x)
            print("eval", float(x).hex(), hexes(out) if cls != "integer" else out[0])
        print("end")


def command_track(keys, texts, default, selector, probes):
    """What a command track gives at each (frame, mode) in turn, with its
    fired mark carried from one evaluation to the next."""
    last, out = -1, []
    for x, mode in probes:
        f = floor_frame(keys, x)
        k, _ = factor(keys, f)
        if selector:
            out.append(texts[k] if k < len(texts) and texts[k] else default)
            continue
        if not keys:
            k = -1
        elif k < len(keys) and f < keys[k]["frame"]:
            k -= 1
        if mode in (0, 1):
            fired = ""
            for i in range(last + 1, k + 1):
                if texts[i]:
                    if fired and not fired.endswith("\n"):
                        fired += "\n"
                    fired += texts[i]
            out.append(fired)
        else:
            out.append(texts[k] if k >= 0 and keys[k]["frame"] == f and texts[k] else None)
        last = k
    return out


def commands(rng, count):
    words = ["", "", "play", "stop", "seek 3", "a\n", "jump \"x\""]
    for case in range(count):
        selector = case % 3 == 0
        n = rng.choice([0, 1, 2, 4, 6])
        frames = sorted(rng.sample(range(-20, 60), n))
        if n > 2 and rng.random() < 0.4:
            frames[2] = frames[1]
        keys = [{"frame": f, "flags": 0, "in": 1.0, "out": 1.0} for f in frames]
        texts = [rng.choice(words) for _ in keys]
        default = rng.choice(["", "none"])
        probes = [(rng.uniform(-30, 70), rng.choice([0, 0, 0, 1, 2, 3])) for _ in range(14)]
        probes += [(float(f), 0) for f in frames] + [(70.0, 0), (-30.0, 0), (70.0, 0)]
        print("ctrack", "selector" if selector else "signal", n, hx(default))
        for key, text in zip(keys, texts):
            print("ckey", key["frame"], hx(text))
        for (x, mode), text in zip(probes, command_track(keys, texts, default, selector, probes)):
            print("ceval", float(x).hex(), mode, "null" if text is None else hx(text))
        print("end")


def pose_at(keys, values, x):
    """(pose, next pose, time, next time, blend) of a pose track; values are
    (name or None, time)."""
    k, s = factor(keys, floor_frame(keys, x))
    a = values[k] if k < len(values) else (None, 0.0)
    b = values[k + 1] if k + 1 < len(values) else (None, 0.0)
    if k + 1 < len(values) and a[0] is not None and b[0] is not None:
        if b[0] == a[0]:
            return a[0], None, a[1] + (b[1] - a[1]) * s, 0.0, 0.0
        return a[0], b[0] if s != 0.0 else None, a[1], b[1] if s != 0.0 else 0.0, s
    return a[0], b[0], a[1], b[1], s


def poses(rng, count):
    for _ in range(count):
        n = rng.choice([0, 1, 2, 3, 5])
        frames = sorted(rng.sample(range(0, 80), n))
        keys = [{"frame": f, "flags": 0, "in": random_speed(rng), "out": random_speed(rng)} for f in frames]
        values = [(rng.choice(["walk", "run", "idle", "walk", None]), rng.randrange(0, 40) / 8.0) for _ in keys]
        print("ptrack", n)
        for key, (name, time) in zip(keys, values):
            print("pkey", key["frame"], key["in"].hex(), key["out"].hex(), hx(name or ""), time.hex())
        for x in [rng.uniform(-5, 85) for _ in range(12)] + [float(f) + 0.5 for f in frames]:
            name, next_name, time, next_time, blend = pose_at(keys, values, x)
            print("peval", float(x).hex(), hx(name or ""), hx(next_name or ""), float(time).hex(),
                  float(next_time).hex(), float(blend).hex())
        print("end")


def main():
    rng = random.Random(146)
    mode = sys.argv[1] if len(sys.argv) > 1 else "texts"
    if mode == "texts":
        texts(rng)
    elif mode == "ease":
        for speed_out, speed_in in ((1.0, 1.0), (0.0, 0.0), (0.5, 2.0), (3.0, 0.0), (1.5, 1.5)):
            for step in range(0, 17):
                x = step / 16.0
                print("ease", speed_out.hex(), speed_in.hex(), x.hex(), ease(x, speed_out, speed_in).hex())
    elif mode == "tracks":
        tracks(rng, int(sys.argv[2]) if len(sys.argv) > 2 else 110)
    elif mode == "commands":
        commands(rng, int(sys.argv[2]) if len(sys.argv) > 2 else 60)
    elif mode == "poses":
        poses(rng, int(sys.argv[2]) if len(sys.argv) > 2 else 60)
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
