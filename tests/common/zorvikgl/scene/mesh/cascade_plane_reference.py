#!/usr/bin/env python3
"""Reference of the cascaded plane generator, written from its formulas
alone; prints cases in the generator tests' format (generator_test_support.h):
the parameters applied, then the expected triangle list, or no list when
nothing is built."""

from reference_cases import print_cases

MAX_DIVISIONS = 4096
MAX_RINGS = 32
MAX_VERTICES = 1 << 22

K = [(-1, 1), (1, 1), (1, -1), (-1, -1)]   # corner of each side (x, z)
D = [(1, 0), (0, -1), (-1, 0), (0, 1)]     # direction along it


def build(unit_scale, division, cascade):
    n = min(division, MAX_DIVISIONS)
    c = min(max(cascade, 0), MAX_RINGS)
    if n <= 0 or (n + 1) ** 2 + 16 * c > MAX_VERTICES:
        return None
    s = unit_scale
    points = []
    tris = []

    def v(r, k):
        return r * (n + 1) + k

    for r in range(n + 1):
        for k in range(n + 1):
            points.append((k * (2 * s / n) - s, s - r * (2 * s / n)))
    for r in range(n):
        for k in range(n):
            tris += [(v(r, k), v(r + 1, k), v(r + 1, k + 1)), (v(r, k), v(r + 1, k + 1), v(r, k + 1))]
    edges = [[v(0, k) for k in range(n + 1)], [v(r, n) for r in range(n + 1)],
             [v(n, n - k) for k in range(n + 1)], [v(n - r, 0) for r in range(n + 1)]]
    m = n
    S = 2 * s
    for level in range(1, c + 1):
        starts = []
        for q in range(4):
            starts.append(len(points))
            (kx, kz), (dx, dz) = K[q], D[q]
            points.append((kx * S, kz * S))
            for f in (0.5, 1.0, 1.5):
                points.append((kx * S + dx * S * f, kz * S + dz * S * f))
        new_edges = []
        for q in range(4):
            O = [starts[q], starts[q] + 1, starts[q] + 2, starts[q] + 3, starts[(q + 1) % 4]]
            I = edges[q]
            tris.append((O[0], I[0], O[1]))
            j, L, last = 1, -0.5, I[0]
            for u in range(1, m + 1):
                t = 2 * u / m - 1
                while t > L:
                    tris.append((O[j], last, O[j + 1]))
                    j += 1
                    L = j - 1.5
                tris.append((O[j], last, I[u]))
                last = I[u]
            tris.append((O[j], I[m], O[j + 1]))
            new_edges.append(O)
        edges = new_edges
        m = 4
        S *= 2
    expected = 2 * n * n + (4 * n + 16 if c > 0 else 0) + (32 * (c - 1) if c > 1 else 0)
    assert len(tris) == expected and len(points) == (n + 1) ** 2 + 16 * c
    whole = 2 * s * 2 ** c
    verts = [(x, 0.0, z, 0.0, -1.0, 0.0, x / whole + 0.5, z / whole + 0.5, 0xFFFFFFFF, 0) for x, z in points]
    return verts, [i for t in tris for i in t]


CASES = [
    ("default", {}),
    ("no_rings", {"cascade": 0, "division": 3, "unit_scale": 2.5}),
    ("five_triangle_stitch", {"division": 1, "cascade": 1}),
    ("odd_division_two_rings", {"division": 5, "cascade": 2, "unit_scale": 0.5}),
    ("even_division_three_rings", {"division": 6, "cascade": 3, "unit_scale": 3.0}),
    ("division_zero", {"division": 0}),
    ("division_negative", {"division": -2}),
    ("cascade_negative", {"division": 2, "cascade": -1}),
    ("cascade_past_cap", {"division": 2, "cascade": 1000, "unit_scale": 1e-6}),
    ("division_past_cap", {"division": 5000, "cascade": 0}),
]


def lists(p):
    result = build(p["unit_scale"], p["division"], p["cascade"])
    return [] if result is None else [result]


print_cases(CASES, {"unit_scale": 1.0, "division": 4, "cascade": 4}, lists)
