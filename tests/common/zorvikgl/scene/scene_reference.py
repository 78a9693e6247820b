"""An independent reference of how scene items and spaces compose their
global transformation and colour effect, and of the item's stored record,
written with numpy from the formulas (column vectors: a child at (L, l)
inside a parent at (P, p) is at (P @ L, p + P @ l)).

  scene_reference.py graph [COUNT]   cases of nested spaces with an item:
      space PARENT M(9) P(3) A(9) AP(3) FLAGS MUL ADD TRANSPARENCY
      item PARENT M(9) P(3) A(9) AP(3) FLAGS MUL ADD TRANSPARENCY
      camera C(9) EYE(3) ORIGIN(3)
      global M(9) P(3)          the item's global transformation
      view M(9) P(3)            what the item sets on a buffer in a view mode
      effect MUL ADD            the item's colour effect
      end
  scene_reference.py record          one item record:
      fields M(9) P(3) CHANGED OPTIONS TRANSPARENCY MUL ADD CLASS FLAGS
      bytes HEX
Reals are printed as float.hex() (exact), integers in decimal. Random
cases come from a fixed seed.
"""
import random
import struct
import sys

import numpy as np


def hexes(values):
    return " ".join(float(v).hex() for v in values)


def random_rotation(rng):
    q = np.array([rng.uniform(-1, 1) for _ in range(4)])
    q /= np.linalg.norm(q)
    w, x, y, z = q
    return np.array([
        [w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)],
        [2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)],
        [2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z],
    ])


def random_transform(rng, scale):
    matrix = random_rotation(rng) * rng.choice([1.0, 1.0, rng.uniform(0.5, 2.0)])
    return matrix, np.array([rng.uniform(-scale, scale) for _ in range(3)])


def byte(word, shift):
    return (word >> shift) & 0xFF


def own_effect(mul, add, transparency):
    alpha = 255 - min(max(transparency, 0), 255)
    return (mul & 0x00FFFFFF) | (alpha << 24), add


def combine(outer, inner):
    """The effect of inner under outer: multipliers byte by byte, inner's
    adder put through outer."""
    omul, oadd = outer
    imul, iadd = inner
    mul = 0
    for shift in (0, 8, 16, 24):
        mul |= (((byte(omul, shift) + 1) * byte(imul, shift)) >> 8) << shift
    add = (((byte(omul, 24) + 1) * byte(iadd, 24)) >> 8) << 24
    for shift in (0, 8, 16):
        value = byte(oadd, shift) + (((byte(omul, shift) + 1) * byte(iadd, shift)) >> 8)
        add |= min(value, 255) << shift
    return mul, add


def node_line(kind, parent, node):
    m, p, a, ap, flags, mul, add, transparency = node
    return "%s %d %s %s %s %s %d %d %d %d" % (kind, parent, hexes(m.flatten()), hexes(p), hexes(a.flatten()),
                                              hexes(ap), flags, mul, add, transparency)


def graph_case(rng):
    depth = rng.randint(0, 4)
    spaces = []
    for _ in range(depth):
        m, p = random_transform(rng, 100.0)
        a, ap = random_transform(rng, 10.0) if rng.random() < 0.5 else (np.eye(3), np.zeros(3))
        spaces.append((m, p, a, ap, 0, rng.randrange(1 << 24), rng.randrange(1 << 24), rng.choice([0, 17, 128, 300, -5])))
    m, p = random_transform(rng, 50.0)
    a, ap = random_transform(rng, 10.0) if rng.random() < 0.5 else (np.eye(3), np.zeros(3))
    flags = rng.choice([1, 1, 0x11, 0x41])
    item = (m, p, a, ap, flags, rng.randrange(1 << 24), rng.randrange(1 << 24), rng.choice([0, 64, 255, 300, -5]))
    camera, eye = random_transform(rng, 30.0)
    origin = np.array([rng.uniform(-5, 5) for _ in range(3)])

    lines = []
    # Globals of the spaces, each under the one before.
    global_m, global_p = None, None
    effect = None
    for index, (sm, sp, sa, sap, _, smul, sadd, st) in enumerate(spaces):
        lines.append(node_line("space", index - 1, spaces[index]))
        if global_m is None:
            global_m, global_p = sm, sp
            effect = own_effect(smul, sadd, st)
        else:
            pm, pp = global_m @ sa, global_p + global_m @ sap
            global_m, global_p = pm @ sm, pp + pm @ sp
            effect = combine(effect, own_effect(smul, sadd, st))
    lines.append(node_line("item", depth - 1, item))
    lines.append("camera %s %s %s" % (hexes(camera.flatten()), hexes(eye), hexes(origin)))
    if global_m is None or flags & 0x70:
        item_m, item_p = m, p
    else:
        pm, pp = global_m @ a, global_p + global_m @ ap
        item_m, item_p = pm @ m, pp + pm @ p
    lines.append("global %s %s" % (hexes(item_m.flatten()), hexes(item_p)))
    view_m, view_p = m, p
    if flags & 0x40:
        view_m, view_p = camera @ m, camera @ p
    if flags & 0x60:
        view_p = view_p + eye
    view_p = view_p + origin
    lines.append("view %s %s" % (hexes(view_m.flatten()), hexes(view_p)))
    own = own_effect(item[5], item[6], item[7])
    item_effect = own if effect is None else combine(effect, own)
    lines.append("effect %d %d" % item_effect)
    lines.append("end")
    return lines


def record():
    rng = random.Random(85)
    m, p = random_transform(rng, 1000.0)
    changed, options, transparency = 0x3, 0x10001, -7
    mul, add, klass, flags = 0x80FFEEDD, 0x00123456, 14, 0x1247
    data = struct.pack("<9d3d", *m.flatten(), *p) + struct.pack("<IIiIII", changed, options, transparency, mul, add, 0)
    assert len(data) == 120
    data += struct.pack("<iI", klass, flags)
    print("fields %s %s %d %d %d %d %d %d %d" % (hexes(m.flatten()), hexes(p), changed, options, transparency, mul, add,
                                                   klass, flags))
    print("bytes " + data.hex())


def main():
    mode = sys.argv[1]
    if mode == "record":
        record()
        return
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    rng = random.Random(1085)
    for _ in range(count):
        print("\n".join(graph_case(rng)))


if __name__ == "__main__":
    main()
