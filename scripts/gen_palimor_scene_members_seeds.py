#!/usr/bin/env python3
"""Writes the seeds of the palimor_scene_members fuzz target
(fuzz/corpus/palimor_scene_members/): for each family of members (the
composition's, the items', the sequencers' and properties', the
parameters', the scene's and the document's), calls on each of the first
scene objects with every member index, each with a few arguments of the
kinds the target reads (integers, texts naming items and tags, views,
structures, the scene objects themselves), with a frame of the scene
between some of them. Each seed is named by the SHA-1 of its bytes.
    scripts/gen_palimor_scene_members_seeds.py [output folder]
"""
import hashlib
import os
import random
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
FAMILIES = 5
OBJECTS = 9
FRAME = 0xFF


def argument(rng):
    kind = rng.randrange(10)
    if kind == 0:
        return bytes([kind])
    if kind in (1, 2, 4, 7, 8, 9):
        return bytes([kind, rng.randrange(256)])
    if kind == 3:
        return bytes([kind]) + bytes(rng.randrange(256) for _ in range(4))
    if kind == 5:
        return bytes([kind, rng.randrange(5), rng.randrange(40), rng.randrange(8), rng.randrange(256)])
    return bytes([kind, rng.randrange(6), 1]) + bytes(rng.randrange(256) for _ in range(64))


def seeds():
    rng = random.Random(170)
    for family in range(FAMILIES):
        data = b""
        for member in range(24):
            target = rng.randrange(OBJECTS)
            count = rng.randrange(5)
            mode = count | (0x80 if member % 3 == 2 else 0)
            data += bytes([target, family, member, mode])
            for _ in range(count):
                data += argument(rng)
            if mode & 0x80:
                data += bytes([0])
            if member % 6 == 5:
                data += bytes([FRAME])
        yield data


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "fuzz", "corpus", "palimor_scene_members")
    os.makedirs(out, exist_ok=True)
    for data in seeds():
        with open(os.path.join(out, hashlib.sha1(data).hexdigest()), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
