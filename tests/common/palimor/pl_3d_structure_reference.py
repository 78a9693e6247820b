"""Reference results of the script structures Vector3D, Vector3D4 and Color3D.

Every single-precision step is rounded with a struct round trip (the same
rounding numpy's float32 gives); double steps stay Python floats. Prints one
line per case: its name and the bit patterns of the results, floats as one
unsigned 32-bit number, doubles as two (low word first).
"""
import math
import struct


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def fbits(*values):
    return [str(struct.unpack("<I", struct.pack("<f", v))[0]) for v in values]


def dbits(value):
    low, high = struct.unpack("<II", struct.pack("<d", value))
    return [str(low), str(high)]


def vec(*values):
    return [f32(v) for v in values]


def add(a, b):
    return [f32(x + y) for x, y in zip(a, b)]


def sub(a, b):
    return [f32(x - y) for x, y in zip(a, b)]


def mul(a, s):
    s = f32(s)
    return [f32(x * s) for x in a]


def div(a, s):
    s = f32(s)
    return [f32(x / s) for x in a]


def sq_sum(a):
    total = f32(a[0] * a[0])
    for x in a[1:]:
        total = f32(total + f32(x * x))
    return total


def dot(a, b):
    total = f32(a[0] * b[0])
    for x, y in zip(a[1:], b[1:]):
        total = f32(total + f32(x * y))
    return total


def absolute(a):
    return math.sqrt(sq_sum(a[:3]))


def normalize(a):
    length = absolute(a)
    if length <= 0:
        return list(a)
    k = f32(1.0 / length)
    return [f32(x * k) for x in a[:3]] + list(a[3:])


def cross(a, b):
    return [f32(f32(a[1] * b[2]) - f32(a[2] * b[1])),
            f32(f32(a[2] * b[0]) - f32(a[0] * b[2])),
            f32(f32(a[0] * b[1]) - f32(a[1] * b[0]))]


def channel_bytes(word):
    return [(word >> (8 * i)) & 0xFF for i in range(4)]


def apply(mul_word, add_word, pixel):
    m, a, s = channel_bytes(mul_word), channel_bytes(add_word), channel_bytes(pixel)
    out = [min(255, a[i] + (((m[i] + 1) * s[i]) >> 8)) for i in range(3)]
    out.append(((m[3] + 1) * s[3]) >> 8)
    return sum(b << (8 * i) for i, b in enumerate(out))


def combine(this, other):
    m, o = channel_bytes(this[0]), channel_bytes(other[0])
    mul_word = sum((((m[i] + 1) * o[i]) >> 8) << (8 * i) for i in range(4))
    return [mul_word, apply(this[0], this[1], other[1])]


def main():
    a = vec(0.1, 0.7, -2.3)
    b = vec(0.3, 1.9, 1e-7)
    a4 = vec(0.1, 0.7, -2.3, 5.5)
    b4 = vec(0.3, 1.9, 1e-7, -0.2)
    cases = {
        "construct": fbits(*a),
        "add": fbits(*add(a, b)),
        "sub": fbits(*sub(a, b)),
        "mul": fbits(*mul(a, 0.3)),
        "div": fbits(*div(a, 0.7)),
        "absolute": dbits(absolute(a)),
        "normalize": fbits(*normalize(a)),
        "inner": dbits(dot(a, b)),
        "exterior": fbits(*cross(a, b)),
        "add4": fbits(*add(a4, b4)),
        "sub4": fbits(*sub(a4, b4)),
        "mul4": fbits(*mul(a4, 0.3)),
        "div4": fbits(*div(a4, 0.7)),
        "normalize4": fbits(*normalize(a4)),
        "absolute4": dbits(absolute(a4)),
        "blendpixel": [str(apply(0x8040FF, 0x102030, 0xFF804020))],
        "blendcolor": [str(x) for x in combine((0x8040FF, 0x102030), (0x20FF7F, 0xF0F0F0))],
    }
    for name, values in cases.items():
        print(name, " ".join(values))


main()
