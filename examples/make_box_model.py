#!/usr/bin/env python3
"""Writes the model that the model scene example loads: a GLB file (glTF 2.0,
one embedded buffer) holding a box of the given half size with flat normals
and one material of the given base colour.

    make_box_model.py OUT.glb [half size (1.0)] [colour RRGGBB (d04020)]
"""
import json
import struct
import sys


def box(half):
    """Positions, normals and indices of a box: four corners per face, so
    that each face keeps its own normal."""
    positions, normals, indices = [], [], []
    for axis in range(3):
        for sign in (-1.0, 1.0):
            normal = [0.0, 0.0, 0.0]
            normal[axis] = sign
            u, v = [(axis + 1) % 3, (axis + 2) % 3]
            first = len(positions)
            for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                corner = [0.0, 0.0, 0.0]
                corner[axis] = sign * half
                corner[u] = a * half
                corner[v] = b * half
                positions.append(corner)
                normals.append(normal)
            quad = [0, 1, 2, 0, 2, 3] if sign > 0 else [0, 2, 1, 0, 3, 2]
            indices += [first + i for i in quad]
    return positions, normals, indices


def main():
    out = sys.argv[1]
    half = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    colour = int(sys.argv[3], 16) if len(sys.argv) > 3 else 0xD04020
    positions, normals, indices = box(half)
    binary = b"".join(struct.pack("<3f", *p) for p in positions)
    binary += b"".join(struct.pack("<3f", *n) for n in normals)
    binary += b"".join(struct.pack("<H", i) for i in indices)
    binary += b"\0" * (-len(binary) % 4)
    vertex_bytes = 12 * len(positions)
    rgb = [((colour >> shift) & 0xFF) / 255.0 for shift in (16, 8, 0)]
    document = {
        "asset": {"version": "2.0", "generator": "make_box_model.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "name": "box"}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2, "material": 0}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": rgb + [1.0], "metallicFactor": 0.0}}],
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": vertex_bytes, "target": 34962},
            {"buffer": 0, "byteOffset": vertex_bytes, "byteLength": vertex_bytes, "target": 34962},
            {"buffer": 0, "byteOffset": 2 * vertex_bytes, "byteLength": 2 * len(indices), "target": 34963},
        ],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": len(positions), "type": "VEC3",
             "min": [-half] * 3, "max": [half] * 3},
            {"bufferView": 1, "componentType": 5126, "count": len(normals), "type": "VEC3"},
            {"bufferView": 2, "componentType": 5123, "count": len(indices), "type": "SCALAR"},
        ],
    }
    text = json.dumps(document, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    chunks = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(binary), b"BIN\0") + binary
    with open(out, "wb") as f:
        f.write(struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks)


if __name__ == "__main__":
    main()
