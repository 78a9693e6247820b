#!/usr/bin/env python3
"""The peer of bench/palimor_streams.cpp: Python's buffered io copying a
100 MiB file in 64 KiB chunks (readinto a bytearray, write the view) and
reading 1 M little-endian ints one at a time (read(4) and int.from_bytes),
on files of the same contents in a temporary folder; median of five timed
runs of each, in milliseconds of the process's CPU time (the benchmark's
side compares its CPU time too: on a shared, loaded machine the wall clock
mostly measures the wait for a core)."""
import os
import statistics
import tempfile
import time

COPY_BYTES = 100 << 20
INTS = 1 << 20
CHUNK = 64 * 1024


def write_inputs(folder):
    block = bytes((i * 7) % 251 for i in range(1 << 20))
    with open(os.path.join(folder, "copy.bin"), "wb") as out:
        for _ in range(COPY_BYTES // len(block)):
            out.write(block)
    with open(os.path.join(folder, "ints.bin"), "wb") as out:
        out.write(b"".join(i.to_bytes(4, "little") for i in range(INTS)))


def copy(folder):
    buffer = bytearray(CHUNK)
    view = memoryview(buffer)
    with open(os.path.join(folder, "copy.bin"), "rb") as source, \
            open(os.path.join(folder, "copy.out"), "wb") as target:
        while True:
            count = source.readinto(buffer)
            if not count:
                break
            target.write(view[:count])


def read_ints(folder):
    total = 0
    with open(os.path.join(folder, "ints.bin"), "rb") as source:
        for _ in range(INTS):
            total += int.from_bytes(source.read(4), "little", signed=True)
    return total


def median_ms(work, folder):
    times = []
    for _ in range(5):
        start = time.process_time()
        work(folder)
        times.append((time.process_time() - start) * 1000)
    return statistics.median(times)


def main():
    with tempfile.TemporaryDirectory() as folder:
        write_inputs(folder)
        print("copy %.3f ms" % median_ms(copy, folder))
        print("readInt %.3f ms" % median_ms(read_ints, folder))


if __name__ == "__main__":
    main()
