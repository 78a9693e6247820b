#!/usr/bin/env python3
"""Reference meshes of the beam renderer, written from the description of
its drawing: for every bullet of a case, the strip of m = min(end index,
trail count + 1) trail points with the width and opacity of the profile at
each, and the vertex and index counts of the band or tube built from it.

The bullets and settings of each case are fixed here and in the test that
runs this script (s3d_bullet_render_controller_test.cpp). Prints for every
case one line "case NAME", then per mesh "mesh VERTICES INDICES" and per
strip point "p WIDTH OPACITY" (the width scaled by the bullet's thickness,
the opacity before any clamping by the shaper).
"""

# (trail count, thickness, opacity) of the bullets every case draws; a
# bullet without a trail point draws nothing.
BULLETS = [(3, 1.0, 128), (12, 2.0, 255), (0, 1.0, 255), (1, 0.5, 40)]

DEFAULTS = {
    "shape": "band", "levels": 4, "h_division": 16, "cap_division": 4, "top_cap": True, "tail_cap": True,
    "top_alpha": 1.0, "tail_alpha": 0.0, "top_thickness": 0.0, "head_thickness": 1.0, "head_index": 1,
    "tail_thickness": 0.8, "tail_index": 4, "end_thickness": 0.0, "end_index": 10,
}

CASES = [
    ("band", {}),
    ("band_head0", {"head_index": 0, "top_alpha": 0.25}),
    ("band_two_levels", {"levels": 2, "end_index": 3}),
    ("tube_caps", {"shape": "tube", "h_division": 8, "cap_division": 3}),
    ("tube_plain", {"shape": "tube", "h_division": 6, "top_cap": False, "tail_cap": False}),
    ("tube_top_cap", {"shape": "tube", "h_division": 5, "cap_division": 2, "tail_cap": False}),
    ("end_one", {"end_index": 1}),
]


def nearest(x):
    """The nearest integer, halves to even (as the C library rounds)."""
    return int(round(x))


def profile(s, x, opacity):
    a = min(opacity + 1, 256)

    def factor(lower, upper):
        return (x - lower) / (upper - lower) if upper > lower else 1.0

    head, tail, end = s["head_index"], s["tail_index"], s["end_index"]
    if head >= x:
        t = factor(0.0, head)
        return (s["top_thickness"] + t * (s["head_thickness"] - s["top_thickness"]),
                nearest(((1.0 - s["top_alpha"]) * t + s["top_alpha"]) * a))
    if tail >= x:
        t = factor(head, tail)
        return s["head_thickness"] + t * (s["tail_thickness"] - s["head_thickness"]), a
    if end >= x:
        t = factor(tail, end)
        return (s["tail_thickness"] + t * (s["end_thickness"] - s["tail_thickness"]),
                nearest((1.0 - (1.0 - s["tail_alpha"]) * t) * a))
    return 0.0, a


def counts(s, m):
    """Vertices and indices of one strip of m points, or None."""
    if m < 2:
        return None
    if s["shape"] == "band":
        n = s["levels"]
        if n < 2:
            return None
        columns = 2 * n - 2
        return (columns + 1) * m, 3 * 2 * columns * (m - 1)
    segments = s["h_division"]
    if segments < 2:
        return None
    caps = (1 if s["top_cap"] else 0) + (1 if s["tail_cap"] else 0)
    rows = m - 1 + s["cap_division"] * caps
    return segments * (rows + 1), 3 * 2 * segments * rows


def main():
    for name, changes in CASES:
        s = dict(DEFAULTS)
        s.update(changes)
        print("case", name)
        for trail, thickness, opacity in BULLETS:
            if trail < 1:
                continue
            m = min(s["end_index"], trail + 1)
            built = counts(s, m)
            if built is None:
                continue
            print("mesh", built[0], built[1])
            for i in range(m):
                width, alpha = profile(s, float(i), opacity)
                print("p %.9g %d" % (width * thickness, alpha))


if __name__ == "__main__":
    main()
