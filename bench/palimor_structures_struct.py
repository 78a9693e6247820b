#!/usr/bin/env python3
"""The peer of bench/palimor_structures.cpp: the same 250,000 rounds with
struct.pack_into and struct.unpack_from on bytearrays (a record of an int
and a double, 16 bytes, and an int array), median of five timed runs, in
milliseconds."""
import statistics
import struct
import time


def rounds():
    records = bytearray(16 * 1000)
    ints = bytearray(4 * 1000)
    total = 0
    for i in range(250000):
        k = i % 1000
        struct.pack_into("<i", records, k * 16, i)
        total += struct.unpack_from("<i", records, k * 16)[0]
        struct.pack_into("<i", ints, k * 4, i)
        total += struct.unpack_from("<i", ints, k * 4)[0]
    return total


def main():
    times = []
    for _ in range(5):
        start = time.perf_counter()
        rounds()
        times.append((time.perf_counter() - start) * 1000)
    print("struct pack_into+unpack_from: %.3f ms" % statistics.median(times))


if __name__ == "__main__":
    main()
