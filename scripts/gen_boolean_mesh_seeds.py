#!/usr/bin/env python3
"""Writes the seeds of the boolean_mesh fuzz target (fuzz/corpus/boolean_mesh/):
a target and an operand as the target reads them (a mesh count, then per
mesh a vertex count, a triangle count, the vertices as grid coordinates in
quarter steps or raw floats, the corners and a flag byte), then the
collision-patch switch and the replacement layer. The pairs are closed cubes
crossing in general position, sharing a plane, sharing a face, touching at
a corner, equal, one inside the other, and a pair with raw floats and a
triangle without area. Each seed is named by the SHA-1 of its bytes.
    scripts/gen_boolean_mesh_seeds.py [output folder]
"""
import hashlib
import os
import struct
import sys

# The corners of a cube and its twelve triangles, each facing out.
CORNERS = [(x, y, z) for z in (0, 1) for y in (0, 1) for x in (0, 1)]
TRIANGLES = [(0, 2, 1), (1, 2, 3), (4, 5, 6), (5, 7, 6), (0, 1, 4), (1, 5, 4),
             (2, 6, 3), (3, 6, 7), (0, 4, 2), (2, 4, 6), (1, 3, 5), (3, 7, 5)]


def grid(value):
    """A coordinate on the quarter grid (value is in quarters)."""
    return bytes([0xFF, value & 0xFF])


def raw(value):
    return bytes([0]) + struct.pack("<f", value)


def cube(low, size, flags=0, coordinate=grid, extra=()):
    """One mesh: the cube from low (quarters) with the size given."""
    triangles = list(TRIANGLES) + list(extra)
    out = bytes([len(CORNERS) - 3, len(triangles) - 1])
    for corner in CORNERS:
        for axis in range(3):
            out += coordinate(low[axis] + corner[axis] * size[axis])
    for triangle in triangles:
        out += bytes(triangle)
    return out + bytes([flags])


def mesh_list(*meshes):
    return bytes([len(meshes) - 1]) + b"".join(meshes)


def seed(target, operand, each=0, layer=1):
    return mesh_list(*target) + mesh_list(*operand) + bytes([each, layer])


SEEDS = [
    seed([cube((-4, -4, -4), (8, 8, 8))], [cube((-1, -2, 1), (7, 6, 5))]),
    seed([cube((-4, -4, -4), (8, 8, 8))], [cube((0, -4, -4), (8, 8, 8))]),
    seed([cube((-4, -4, -4), (8, 8, 8))], [cube((4, -4, -4), (8, 8, 8))]),
    seed([cube((-4, -4, -4), (8, 8, 8))], [cube((4, 4, 4), (8, 8, 8))]),
    seed([cube((-4, -4, -4), (8, 8, 8))], [cube((-4, -4, -4), (8, 8, 8))]),
    seed([cube((-8, -8, -8), (16, 16, 16))], [cube((-2, -2, -2), (4, 4, 4))], each=1, layer=3),
    seed([cube((-4, -4, -4), (8, 8, 8)), cube((8, 0, 0), (4, 4, 4), flags=0x0C)],
         [cube((-1, -2, 1), (7, 6, 5))], each=1),
    seed([cube((-4, -4, -4), (8, 8, 8), flags=0x40), cube((12, 0, 0), (4, 4, 4), flags=0x10)],
         [cube((-1, -2, 1), (7, 6, 5), extra=[(0, 1, 1)])]),
    seed([cube((-4, -4, -4), (8, 8, 8), coordinate=lambda v: raw(v * 0.25 + 0.01))],
         [cube((-1, -2, 1), (7, 6, 5), coordinate=lambda v: raw(float("nan")) if v == 6 else raw(v * 0.25))]),
]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "fuzz", "corpus", "boolean_mesh")
    os.makedirs(folder, exist_ok=True)
    for data in SEEDS:
        with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
