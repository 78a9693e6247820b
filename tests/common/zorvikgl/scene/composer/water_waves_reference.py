#!/usr/bin/env python3
# The eight waves of a water seed, computed independently of the engine:
# unsigned 32-bit arithmetic with wrap-around, each result rounded to a
# 32-bit float and printed as its bit pattern (hex), five per wave
# (amplitude, frequency, phase speed, direction x, direction y).
import math
import struct
import sys

M = 0xFFFFFFFF


def f32(value):
    return struct.unpack('<I', struct.pack('<f', value))[0]


def g(v):
    return (v * 251 + 9685387) & M


def waves(seed):
    s = seed & M
    x = ((s * 15813251 - 1550539417) & M) ^ s
    out = []
    for i in range(8):
        r1 = g(x)
        r2 = g(r1)
        r3 = g(r2)
        r4 = g(r3)
        x = r4
        e = (r1 >> 8) % 90 + 90 * i
        if i < 4:
            amplitude = ((r2 >> 8) % 70 + 30) * 0.01
            frequency = 300 / ((r3 >> 8) % 200 + 100)
            speed = ((r4 >> 8) % 100 * 0.01 + 1) * math.pi * 0.25
            angle = e * math.pi / 180
        else:
            amplitude = ((r2 >> 8) % 99 + 30) / 200
            frequency = 600 / ((r3 >> 8) % 100 + 50)
            speed = ((r4 >> 8) % 100 * 0.01 + 1) * math.pi * 0.5
            angle = (e + 45) * math.pi / 180
        out.append([amplitude, frequency, speed, math.sin(angle), math.cos(angle)])
    return out


for argument in sys.argv[1:]:
    for wave in waves(int(argument)):
        print(' '.join('%08x' % f32(v) for v in wave))
