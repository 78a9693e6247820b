#!/usr/bin/env python3
"""The peer of bench/palimor_digests.cpp's MD5 case: hashlib.md5 of the same
64 MiB (the same pseudo-random 1 MiB block, 64 times) fed in 1 MiB blocks, median of five
timed runs, in milliseconds."""
import hashlib
import statistics
import time

BLOCK = 1 << 20
BLOCKS = 64


def data():
    block = bytearray(BLOCK)
    state = 1
    for i in range(BLOCK):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        block[i] = (state >> 16) & 0xFF
    return bytes(block) * BLOCKS


def main():
    payload = data()
    view = memoryview(payload)
    times = []
    for _ in range(5):
        start = time.perf_counter()
        digest = hashlib.md5()
        for i in range(BLOCKS):
            digest.update(view[i * BLOCK:(i + 1) * BLOCK])
        digest.hexdigest()
        times.append((time.perf_counter() - start) * 1000)
    print("hashlib.md5 of 64 MiB: %.3f ms" % statistics.median(times))


if __name__ == "__main__":
    main()
