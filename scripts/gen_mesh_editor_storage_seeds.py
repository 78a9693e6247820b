#!/usr/bin/env python3
"""Writes the seeds of the mesh_editor_storage fuzz target
(fuzz/corpus/mesh_editor_storage/): editable mesh sets (version 528) of the
test folder's small patch, with its blobs (mesh_patch_blob_writer.py) and a
seam set, once as one patch and once as two; an empty editable set; a plain
set of one empty mesh; and the mesh_set_record seeds. Each seed is named by
the SHA-1 of its bytes.
    scripts/gen_mesh_editor_storage_seeds.py [output folder]
"""
import contextlib
import hashlib
import importlib.util
import io
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TESTS = os.path.join(ROOT, "tests", "common", "zorvikgl", "scene", "mesh")
RECORDS = os.path.join(ROOT, "fuzz", "corpus", "mesh_set_record")


def load(name):
    spec = importlib.util.spec_from_file_location(name, os.path.join(TESTS, name + ".py"))
    module = importlib.util.module_from_spec(spec)
    with contextlib.redirect_stdout(io.StringIO()):
        spec.loader.exec_module(module)
    return module


def seeds():
    writer = load("mesh_set_writer")
    patch = load("mesh_patch_blob_writer")
    n = patch.VERTICES
    positions = [(float(i % 3), float(i // 3), 0.0, 0.0) for i in range(n)]
    normals = [(0.0, 0.0, 1.0, 0.0)] * n
    uvs = [(0.0, 0.0)] * n
    colours = [(0xFFFFFFFF, 0)] * n
    blobs = [(k, v) for k, v in patch.blobs.items() if k != "mesh_info"]
    seams = struct.pack("<5I", 1, 2, 1, 2, 0) + struct.pack("<4I", 0, 5, 1, 3)
    first = blobs + [("mesh_info", patch.blobs["mesh_info"]), ("seams_set", seams)]
    indices = patch.indices()
    pcount = len(indices) // 3
    a = writer.block("a", 4, pcount, n, positions, normals, uvs, colours, indices, first)
    b = writer.block("b", 4, pcount, n, positions, normals, uvs, colours, indices, blobs)
    empty = writer.block("", 4, 0, 0, [], None, None, None, [],
                         [("mesh_info", struct.pack("<4I", 16, 0, 0, 16)), ("seams_set", bytes(8))])
    yield writer.record(0x210, 0, [a])
    yield writer.record(0x210, 0, [a, b])
    yield writer.record(0x210, 0, [empty])
    yield writer.record(0x200, 0, [writer.block("nothing", 4, 0, 0, [], None, None, None, [], [])])
    for name in ("empty", "full", "editable"):
        with open(os.path.join(RECORDS, name), "rb") as f:
            yield f.read()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "fuzz", "corpus", "mesh_editor_storage")
    os.makedirs(out, exist_ok=True)
    for data in seeds():
        with open(os.path.join(out, hashlib.sha1(data).hexdigest()), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
