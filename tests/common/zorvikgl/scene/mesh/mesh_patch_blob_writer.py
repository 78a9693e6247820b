"""An independent writer of the editable patch's blobs, from their tables
(every word little-endian). It prints one line "NAME HEX" per blob of the
small patch below, then "indices" and the exported index list, and
"mesh_info" of a table holding one bone map "w0":

  3 columns x 2 lines, open, flags 0, layer 3, one extra vertex (6) and one
  extra triangle (0, 1, 6) of face value -1; face 1 absent; face 0 shifter
  2; hard edges (0, 1) and (1, 4); one group {2, 6} of flags 1; one weight
  map with weight i / 4 for vertex i.
The test builds the same patch.
"""
import struct

COLUMNS, LINES, VERTICES = 3, 2, 7
EXTRA = [(0, 1, 6)]
FACES = [1, 0, 1, 1, 1, 1, -1]
SHIFTER = [2, 0, 0, 0, 0, 0, 0]
EDGES = [(0, 1), (1, 4)]
GROUPS = [(1, [2, 6])]


def words(*values):
    return struct.pack("<%dI" % len(values), *values)


def header():
    return words(0, COLUMNS, LINES, 1, len(EXTRA), 3) + bytes(40)


def degenerate_map():
    group_of = [0] * VERTICES
    for number, (_, members) in enumerate(GROUPS, 1):
        for m in members:
            group_of[m] = number
    return words(*group_of)


def degenerate_set():
    members = [m for _, ms in GROUPS for m in ms]
    out = words(len(GROUPS), len(members))
    first = 0
    for flags, ms in GROUPS:
        out += words(flags, len(ms), first)
        first += len(ms)
    return out + words(*members)


def indices():
    out = [i for t in EXTRA for i in t]
    for line in range(LINES - 1):
        for column in range(COLUMNS - 1):
            face = line * COLUMNS + column
            if FACES[face] == 0:
                continue
            p00, p01 = face, face + 1
            p10, p11 = face + COLUMNS, face + COLUMNS + 1
            out += [p00, p10, p11, p00, p11, p01]
    return out


def mesh_info():
    info = words(1) + bytes(12) + struct.pack("<16f", *[1.0 if r == c else 0.0 for r in range(4) for c in range(4)])
    return words(16, 0, 1, 16 + 80) + info + "w0".encode("utf-16-le") + b"\0\0"


blobs = {
    "patch_header": header(),
    "weight_maps": struct.pack("<7f", *[i / 4 for i in range(VERTICES)]),
    "face_maps": struct.pack("<7b", *FACES),
    "face_shifter": bytes(SHIFTER),
    "edge_set": b"".join(words(a, b) for a, b in EDGES),
    "degenerate_map": degenerate_map(),
    "degenerate_set": degenerate_set(),
    "mesh_info": mesh_info(),
}
for name, data in blobs.items():
    print(name, data.hex() or "-")
print("indices", " ".join(str(i) for i in indices()))
