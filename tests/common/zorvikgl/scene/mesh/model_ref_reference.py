#!/usr/bin/env python3
"""Reference of the model reference generator, written from its formulas
alone. The first case, "model", is the model the test builds: its triangle
lists as stored ("set plain K" marks list K as stored without texture
coordinates and colours), named "box" (lists 0 and 1) and "second" (list
1). The other cases give the parameters and the lists expected in the
chosen buffer, in the generator tests' format (generator_test_support.h)."""
import math

from reference_cases import print_cases

WHITE = 0xFFFFFFFF

LISTS = [
    # A quad: positions, normals (not unit, to show they are not
    # renormalised), texture coordinates, colours.
    ([(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 0.0, 1.0), (1.0, 0.5, 1.0)],
     [(0.0, -1.0, 0.0), (0.0, -2.0, 0.0), (0.6, -0.8, 0.0), (0.0, 0.0, 1.0)],
     [(0.0, 0.0), (1.0, 0.0), (0.0, 1.0), (1.0, 1.0)],
     [(0x80FF0000, 0x00000010), (0xFF00FF00, 0), (0xFF0000FF, 0x00010101), (0x01020304, 0x05060708)],
     [0, 2, 1, 1, 2, 3]),
    # A triangle stored without texture coordinates and colours.
    ([(2.0, 1.0, -1.0), (3.0, 1.0, -1.0), (2.0, 2.0, -1.5)],
     [(0.0, 0.0, -1.0), (0.0, 0.0, -1.0), (0.0, 0.5, -1.0)],
     None, None, [0, 1, 2]),
]
NAMES = {"box": (0, 2), "second": (1, 1)}


def rotation_z(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return (c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0)


def build(p):
    if p["ref_mesh"] not in NAMES:
        return []
    R, z, o = p["rotate"], p["zoom"], p["position"]
    first, count = NAMES[p["ref_mesh"]]
    out = []
    for positions, normals, uvs, colours, indices in LISTS[first:first + count]:
        verts = []
        for i, (q, n) in enumerate(zip(positions, normals)):
            pos = tuple(sum(R[3 * r + c] * z[c] * q[c] for c in range(3)) + o[r] for r in range(3))
            nrm = tuple(sum(R[3 * r + c] * n[c] for c in range(3)) for r in range(3))
            uv = uvs[i] if uvs else (0.0, 0.0)
            colour = colours[i] if colours else (WHITE, 0)
            verts.append(pos + nrm + uv + colour)
        out.append((verts, indices))
    return out


def model(p):
    out = []
    for positions, normals, uvs, colours, indices in LISTS:
        verts = []
        for i in range(len(positions)):
            uv = uvs[i] if uvs else (0.0, 0.0)
            colour = colours[i] if colours else (WHITE, 0)
            verts.append(positions[i] + normals[i] + uv + colour)
        out.append((verts, indices))
    return out


CASES = [
    ("box", {"ref_mesh": "box"}),
    ("zoom_2_1_1", {"ref_mesh": "box", "zoom": (2.0, 1.0, 1.0)}),
    ("turned_zoomed_moved", {"ref_mesh": "box", "rotate": rotation_z(90.0), "zoom": (1.0, 3.0, 0.5),
                             "position": (1.0, 2.0, 3.0)}),
    ("second_only", {"ref_mesh": "second", "rotate": rotation_z(-30.0)}),
    ("unknown_mesh", {"ref_mesh": "nothing"}),
]

DEFAULTS = {"ref_mesh": "", "rotate": (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0), "zoom": (1.0, 1.0, 1.0),
            "position": (0.0, 0.0, 0.0)}

print_cases([("model", {"plain": 1})], {}, model)
print_cases(CASES, DEFAULTS, build)
