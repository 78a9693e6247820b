#!/usr/bin/env python3
"""Writes the seeds of the mesh_buffer_parameters fuzz target
(fuzz/corpus/mesh_buffer_parameters/): the mesh set records of the
mesh_set_record seeds behind a first byte that sends them to a slot's
"mesh_data" in each update mode, and instance data of zero, one and three
instances (one below full opacity) behind a first byte that sends them to
"instancing" with the collision and the instancing on. Each seed is named by
the SHA-1 of its bytes.
    scripts/gen_mesh_buffer_parameter_seeds.py [output folder]
"""
import hashlib
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
RECORDS = os.path.join(ROOT, "fuzz", "corpus", "mesh_set_record")


def instance_data(multipliers):
    record = struct.pack("<I", len(multipliers))
    for i, mul in enumerate(multipliers):
        matrix = [1, 0, 0, float(i), 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
        record += struct.pack("<16f", *matrix) + struct.pack("<II", mul, 0)
    return struct.pack("<IIII", 256, 0, len(record), 0) + record


def seeds():
    for name in ("empty", "full", "editable"):
        with open(os.path.join(RECORDS, name), "rb") as f:
            record = f.read()
        for mode in range(3):
            yield bytes([(mode << 3) | 0x20 | (mode & 3)]) + record
    for multipliers in ([], [0xFFFFFFFF], [0xFFFFFFFF, 0x40FFFFFF, 0x80FFFFFF]):
        yield bytes([0x04 | 0x20 | 0x40]) + instance_data(multipliers)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "fuzz", "corpus", "mesh_buffer_parameters")
    os.makedirs(folder, exist_ok=True)
    for seed in seeds():
        with open(os.path.join(folder, hashlib.sha1(seed).hexdigest()), "wb") as f:
            f.write(seed)


if __name__ == "__main__":
    main()
