#!/usr/bin/env python3
"""Writes the seeds of the string_billboard fuzz target
(fuzz/corpus/string_billboard/), in the order the target reads its bytes:
the four image sizes, the tile size, the character image count, kerning,
line pitch, pixel density, the mode byte (alignments, depth operation, the
grid image on or off), the character-set expression (a unit count / 2 and
UTF-16 units), one id pick per character image, then the text (UTF-16; its
first third is the string, the others two text entries). Seeds: digits on a
grid row, letters from separate images with a line break and right/bottom
alignment, an expression of repeated full ranges past the cap, a negative
count with a huge tile and a zero density, and a huge kerning. Each seed is
named by the SHA-1 of its bytes.
    scripts/gen_string_billboard_seeds.py [output folder]
"""
import hashlib
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def utf16(text):
    return text.encode("utf-16-le")


def seed(sizes, tile, count, kerning, pitch, density, modes, expr_units, picks, text):
    out = bytes(sizes)
    for value in tile:
        out += bytes([1, value]) if 0 <= value < 40 else bytes([0]) + struct.pack("<i", value)
    out += bytes([1, count]) if 0 <= count < 8 else bytes([0]) + struct.pack("<i", count)
    out += bytes([1, kerning]) if 0 <= kerning < 8 else bytes([0]) + struct.pack("<i", kerning)
    out += bytes([1, pitch])
    out += bytes([density, modes])
    assert len(expr_units) % 2 == 0
    out += bytes([len(expr_units) // 2]) + b"".join(struct.pack("<H", u) for u in expr_units)
    out += bytes(picks)
    return out + utf16(text)


def units(text):
    out = [ord(c) for c in text]
    return out + [0x20] if len(out) % 2 else out


SEEDS = [
    seed([40, 4, 3, 5, 4, 6, 7, 3], [4, 4], 0, 1, 8, 0, 0x40, units("0-9."), [], "12.5\n0042.0\n7"),
    seed([8, 8, 9, 12, 7, 16, 12, 9], [0, 0], 3, 3, 20, 5, 0x0A, units("A-C"), [2, 3, 4], "AB\nCBA" * 3),
    seed([64, 64, 1, 1, 2, 2, 3, 3], [1, 1], 2, 0, 1, 0, 0x41, [0x5C, 0x2D, 0x2D, 0xFFFF, 0x01, 0x2D, 0xFFFF, 0x2D,
                                                             0xFFFF, 0x41], [1, 2], "-" * 30),
    seed([16, 16, 4, 4, 4, 4, 4, 4], [-1, 2 ** 31 - 1], -5, 2, 3, 1, 0x3F, units("a-z"), [], "zebra"),
    seed([16, 8, 4, 4, 4, 4, 4, 4], [8, 8], 4, -2 ** 31, 255, 6, 0x25, units("ab\\-"), [5, 0, 1, 2], "a-b-a-\n-"),
]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "fuzz", "corpus", "string_billboard")
    os.makedirs(folder, exist_ok=True)
    for data in SEEDS:
        with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
            f.write(data)


main()
